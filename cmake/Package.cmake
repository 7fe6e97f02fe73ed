# The Debian package of the programs, which `make package` writes with CPack into
# build/package/orbitclip3_<version>_<architecture>.deb, beside Setup. Everything installs into the
# program folder /usr/lib/orbitclip3: the programs and libraries
# (orbitclip_install_in_program_folder, cmake/ShippedProgram.cmake), Transcoding.ini and the
# ffmpeg link.
execute_process(COMMAND dpkg --print-architecture
                OUTPUT_VARIABLE ORBITCLIP_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(ORBITCLIP_PACKAGE_FOLDER ${PROJECT_BINARY_DIR}/package)
set(ORBITCLIP_PACKAGE_FILE orbitclip3_${PROJECT_VERSION}_${ORBITCLIP_PACKAGE_ARCHITECTURE}.deb)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbitclip3)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "HERON Devices")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop video toolkit: downloads, converts and records videos")
set(CPACK_PACKAGE_DIRECTORY ${ORBITCLIP_PACKAGE_FOLDER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME ${ORBITCLIP_PACKAGE_FILE})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ORBITCLIP_PACKAGE_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "HERON Devices")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The libraries' packages come from dpkg-shlibdeps; the converter is started, not linked, and
# libcurl is loaded at the first request (platform/http/CurlLibrary.h), so dpkg-shlibdeps sees
# neither. 7.85 is the first libcurl with the options the transfers set.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, libcurl4 (>= 7.85.0)")
include(CPack)
