# The libraries JUCE's modules link on Windows. Debian's JUCE has its bundled zlib, libpng and
# libjpeg removed, so the Windows build links:
#   - zlib from Debian's mingw build (libz-mingw-w64-dev), statically;
#   - libpng and libjpeg-turbo built for mingw from Debian's own source packages, with their own
#     CMake builds. The result is kept outside the build tree (TAVRO_WINDOWS_DEPS_CACHE, by default
#     ~/.cache/tavro/mingw-libraries), in a folder named by the Debian source versions of the
#     libpng and libjpeg-turbo installed on this machine, so that a new clone or a clean build
#     reuses it; an update of those packages, this recipe, the toolchain or the compiler makes a
#     new folder. The sources built are those versions where the archive still serves them,
#     else the newest it serves (the folder's "complete" file names what was built).
# FLAC and Ogg Vorbis are not needed by the product and are switched off for Windows
# (WindowsDeliverables.cmake).

# The source versions of Debian's libpng and libjpeg-turbo installed here.
set(_sources libpng1.6=libpng-dev libjpeg-turbo=libjpeg62-turbo-dev)
set(_wanted "")
foreach(_pair IN LISTS _sources)
    string(REPLACE "=" ";" _pair "${_pair}")
    list(GET _pair 0 _source)
    list(GET _pair 1 _binary)
    execute_process(COMMAND dpkg-query -W "-f=\${source:Version}" "${_binary}"
        OUTPUT_VARIABLE _version RESULT_VARIABLE _result ERROR_QUIET)
    if(NOT _result EQUAL 0 OR _version STREQUAL "")
        message(FATAL_ERROR "${_binary} is not installed: run scripts/setup-debian.sh")
    endif()
    list(APPEND _wanted "${_source}=${_version}")
endforeach()

file(SHA256 "${CMAKE_CURRENT_LIST_FILE}" _recipe_hash)
file(SHA256 "${CMAKE_TOOLCHAIN_FILE}" _toolchain_hash)
string(SUBSTRING "${_recipe_hash}" 0 12 _recipe_hash)
string(SUBSTRING "${_toolchain_hash}" 0 12 _toolchain_hash)
string(REPLACE ";" "_" _key "${_wanted}_recipe-${_recipe_hash}_toolchain-${_toolchain_hash}_gcc-${CMAKE_CXX_COMPILER_VERSION}")
string(REGEX REPLACE "[^A-Za-z0-9._+-]" "-" _key "${_key}")

if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_cache_root "$ENV{XDG_CACHE_HOME}/tavro/mingw-libraries")
else()
    set(_cache_root "$ENV{HOME}/.cache/tavro/mingw-libraries")
endif()
set(TAVRO_WINDOWS_DEPS_CACHE "${_cache_root}" CACHE PATH "Where the mingw builds of libpng and libjpeg-turbo are kept")
set(TAVRO_WINDOWS_DEPS_PREFIX "${TAVRO_WINDOWS_DEPS_CACHE}/${_key}")

set(_zlib_library "${TAVRO_MINGW_SYSROOT}/lib/libz.a")
set(_zlib_include "${TAVRO_MINGW_SYSROOT}/include")
if(NOT EXISTS "${_zlib_library}")
    message(FATAL_ERROR "${_zlib_library} is missing: run scripts/setup-debian.sh (package libz-mingw-w64-dev)")
endif()

function(_tavro_run_step what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE _result OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "${what} failed:\n${_out}")
    endif()
endfunction()

