# Finds Debian's JUCE through its package config, but builds against a patched copy of its
# modules made inside the build tree. The system files are never touched.
#
# Debian's JUCEConfig.cmake hard-codes the module folder, so we copy the config next to the
# copied modules with that one path rewritten, and point find_package at the copy. juceaide and
# the CMake helper scripts still come from the package.

set(TAVRO_JUCE_VERSION 7.0.5)

set(TAVRO_SYSTEM_JUCE_DIR "" CACHE PATH "Folder holding Debian's JUCEConfig.cmake (found automatically when empty)")
if(NOT TAVRO_SYSTEM_JUCE_DIR)
    file(GLOB _candidates
        "/usr/lib/*/cmake/JUCE-${TAVRO_JUCE_VERSION}"
        "/usr/lib/cmake/JUCE-${TAVRO_JUCE_VERSION}"
        "/usr/local/lib/cmake/JUCE-${TAVRO_JUCE_VERSION}")
    foreach(_dir IN LISTS _candidates)
        if(EXISTS "${_dir}/JUCEConfig.cmake")
            set(TAVRO_SYSTEM_JUCE_DIR "${_dir}" CACHE PATH "" FORCE)
            break()
        endif()
    endforeach()
endif()
if(NOT EXISTS "${TAVRO_SYSTEM_JUCE_DIR}/JUCEConfig.cmake")
    message(FATAL_ERROR "JUCE ${TAVRO_JUCE_VERSION} not found: run scripts/setup-debian.sh "
                        "(Debian packages juce-modules-source and juce-tools)")
endif()

file(READ "${TAVRO_SYSTEM_JUCE_DIR}/JUCEConfig.cmake" _config)
if(NOT _config MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
    message(FATAL_ERROR "Unexpected JUCEConfig.cmake in ${TAVRO_SYSTEM_JUCE_DIR}")
endif()
set(TAVRO_SYSTEM_JUCE_MODULES "${CMAKE_MATCH_1}")

# Patches applied, in order, to the copy of the modules.
set(TAVRO_JUCE_PATCHES "" CACHE INTERNAL "")
option(TAVRO_PATCH_JUCE "Apply the project's fixes to the copy of JUCE (off only to reproduce upstream faults)" ON)
if(TAVRO_PATCH_JUCE)
    file(GLOB TAVRO_JUCE_PATCHES "${CMAKE_CURRENT_LIST_DIR}/patches/*.patch")
    list(SORT TAVRO_JUCE_PATCHES)

    # Windows only: fixes for building with mingw-w64, applied after the common ones.
    if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
        file(GLOB _windows_patches "${CMAKE_CURRENT_LIST_DIR}/patches/windows/*.patch")
        list(SORT _windows_patches)
        list(APPEND TAVRO_JUCE_PATCHES ${_windows_patches})
    endif()

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TAVRO_JUCE_PATCHES})
endif()

set(_root "${CMAKE_BINARY_DIR}/juce")
set(_stamp_text "${TAVRO_SYSTEM_JUCE_MODULES}")
foreach(_patch IN LISTS TAVRO_JUCE_PATCHES)
    file(SHA256 "${_patch}" _hash)
    string(APPEND _stamp_text ";${_patch}=${_hash}")
endforeach()

set(_stamp_file "${_root}/stamp.txt")
set(_old_stamp "")
if(EXISTS "${_stamp_file}")
    file(READ "${_stamp_file}" _old_stamp)
endif()

if(NOT _old_stamp STREQUAL _stamp_text)
    message(STATUS "Making a patched copy of JUCE modules from ${TAVRO_SYSTEM_JUCE_MODULES}")
    file(REMOVE_RECURSE "${_root}")
    file(MAKE_DIRECTORY "${_root}")
    file(COPY "${TAVRO_SYSTEM_JUCE_MODULES}/" DESTINATION "${_root}/modules")
    find_program(TAVRO_PATCH_EXECUTABLE patch REQUIRED)
    foreach(_patch IN LISTS TAVRO_JUCE_PATCHES)
        execute_process(
            COMMAND "${TAVRO_PATCH_EXECUTABLE}" -p1 --forward --batch --quiet -i "${_patch}"
            WORKING_DIRECTORY "${_root}/modules"
            RESULT_VARIABLE _result
            OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
        if(NOT _result EQUAL 0)
            file(REMOVE_RECURSE "${_root}")
            message(FATAL_ERROR "Patch ${_patch} does not apply to JUCE ${TAVRO_JUCE_VERSION}:\n${_out}")
        endif()
        message(STATUS "  applied ${_patch}")
    endforeach()

    file(COPY "${TAVRO_SYSTEM_JUCE_DIR}/" DESTINATION "${_root}/config")
    string(REPLACE "${TAVRO_SYSTEM_JUCE_MODULES}" "${_root}/modules" _patched_config "${_config}")
    file(WRITE "${_root}/config/JUCEConfig.cmake" "${_patched_config}")
    file(WRITE "${_stamp_file}" "${_stamp_text}")
endif()

set(JUCE_DIR "${_root}/config" CACHE PATH "Patched JUCE package config" FORCE)
find_package(JUCE ${TAVRO_JUCE_VERSION} CONFIG REQUIRED)
set(TAVRO_JUCE_MODULES_DIR "${_root}/modules")
