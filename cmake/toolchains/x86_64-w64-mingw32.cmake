# Cross-compiles for 64-bit Windows on Debian with mingw-w64 (packages g++-mingw-w64-x86-64-posix,
# binutils-mingw-w64-x86-64). The posix thread model is required: JUCE needs std::mutex and
# std::thread, which the win32 model lacks.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAVRO_MINGW_TRIPLE x86_64-w64-mingw32)
set(TAVRO_MINGW_SYSROOT "/usr/${TAVRO_MINGW_TRIPLE}")

find_program(CMAKE_C_COMPILER ${TAVRO_MINGW_TRIPLE}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${TAVRO_MINGW_TRIPLE}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${TAVRO_MINGW_TRIPLE}-windres REQUIRED)
find_program(CMAKE_AR ${TAVRO_MINGW_TRIPLE}-ar REQUIRED)
find_program(CMAKE_RANLIB ${TAVRO_MINGW_TRIPLE}-ranlib REQUIRED)
find_program(CMAKE_OBJDUMP ${TAVRO_MINGW_TRIPLE}-objdump REQUIRED)
find_program(CMAKE_STRIP ${TAVRO_MINGW_TRIPLE}-strip REQUIRED)

set(CMAKE_FIND_ROOT_PATH "${TAVRO_MINGW_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# JUCE's big translation units exceed the default COFF section limit.
set(CMAKE_C_FLAGS_INIT "-Wa,-mbig-obj")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-mbig-obj")

# Everything links statically: the C++ runtime, libgcc, winpthread and zlib end up inside each
# binary, so a Windows machine needs nothing but its own system libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine (packages wine, wine64).
find_program(TAVRO_WINE wine)
if(TAVRO_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${TAVRO_WINE}")
endif()
