# Cross-build for 64-bit Windows with mingw-w64 (the posix thread model, for std::thread and
# std::mutex). The programs link the GCC runtime statically and need only Windows' own DLLs;
# test programs run under Wine through the runner beside this file.
# Usage: cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DDNS_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DDNS_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DDNS_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DDNS_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DDNS_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -static takes libgcc, libstdc++ and winpthread from their archives; the Windows system
# libraries stay DLL imports.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Every build folder has its own Wine prefix, made at the first run.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/run-under-wine --prefix ${CMAKE_BINARY_DIR}/wine-prefix)
