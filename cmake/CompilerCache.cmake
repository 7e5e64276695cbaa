# Every compile goes through ccache, keyed so that a fresh clone anywhere on the same machine hits
# what an earlier clone compiled:
#   CCACHE_BASEDIR     absolute paths inside the checkout (our sources, the patched JUCE copy and
#                      the generated files under build/) are hashed, and given to the compiler,
#                      relative to the build folder;
#   CCACHE_NOHASHDIR   the build folder's own path stays out of the hash (it only names the
#                      compilation directory in the debug information);
#   CCACHE_SLOPPINESS  what precompiled headers need, or ccache refuses every file that uses one;
#   CCACHE_INODECACHE  a file's hash is kept while the file stays the same, so a precompiled
#                      header (hundreds of megabytes) is hashed once, not for every file using it.
# The cache lives outside the clone, where ccache keeps it (~/.cache/ccache, or CCACHE_DIR);
# scripts/setup-debian.sh makes it large enough for every configuration.
find_program(CCACHE_PROGRAM ccache)
find_program(TAVRO_ENV_PROGRAM env)
if(CCACHE_PROGRAM AND TAVRO_ENV_PROGRAM)
    set(_launcher
        "${TAVRO_ENV_PROGRAM}"
        "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}"
        "CCACHE_NOHASHDIR=1"
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "CCACHE_INODECACHE=1"
        "${CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER "${_launcher}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${_launcher}")
endif()