# Built once into a folder of this build tree, then moved into the cache whole; a lock keeps two
# builds that configure at the same time from making it twice.
file(MAKE_DIRECTORY "${TAVRO_WINDOWS_DEPS_CACHE}")
file(LOCK "${TAVRO_WINDOWS_DEPS_CACHE}/.lock" TIMEOUT 1800)
if(NOT EXISTS "${TAVRO_WINDOWS_DEPS_PREFIX}/complete")
    message(STATUS "Building libpng and libjpeg-turbo for Windows from Debian's source packages (${_wanted})")
    set(_deps "${CMAKE_BINARY_DIR}/windows-deps")
    set(_install "${_deps}/install")
    file(REMOVE_RECURSE "${_deps}")

    execute_process(
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/fetch-debian-source.sh" "${_deps}/src" ${_wanted}
        RESULT_VARIABLE _result OUTPUT_VARIABLE _folders ERROR_VARIABLE _log)
    if(NOT _result EQUAL 0)
        message(FATAL_ERROR "Fetching Debian's libpng and libjpeg-turbo sources failed:\n${_log}")
    endif()
    string(STRIP "${_folders}" _folders)
    string(REPLACE "\n" ";" _folders "${_folders}")
    list(GET _folders 0 _png_source)
    list(GET _folders 1 _jpeg_source)

    set(_common
        -G "${CMAKE_GENERATOR}"
        "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}"
        -DCMAKE_BUILD_TYPE=Release
        "-DCMAKE_INSTALL_PREFIX=${_install}")

    _tavro_run_step("Configuring libpng" "${CMAKE_COMMAND}" ${_common}
        -S "${_png_source}" -B "${_deps}/build/libpng"
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF
        "-DZLIB_LIBRARY=${_zlib_library}" "-DZLIB_INCLUDE_DIR=${_zlib_include}")
    _tavro_run_step("Building libpng" "${CMAKE_COMMAND}" --build "${_deps}/build/libpng" --target install --parallel 3)

    # SIMD needs nasm and gains nothing here: the plug-in decodes one small PNG and no JPEG.
    _tavro_run_step("Configuring libjpeg-turbo" "${CMAKE_COMMAND}" ${_common}
        -S "${_jpeg_source}" -B "${_deps}/build/libjpeg-turbo"
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF)
    _tavro_run_step("Building libjpeg-turbo" "${CMAKE_COMMAND}" --build "${_deps}/build/libjpeg-turbo" --target install --parallel 3)
    # Debian's libjpeg62-turbo-dev also installs the private header, which JUCE's loader includes.
    file(COPY "${_jpeg_source}/jpegint.h" DESTINATION "${_install}/include")

    string(REGEX MATCHALL "fetch-debian-source: [^\n]*" _fetched "${_log}")
    list(JOIN _fetched "\n" _fetched)
    file(WRITE "${_install}/complete" "${_fetched}\n")
    file(REMOVE_RECURSE "${TAVRO_WINDOWS_DEPS_PREFIX}")
    file(RENAME "${_install}" "${TAVRO_WINDOWS_DEPS_PREFIX}")
    file(REMOVE_RECURSE "${_deps}")
endif()
file(LOCK "${TAVRO_WINDOWS_DEPS_CACHE}/.lock" RELEASE)

foreach(_lib png jpeg)
    set(_file "${TAVRO_WINDOWS_DEPS_PREFIX}/lib/lib${_lib}.a")
    if(_lib STREQUAL "png")
        set(_file "${TAVRO_WINDOWS_DEPS_PREFIX}/lib/libpng16.a")
    endif()
    if(NOT EXISTS "${_file}")
        message(FATAL_ERROR "${_file} is missing: delete ${TAVRO_WINDOWS_DEPS_PREFIX} and configure again")
    endif()
    add_library(tavro_windows_${_lib} STATIC IMPORTED)
    set_target_properties(tavro_windows_${_lib} PROPERTIES
        IMPORTED_LOCATION "${_file}"
        INTERFACE_INCLUDE_DIRECTORIES "${TAVRO_WINDOWS_DEPS_PREFIX}/include")
endforeach()

add_library(tavro_windows_zlib STATIC IMPORTED)
set_target_properties(tavro_windows_zlib PROPERTIES IMPORTED_LOCATION "${_zlib_library}")
set_property(TARGET tavro_windows_png APPEND PROPERTY INTERFACE_LINK_LIBRARIES tavro_windows_zlib)

add_library(tavro_system_libraries INTERFACE)
target_link_libraries(tavro_system_libraries INTERFACE tavro_windows_png tavro_windows_jpeg tavro_windows_zlib)
