# Installation into the usual places and the Debian package:
#   cmake --install build --prefix /usr/local
#   cd build && cpack -G DEB
include(GNUInstallDirs)

install(TARGETS zel_relay start_list_sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TAMSEL_GUI)
  install(TARGETS tamsel_gui RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The menu's launcher: starts tamsel_gui in ~/Tamsel with the samples on a first start.
  install(PROGRAMS packaging/tamsel DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES packaging/tamsel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES packaging/tamsel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES packaging/tamsel.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
endif()
install(FILES data/tamselSettings.json data/scoring_simulation_data_wsl.txt data/start_list_test_messages.txt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tamsel)
# The broadcast graphics' pages, fonts and stock themes (share/tamsel/graphics).
install(DIRECTORY data/graphics DESTINATION ${CMAKE_INSTALL_DATADIR}/tamsel)
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME tamsel)
set(CPACK_PACKAGE_VENDOR "Tamsel")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tamsel)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tamsel developers")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_PACKAGE_DESCRIPTION "Tamsel listens to a tournament's scoring feed, speaks one sentence per scoring \
message and writes the on-screen texts (skier, score, leaderboard, running order) into OBS Studio.")
# The shared libraries' packages come from dpkg-shlibdeps; these are what the
# programs load or read at run time beside them: out123's sound output modules,
# Qt's window-system plugins and the trusted certificates.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "mpg123, qt6-qpa-plugins, ca-certificates")
# QtKeychain reaches the Secret Service through libsecret, which it loads when it is there.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "obs-studio, libsecret-1-0")
include(CPack)
