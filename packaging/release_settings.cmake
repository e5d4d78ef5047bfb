# What a release build (KIVO_DEVELOPMENT=OFF) may be configured with: an
# https:// service address and no trust in the local school service's CA.
# Sets <out> to the reason a configuration is refused, or to "" when it is
# fine.
function(kivo_release_settings_error out url extra_ca dev_ca)
  string(TOLOWER "${url}" lowered)
  if(NOT lowered MATCHES "^https://[^/:?#@ ]+(:[0-9]+)?(/[^ ]*)?$")
    set(${out}
        "A release build (KIVO_DEVELOPMENT=OFF) needs an https:// service address, but KIVO_SERVICE_URL is \"${url}\". Configure with -DKIVO_SERVICE_URL=https://<school host>/kivo/api/v1."
        PARENT_SCOPE)
  elseif(NOT extra_ca STREQUAL "" AND extra_ca STREQUAL dev_ca)
    set(${out}
        "A release build must not trust the local school service's CA, but KIVO_EXTRA_CA_FILE is ${extra_ca} (left from a development configuration?). Use a fresh build folder or -DKIVO_EXTRA_CA_FILE=."
        PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()
