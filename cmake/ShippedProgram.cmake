# orbitclip_shipped_program(<target>)
#
# A program that ships finds the shared libraries of its program folder beside itself, wherever
# the folder is installed: RUNPATH "$ORIGIN" and nothing of the build tree. Test programs keep
# CMake's build RPATH.
function(orbitclip_shipped_program target)
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
    target_link_options(${target} PRIVATE -Wl,--enable-new-dtags)
endfunction()

# orbitclip_install_in_program_folder(<target>...)
#
# Puts shipped programs and shared libraries into the program folder of the package
# (cmake/Package.cmake), lib/orbitclip3 under the prefix, and into the target "programs", which
# `make run` builds: these and what they link, never a test, fuzz target or benchmark. Every
# program and library that ships joins here; test programs linked like shipped ones do not. In the
# build they land in the build's program folder (ORBITCLIP_PROGRAM_FOLDER), beside Transcoding.ini
# and ffmpeg/ffmpeg, where the main program finds the recorder.
set(ORBITCLIP_INSTALL_FOLDER lib/orbitclip3)
# The build's program folder: the main program and what ships beside it, for every build folder.
set(ORBITCLIP_PROGRAM_FOLDER ${PROJECT_BINARY_DIR}/app CACHE INTERNAL "Folder of the main program")
add_custom_target(programs)

function(orbitclip_install_in_program_folder)
    install(TARGETS ${ARGN} RUNTIME DESTINATION ${ORBITCLIP_INSTALL_FOLDER} LIBRARY DESTINATION ${ORBITCLIP_INSTALL_FOLDER})
    set_target_properties(${ARGN} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORBITCLIP_PROGRAM_FOLDER}
                                             LIBRARY_OUTPUT_DIRECTORY ${ORBITCLIP_PROGRAM_FOLDER})
    add_dependencies(programs ${ARGN})
endfunction()
