# orbitclip_shipped_program(<target>)
#
# A program that ships finds the shared libraries of its program folder beside itself, wherever
# the folder is installed: RUNPATH "$ORIGIN" and nothing of the build tree. Test programs keep
# CMake's build RPATH.
function(orbitclip_shipped_program target)
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "$ORIGIN")
    target_link_options(${target} PRIVATE -Wl,--enable-new-dtags)
endfunction()
