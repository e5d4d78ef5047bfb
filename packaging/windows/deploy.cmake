# Gathers the Windows program folder (cmake -P; the settings come from
# packaging/windows/CMakeLists.txt). The folder is made anew each time, so
# nothing stale is shipped; the list of what it holds is written to MANIFEST
# and, as NSIS commands that remove exactly those files, to UNINSTALL_LIST.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}/data")

file(COPY "${PROGRAM}" ${LIBRARIES} DESTINATION "${OUT}")
file(COPY_FILE "${APP}" "${OUT}/data/app.so")
if(EXTRA_CA)
  file(COPY_FILE "${EXTRA_CA}" "${OUT}/data/kivo-extra-ca.pem")
endif()

# Qt's run-time plug-ins: those the engine asks for by kind. Each one that
# the SDK lacks is an error, not a program that fails on the family's PC.
set(plugins
  platforms/qwindows.dll
  tls/qschannelbackend.dll
  tls/qcertonlybackend.dll
  multimedia/windowsmediaplugin.dll
  networkinformation/qnetworklistmanager.dll
  texttospeech/qtexttospeech_sapi.dll
  imageformats/qgif.dll
  imageformats/qico.dll
  imageformats/qjpeg.dll)
foreach(plugin IN LISTS plugins)
  if(NOT EXISTS "${SDK}/plugins/${plugin}")
    message(FATAL_ERROR "The SDK has no plug-in ${plugin}")
  endif()
  get_filename_component(kind "${plugin}" DIRECTORY)
  file(COPY "${SDK}/plugins/${plugin}" DESTINATION "${OUT}/plugins/${kind}")
endforeach()

# The QML modules the views import, as the scanner finds them in the
# sources, with the modules they import in turn.
execute_process(
  COMMAND "${QMLIMPORTSCANNER}" -rootPath "${QML_SOURCES}" -importPath "${SDK}/qml"
  OUTPUT_VARIABLE imports RESULT_VARIABLE scanned)
if(NOT scanned EQUAL 0)
  message(FATAL_ERROR "qmlimportscanner failed")
endif()
string(JSON count LENGTH "${imports}")
math(EXPR last "${count} - 1")
set(modules "")
foreach(i RANGE ${last})
  string(JSON type GET "${imports}" ${i} type)
  string(JSON path ERROR_VARIABLE no_path GET "${imports}" ${i} path)
  if(type STREQUAL "module" AND NOT no_path)
    list(APPEND modules "${path}")
  endif()
endforeach()
list(REMOVE_DUPLICATES modules)
foreach(module IN LISTS modules)
  file(RELATIVE_PATH relative "${SDK}/qml" "${module}")
  if(relative MATCHES "^\\.\\.")
    continue()  # the app's own modules, compiled into app.so
  endif()
  # Quick Controls names every style as an optional import; the app sets
  # Material (built on Basic), so the others are never loaded.
  if(relative MATCHES "^QtQuick/(Controls/(Fusion|Imagine|Universal|Windows|macOS|iOS)|NativeStyle)(/|$)")
    continue()
  endif()
  # The module's own files, not its sub-modules (they are listed on their own).
  file(GLOB files LIST_DIRECTORIES false "${module}/*")
  list(FILTER files EXCLUDE REGEX "\\.(qmltypes|debug)$")
  # A module whose qmldir prefers its compiled-in copy never reads the QML
  # files beside it.
  file(STRINGS "${module}/qmldir" prefer REGEX "^prefer :/")
  if(prefer)
    list(FILTER files EXCLUDE REGEX "\\.qml$")
  endif()
  file(COPY ${files} DESTINATION "${OUT}/qml/${relative}")
endforeach()

file(WRITE "${OUT}/qt.conf" "[Paths]\nPrefix = .\nPlugins = plugins\nQmlImports = qml\n")

# DLLs by lower-case name, from the SDK and the compiler's run-time.
set(search_dirs "${SDK}/bin" ${RUNTIME_DIRS})
foreach(dir IN LISTS search_dirs)
  file(GLOB dlls "${dir}/*.dll")
  foreach(dll IN LISTS dlls)
    get_filename_component(name "${dll}" NAME)
    string(TOLOWER "${name}" key)
    if(NOT DEFINED "found_${key}")
      set("found_${key}" "${dll}")
    endif()
  endforeach()
endforeach()

# Follows the import tables from every binary in the folder: each DLL found
# above goes beside the program, once; the rest are Windows' own.
file(GLOB_RECURSE pending "${OUT}/*.exe" "${OUT}/*.dll" "${OUT}/data/app.so")
set(system "")
while(pending)
  list(POP_FRONT pending binary)
  execute_process(COMMAND "${OBJDUMP}" -p "${binary}" OUTPUT_VARIABLE dump RESULT_VARIABLE dumped)
  if(NOT dumped EQUAL 0)
    message(FATAL_ERROR "objdump could not read ${binary}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" names "${dump}")
  foreach(line IN LISTS names)
    string(REGEX REPLACE "^DLL Name: " "" name "${line}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" key)
    if(EXISTS "${OUT}/${name}")
      continue()  # one of the program's own
    elseif(DEFINED "found_${key}")
      get_filename_component(source_name "${found_${key}}" NAME)
      if(NOT EXISTS "${OUT}/${source_name}")
        file(COPY "${found_${key}}" DESTINATION "${OUT}")
        list(APPEND pending "${OUT}/${source_name}")
      endif()
    else()
      list(APPEND system "${name}")
    endif()
  endforeach()
endwhile()
list(REMOVE_DUPLICATES system)
list(SORT system CASE INSENSITIVE)

# The manifest, and the uninstaller's list: files first, then folders from
# the deepest up, so each RMDir finds its folder empty.
file(GLOB_RECURSE shipped RELATIVE "${OUT}" "${OUT}/*")
list(SORT shipped)
set(manifest "")
set(uninstall "")
set(folders "")
foreach(file IN LISTS shipped)
  file(SIZE "${OUT}/${file}" size)
  string(APPEND manifest "${file}\t${size}\n")
  string(REPLACE "/" "\\" native "${file}")
  string(APPEND uninstall "Delete \"$INSTDIR\\${native}\"\n")
  get_filename_component(folder "${file}" DIRECTORY)
  while(folder)
    list(APPEND folders "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  string(REPLACE "/" "\\" native "${folder}")
  string(APPEND uninstall "RMDir \"$INSTDIR\\${native}\"\n")
endforeach()
string(REPLACE ";" ", " system_text "${system}")
string(APPEND manifest "# left to Windows: ${system_text}\n")
file(WRITE "${MANIFEST}" "${manifest}")
file(WRITE "${UNINSTALL_LIST}" "${uninstall}")
list(LENGTH shipped shipped_count)
message(STATUS "Windows program: ${shipped_count} files in ${OUT}")
