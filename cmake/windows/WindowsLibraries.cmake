# The libraries JUCE's modules link on Windows. Debian's JUCE has its bundled zlib, libpng and
# libjpeg removed, so the Windows build links:
#   - zlib from Debian's mingw build (libz-mingw-w64-dev), statically;
#   - libpng and libjpeg-turbo built for mingw from Debian's own source packages, with their own
#     CMake builds, inside the build tree. The result is kept there and rebuilt only when the
#     toolchain or this recipe changes.
# FLAC and Ogg Vorbis are not needed by the product and are switched off for Windows
# (WindowsDeliverables.cmake).

set(_deps "${CMAKE_BINARY_DIR}/windows-deps")
set(TAVRO_WINDOWS_DEPS_PREFIX "${_deps}/install")

file(SHA256 "${CMAKE_CURRENT_LIST_FILE}" _recipe_hash)
file(SHA256 "${CMAKE_TOOLCHAIN_FILE}" _toolchain_hash)
set(_stamp_text "recipe=${_recipe_hash};toolchain=${_toolchain_hash};compiler=${CMAKE_CXX_COMPILER_VERSION}")
set(_stamp_file "${TAVRO_WINDOWS_DEPS_PREFIX}/stamp.txt")
set(_old_stamp "")
if(EXISTS "${_stamp_file}")
    file(READ "${_stamp_file}" _old_stamp)
endif()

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

if(NOT _old_stamp STREQUAL _stamp_text)
    message(STATUS "Building libpng and libjpeg-turbo for Windows from Debian's source packages")
    file(REMOVE_RECURSE "${TAVRO_WINDOWS_DEPS_PREFIX}" "${_deps}/build")

    execute_process(
        COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/fetch-debian-source.sh" "${_deps}/src" libpng1.6 libjpeg-turbo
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
        "-DCMAKE_INSTALL_PREFIX=${TAVRO_WINDOWS_DEPS_PREFIX}"
        -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER})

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
    file(COPY "${_jpeg_source}/jpegint.h" DESTINATION "${TAVRO_WINDOWS_DEPS_PREFIX}/include")

    file(WRITE "${_stamp_file}" "${_stamp_text}")
endif()

foreach(_lib png jpeg)
    set(_file "${TAVRO_WINDOWS_DEPS_PREFIX}/lib/lib${_lib}.a")
    if(_lib STREQUAL "png")
        set(_file "${TAVRO_WINDOWS_DEPS_PREFIX}/lib/libpng16.a")
    endif()
    if(NOT EXISTS "${_file}")
        message(FATAL_ERROR "${_file} was not built; delete ${_deps} and configure again")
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
