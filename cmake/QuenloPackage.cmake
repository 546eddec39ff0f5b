# The Debian package (make package): what the installation holds, under /usr, with the
# libraries it needs found by dpkg-shlibdeps. The desktop's menu, MIME and icon caches
# are refreshed by the triggers of desktop-file-utils, shared-mime-info and the icon
# theme when the package is installed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quenlo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quenlo maintainers <quenlo@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Player for the recordings of a four-camera recorder")
set(CPACK_PACKAGE_DESCRIPTION
    "Quenlo plays the recordings of a four-camera recorder (.qvr files with up to four MPEG-4 camera channels and one MS ADPCM audio track) side by side, with sound, seeking, rotation, snapshots and AVI export. It also installs qvr-synth, qvr-info, quenlo-split and quenlo-regsvr.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "desktop-file-utils, shared-mime-info")
set(CPACK_STRIP_FILES ON)
include(CPack)
