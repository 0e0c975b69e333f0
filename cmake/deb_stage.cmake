# Readies the files CPack staged for the Debian package the way Debian's policy asks; run by
# cpack (CPACK_PRE_BUILD_SCRIPTS, set in cmake/install.cmake) before it builds the archive:
#   - the programs stripped of their symbols and of the .comment and .note sections;
#   - the manual pages compressed (gzip -9n: no name or time stamp, so builds repeat);
#   - the changelog installed compressed as changelog.gz (a native package's name for it),
#     after checking that its newest entry is the package's version.
# Any failure stops the package build with a message.

# Runs the command in ARGN; stops the package build when it fails.
function(tx_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "deb_stage: ${what} failed (${status}): ${err}")
  endif()
endfunction()

# Writes the gzip -9n compressed copy of source to target.
function(tx_gzip source target)
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${target} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "deb_stage: gzip ${source} failed (${status})")
  endif()
endfunction()

# The staged tree: the prefix (/usr) below CPACK_TEMPORARY_INSTALL_DIRECTORY.
set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${stage}/bin")
  message(FATAL_ERROR "deb_stage: no staged programs in ${stage}/bin")
endif()

file(GLOB programs "${stage}/bin/*")
foreach(program IN LISTS programs)
  if(NOT CPACK_TX_STRIP)
    message(FATAL_ERROR "deb_stage: this build has no strip program (CMAKE_STRIP)")
  endif()
  tx_run("strip ${program}" ${CPACK_TX_STRIP} --remove-section=.comment --remove-section=.note
         ${program})
endforeach()

file(GLOB pages "${stage}/share/man/man*/*")
foreach(page IN LISTS pages)
  if(NOT page MATCHES "\\.gz$")
    tx_gzip(${page} ${page}.gz)
    file(REMOVE ${page})
  endif()
endforeach()

file(STRINGS "${CPACK_TX_CHANGELOG}" first LIMIT_COUNT 1)
if(NOT first MATCHES "^${CPACK_PACKAGE_NAME} \\(${CPACK_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "deb_stage: the newest entry of ${CPACK_TX_CHANGELOG} is \"${first}\"; "
                      "the package is version ${CPACK_PACKAGE_VERSION}: add an entry for it")
endif()
tx_gzip(${CPACK_TX_CHANGELOG} "${stage}/${CPACK_TX_DOC_DIR}/changelog.gz")
