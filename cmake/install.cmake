# What `make install` puts where, and the Debian package built from the same rules.
#
#   bin/                      tallydex, fbdump, mkfilebase
#   share/man/man1, man5      tallydex(1), fbdump(1), mkfilebase(1), tallydex.cfg(5)
#   share/doc/tallydex/       README.md, configuration.md (the sysop's guide), mkfilebase.md,
#                             examples/demo (the demo board), examples/cron, examples/systemd
include(GNUInstallDirs)

set(TX_DOC_DIR ${CMAKE_INSTALL_DOCDIR})  # share/doc/tallydex

foreach(program tallydex fbdump mkfilebase)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES docs/man/tallydex.1 docs/man/fbdump.1 docs/man/mkfilebase.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/man/tallydex.cfg.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

install(FILES README.md docs/configuration.md DESTINATION ${TX_DOC_DIR})
install(FILES tools/mkfilebase/README.md DESTINATION ${TX_DOC_DIR} RENAME mkfilebase.md)
install(FILES examples/demo/README.md examples/demo/board.json
        DESTINATION ${TX_DOC_DIR}/examples/demo)
install(FILES examples/cron/README.md examples/cron/tallydex.crontab
        DESTINATION ${TX_DOC_DIR}/examples/cron)
install(FILES examples/systemd/README.md examples/systemd/tallydex.service
              examples/systemd/tallydex.timer
        DESTINATION ${TX_DOC_DIR}/examples/systemd)

# The Debian package: tallydex_VERSION_ARCH.deb, installed under /usr, its dependencies
# found by dpkg-shlibdeps from the libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallydex)
set(CPACK_PACKAGE_VENDOR "TALLYDEX")
set(CPACK_PACKAGE_CONTACT "TALLYDEX maintainers <tallydex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file listings and ANSI bulletins for a NEB BBS")
# The long description; CPack puts the summary line above it.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "TALLYDEX reads a NEB bulletin-board system's configuration, forum table and\n"
    "ISAM filebase and writes its master, area and subject file listings (CONDENSED,\n"
    "ENHANCED, RAW and NEW) and ANSI bulletins, with a full-screen progress display\n"
    "on a terminal or quietly from cron. The tools fbdump and mkfilebase inspect a\n"
    "filebase and build a board from a description.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A package built for another machine is for that machine, which the toolchain file names
# (cmake/arm64.cmake, cmake/armhf.cmake, cmake/i386.cmake), not for the one that built it.
if(TX_DEBIAN_ARCHITECTURE)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TX_DEBIAN_ARCHITECTURE})
endif()
# 24-bit colour needs the NAME-direct terminal descriptions of ncurses-term.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS ncurses-term)
include(CPack)
