# The reply files of a test folder, built into a suite or a tool as the
# resources ":/replies/<file>" (read with support/reply_files.h):
#   kivo_test_replies(<target> <files below the calling folder's replies/...>)
function(kivo_test_replies target)
  set(_folder "${CMAKE_CURRENT_LIST_DIR}/replies")
  set(_files)
  foreach(_file IN LISTS ARGN)
    list(APPEND _files "${_folder}/${_file}")
  endforeach()
  qt_add_resources(${target} "${target}_replies" PREFIX "/replies" BASE "${_folder}"
    FILES ${_files})
endfunction()
