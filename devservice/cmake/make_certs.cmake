# Generates the development CA and a server certificate for 127.0.0.1 and
# localhost signed by it. Run with -DOPENSSL=<openssl> -DDIR=<output folder>.
file(MAKE_DIRECTORY "${DIR}")
file(WRITE "${DIR}/server.ext"
  "basicConstraints=critical,CA:FALSE\n"
  "keyUsage=critical,digitalSignature,keyEncipherment\n"
  "extendedKeyUsage=serverAuth\n"
  "subjectAltName=IP:127.0.0.1,DNS:localhost\n")

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${DIR}"
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "openssl failed: ${err}")
  endif()
endfunction()

run("${OPENSSL}" req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
    -keyout ca-key.pem -out ca.pem -days 3650 -subj "/O=Kivo Development/CN=Kivo Development CA"
    -addext "basicConstraints=critical,CA:TRUE"
    -addext "keyUsage=critical,keyCertSign,cRLSign")
run("${OPENSSL}" req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
    -keyout server-key.pem -out server.csr -subj "/O=Kivo Development/CN=127.0.0.1")
run("${OPENSSL}" x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial
    -out server.pem -days 825 -extfile server.ext)
file(REMOVE "${DIR}/server.csr" "${DIR}/server.ext" "${DIR}/ca.srl")
