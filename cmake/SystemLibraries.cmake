# The engine's vector maths: xsimd, header-only (libxsimd-dev). The Windows build compiles the
# same headers, copied into its build tree: the cross compiler must not see the rest of the
# machine's /usr/include. (xsimd's own CMake package is not used: it asks to link a library
# named xtl, which is header-only and not needed.)
find_path(TAVRO_XSIMD_INCLUDE_DIR xsimd/xsimd.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT TAVRO_XSIMD_INCLUDE_DIR)
    message(FATAL_ERROR "xsimd's headers are missing: run scripts/setup-debian.sh (package libxsimd-dev)")
endif()
add_library(tavro_xsimd INTERFACE)
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    file(COPY "${TAVRO_XSIMD_INCLUDE_DIR}/xsimd" DESTINATION "${CMAKE_BINARY_DIR}/xsimd/include")
    target_include_directories(tavro_xsimd SYSTEM INTERFACE "${CMAKE_BINARY_DIR}/xsimd/include")
endif()

# Windows: zlib, libpng and libjpeg built for mingw (cmake/windows/WindowsLibraries.cmake).
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    include("${CMAKE_CURRENT_LIST_DIR}/windows/WindowsLibraries.cmake")
    target_link_libraries(tavro_system_libraries INTERFACE tavro_xsimd)
    return()
endif()

# Debian's JUCE leaves out the codec and image libraries that upstream JUCE bundles and makes its
# modules use the system's own copies instead, so we link those through pkg-config.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TAVRO_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    libpng libjpeg zlib flac vorbis vorbisenc vorbisfile ogg freetype2 fontconfig alsa)

add_library(tavro_system_libraries INTERFACE)
target_link_libraries(tavro_system_libraries INTERFACE PkgConfig::TAVRO_SYSTEM_LIBS tavro_xsimd)

# JACK, for the standalone: only its headers (libjack-jackd2-dev). JUCE opens libjack.so.0 when it
# looks for JACK devices, so nothing links it and the application starts with ALSA where JACK is
# not installed.
pkg_check_modules(TAVRO_JACK REQUIRED jack)
target_include_directories(tavro_system_libraries SYSTEM INTERFACE ${TAVRO_JACK_INCLUDE_DIRS})
