# Every compile goes through ccache (the clang objects of the fuzz targets too, through
# ORBITCLIP_COMPILER_LAUNCHER), with the settings it needs given here rather than left to the
# user's ccache configuration:
# - the base folder is the source folder and the prefix maps write it as ".", so a second clone of
#   the same commit in another folder (its build folder inside it, as the Makefile makes it)
#   compiles from the cache, and the debug information names no clone's folder (run the debugger
#   from the clone's folder);
# - a result is keyed by the very bytes compiled, as every clone on the machine shares the cache
#   and a source may be rewritten while ccache works on it: the compiler compiles ccache's
#   preprocessed text (no second preprocessor run, which would read the files again), and results
#   are looked up by that text only (no direct mode, whose key is the files as read before it);
# - the Qt targets share a precompiled header (cmake/QtWidgets.cmake), which ccache caches only
#   when told to take the macros it defines and the time macros as they are: cmake/ccache-preprocess
#   keeps the header's #defines in the text its key is made of, and no source uses the time macros.
set(ORBITCLIP_PREFIX_MAP -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
add_compile_options(${ORBITCLIP_PREFIX_MAP})

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(ORBITCLIP_COMPILER_LAUNCHER
        env
        CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
        CCACHE_NOCPP2=1
        CCACHE_NODIRECT=1
        CCACHE_PREFIX_CPP=${CMAKE_CURRENT_LIST_DIR}/ccache-preprocess
        CCACHE_SLOPPINESS=pch_defines,time_macros
        ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${ORBITCLIP_COMPILER_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ORBITCLIP_COMPILER_LAUNCHER})
endif()
