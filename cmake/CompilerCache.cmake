# Every compile goes through ccache (the clang objects of the fuzz targets too, through
# ORBITCLIP_COMPILER_LAUNCHER), with the settings it needs given here rather than left to the
# user's ccache configuration:
# - the base folder is the source folder and the prefix maps write it as ".", so a second clone of
#   the same commit in another folder (its build folder inside it, as the Makefile makes it)
#   compiles from the cache, and the debug information names no clone's folder (run the debugger
#   from the clone's folder);
# - the Qt targets share a precompiled header (cmake/QtWidgets.cmake): ccache caches objects built
#   with it only when told that its time stamps and the macros it defines may be taken as they are.
set(ORBITCLIP_PREFIX_MAP -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
add_compile_options(${ORBITCLIP_PREFIX_MAP})

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(ORBITCLIP_COMPILER_LAUNCHER
        env
        CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${ORBITCLIP_COMPILER_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ORBITCLIP_COMPILER_LAUNCHER})
endif()
