# Windows: zlib, libpng and libjpeg built for mingw (cmake/windows/WindowsLibraries.cmake).
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
    include("${CMAKE_CURRENT_LIST_DIR}/windows/WindowsLibraries.cmake")
    return()
endif()

# Debian's JUCE leaves out the codec and image libraries that upstream JUCE bundles and makes its
# modules use the system's own copies instead, so we link those through pkg-config.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TAVRO_SYSTEM_LIBS REQUIRED IMPORTED_TARGET
    libpng libjpeg zlib flac vorbis vorbisenc vorbisfile ogg freetype2 fontconfig alsa)

add_library(tavro_system_libraries INTERFACE)
target_link_libraries(tavro_system_libraries INTERFACE PkgConfig::TAVRO_SYSTEM_LIBS)
