# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (POSIX thread
# model, so std::thread and friends work).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_kivo_mingw x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_kivo_mingw}-gcc-posix ${_kivo_mingw}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_kivo_mingw}-g++-posix ${_kivo_mingw}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_kivo_mingw}-windres REQUIRED)

# Appended, so a build can add its own roots (the Windows SDK) with
# -DCMAKE_FIND_ROOT_PATH.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${_kivo_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
