# GoogleTest for the Windows test programs, cross-built from Debian's sources (package googletest).
set(TAVRO_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources to cross-build")
if(NOT EXISTS "${TAVRO_GOOGLETEST_SOURCE}/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest sources not found in ${TAVRO_GOOGLETEST_SOURCE}: run scripts/setup-debian.sh (package googletest)")
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory("${TAVRO_GOOGLETEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
