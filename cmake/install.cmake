# What `make install` puts where, and the Debian package built from the same rules.
#
#   bin/                      tallydex, fbdump, mkfilebase
#   share/man/man1, man5      tallydex(1), fbdump(1), mkfilebase(1), tallydex.cfg(5)
#   share/doc/tallydex/       README.md, configuration.md (the sysop's guide), mkfilebase.md,
#                             fbdump.md, copyright (the licence), examples/demo (the demo
#                             board), examples/cron, examples/systemd
#
# `make uninstall` removes it again (cmake/uninstall.cmake).
include(GNUInstallDirs)

set(TX_DOC_DIR ${CMAKE_INSTALL_DOCDIR})  # share/doc/tallydex

# Every folder the rules below install into. Before anything is copied, the install records
# which of them (and of the folders above them, up to the root of the install) do not exist
# yet, so that `make uninstall` removes the ones it created and only those.
set(TX_INSTALL_DIRS
    ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_MANDIR}/man5
    ${TX_DOC_DIR}/examples/demo ${TX_DOC_DIR}/examples/cron ${TX_DOC_DIR}/examples/systemd)
install(CODE "
  set(TX_UNINSTALL_MODE record)
  set(TX_INSTALL_DIRS \"${TX_INSTALL_DIRS}\")
  set(TX_CREATED_DIRS_FILE \"${PROJECT_BINARY_DIR}/install_created_dirs.txt\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake\")")

foreach(program tallydex fbdump mkfilebase)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES docs/man/tallydex.1 docs/man/fbdump.1 docs/man/mkfilebase.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES docs/man/tallydex.cfg.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

# The documents, as pairs: the file in the repository and where it goes below the
# documentation folder. A link in a Markdown document to another file of this table is
# rewritten to point at the installed copy (README.md's docs/configuration.md becomes
# configuration.md), so the installed documents link to each other as they do here.
set(TX_DOCS
    README.md                       README.md
    docs/configuration.md           configuration.md
    tools/mkfilebase/README.md      mkfilebase.md
    tools/fbdump/README.md          fbdump.md
    packaging/debian/copyright      copyright
    examples/demo/README.md         examples/demo/README.md
    examples/demo/board.json        examples/demo/board.json
    examples/cron/README.md         examples/cron/README.md
    examples/cron/tallydex.crontab  examples/cron/tallydex.crontab
    examples/systemd/README.md      examples/systemd/README.md
    examples/systemd/tallydex.service examples/systemd/tallydex.service
    examples/systemd/tallydex.timer examples/systemd/tallydex.timer)

# Writes to out the Markdown file source (absolute) with each link to a file of TX_DOCS
# pointing at its installed copy; installed is where source goes below the documentation
# folder. A link to a file outside the table is kept as it is.
function(tx_rewrite_doc_links source installed out)
  file(READ ${source} text)
  get_filename_component(source_dir ${source} DIRECTORY)
  get_filename_component(installed_dir /${installed} DIRECTORY)
  # Every "(word" that may be a link's target; the "]" before it is checked when replacing
  # (square brackets in a list's items would upset CMake's lists).
  string(REGEX MATCHALL "\\([^][)#: ;]+" targets "${text}")
  list(REMOVE_DUPLICATES targets)
  foreach(link IN LISTS targets)
    string(SUBSTRING "${link}" 1 -1 target)
    get_filename_component(resolved ${target} ABSOLUTE BASE_DIR ${source_dir})
    file(RELATIVE_PATH from_repo ${PROJECT_SOURCE_DIR} ${resolved})
    list(FIND TX_DOCS "${from_repo}" at)
    math(EXPR odd "${at} % 2")
    if(at LESS 0 OR odd)
      continue()
    endif()
    math(EXPR at "${at} + 1")
    list(GET TX_DOCS ${at} target_installed)
    file(RELATIVE_PATH new_target ${installed_dir} /${target_installed})
    string(REPLACE "[${target}](${target}" "[${new_target}](${new_target}" text "${text}")
    string(REPLACE "](${target}" "](${new_target}" text "${text}")
  endforeach()
  file(WRITE ${out}.tmp "${text}")
  configure_file(${out}.tmp ${out} COPYONLY)
  file(REMOVE ${out}.tmp)
endfunction()

set(pairs ${TX_DOCS})
while(pairs)
  list(POP_FRONT pairs source installed)
  get_filename_component(dir ${TX_DOC_DIR}/${installed} DIRECTORY)
  get_filename_component(name ${installed} NAME)
  set(file ${PROJECT_SOURCE_DIR}/${source})
  if(source MATCHES "\\.md$")
    set(rewritten ${PROJECT_BINARY_DIR}/doc/${installed})
    tx_rewrite_doc_links(${file} ${installed} ${rewritten})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    set(file ${rewritten})
  endif()
  install(FILES ${file} DESTINATION ${dir} RENAME ${name})
endwhile()

# Last: the list of what was installed, for `make uninstall`.
install(CODE "
  set(TX_UNINSTALL_MODE list)
  set(TX_INSTALLED_FILES_FILE \"${PROJECT_BINARY_DIR}/install_files.txt\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake\")")

# The Debian package: tallydex_VERSION_ARCH.deb, installed under /usr, its dependencies
# found by dpkg-shlibdeps from the libraries the programs link. It is a native package
# (the project makes its own): no Debian revision, its changelog is
# packaging/debian/changelog. cmake/deb_stage.cmake readies the staged files the way
# Debian's policy asks (stripped programs, compressed manual pages and changelog).
# The maintainer address is one under a domain reserved for examples: whoever publishes the
# package sets their own with -DTX_PACKAGE_MAINTAINER="Name <address>".
set(TX_PACKAGE_MAINTAINER "TALLYDEX developers <tallydex@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallydex)
set(CPACK_PACKAGE_VENDOR "The TALLYDEX developers")
set(CPACK_PACKAGE_CONTACT "${TX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file listings and ANSI bulletins for a NEB BBS")
# The long description; CPack puts the summary line above it.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "TALLYDEX reads a NEB bulletin-board system's configuration, forum table and\n"
    "ISAM filebase and writes its master, area and subject file listings (CONDENSED,\n"
    "ENHANCED, RAW and NEW) and ANSI bulletins, with a full-screen progress display\n"
    "on a terminal or quietly from cron. The tools fbdump and mkfilebase inspect a\n"
    "filebase and build a board from a description.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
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
# What cmake/deb_stage.cmake needs: the strip program of this build's tool chain, the
# changelog and the documentation folder below the prefix.
set(CPACK_TX_STRIP "${CMAKE_STRIP}")
set(CPACK_TX_CHANGELOG "${PROJECT_SOURCE_DIR}/packaging/debian/changelog")
set(CPACK_TX_DOC_DIR "${TX_DOC_DIR}")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/deb_stage.cmake")
include(CPack)
