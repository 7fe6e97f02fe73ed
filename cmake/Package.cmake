# The Debian package of the programs, which `make package` writes with CPack into
# build/package/orbitclip3_<version>_<architecture>.deb, beside Setup. Everything installs into the
# program folder /usr/lib/orbitclip3: the programs and libraries
# (orbitclip_install_in_program_folder, cmake/ShippedProgram.cmake), Transcoding.ini and the
# ffmpeg link. What starts the program (the menu entry, its icon, /usr/bin/orbitClip3) comes from
# resources/CMakeLists.txt; the copyright and the changelog from resources/package.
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
# The extended description; CPack puts the summary before it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "orbitClip3 finds the videos of video-sharing and live-streaming sites in its
built-in browser, downloads them and converts them for portable players, music
players and the desktop. It records live broadcasts at once or at a reserved
time, runs favourite searches on a weekly timetable, and moves videos between
the computer and a portable player.")
set(CPACK_PACKAGE_DIRECTORY ${ORBITCLIP_PACKAGE_FOLDER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME ${ORBITCLIP_PACKAGE_FILE})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${ORBITCLIP_PACKAGE_ARCHITECTURE})
# Who answers for the package; the vendor's support address.
set(ORBITCLIP_PACKAGE_CONTACT "HERON Devices <support@heron-devices.example>" CACHE STRING "Maintainer of the package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ORBITCLIP_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The libraries' packages come from dpkg-shlibdeps; the converter and the desktop's opener
# (xdg-open, for logs and web pages) are started, not linked, libcurl is loaded at the first
# request (platform/http/CurlLibrary.h), and Qt's Japanese texts are files Qt reads
# (platform/gui/QtTranslations.h), so dpkg-shlibdeps sees none of them. 7.85 is the first libcurl
# with the options the transfers set. pkexec is what the Setup of a later version, run for an
# update, asks for the rights through.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg, xdg-utils, libcurl4 (>= 7.85.0), qt6-translations-l10n, pkexec")
include(CPack)

# The copyright and the changelog, compressed without a time stamp as Debian's tools expect.
set(ORBITCLIP_PACKAGE_DOC_FOLDER share/doc/${CPACK_PACKAGE_NAME})
configure_file(${PROJECT_SOURCE_DIR}/resources/package/changelog.in ${PROJECT_BINARY_DIR}/package-doc/changelog @ONLY)
execute_process(COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/package-doc/changelog COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${PROJECT_SOURCE_DIR}/resources/package/copyright ${PROJECT_BINARY_DIR}/package-doc/changelog.gz
        DESTINATION ${ORBITCLIP_PACKAGE_DOC_FOLDER})
