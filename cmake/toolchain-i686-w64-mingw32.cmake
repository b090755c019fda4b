# Cross build for i686 Windows with mingw-w64's posix thread model.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VANTOR_TRIPLE i686-w64-mingw32)

set(CMAKE_C_COMPILER ${VANTOR_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTOR_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTOR_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VANTOR_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# This kernel cannot run 32-bit code: the i686 build is compiled and linked only.
# Doubles are computed in SSE2 registers, rounded once to double as in the
# 64-bit build; x87 arithmetic rounds first to its wider format and gives other
# results at the edges (script float expressions must agree in both builds).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
