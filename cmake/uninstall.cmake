# What `make install` records and `make uninstall` removes. Three modes (TX_UNINSTALL_MODE):
#
#   record   run by the install before it copies anything: adds to TX_CREATED_DIRS_FILE each
#            folder of TX_INSTALL_DIRS (below DESTDIR and the prefix) that does not exist
#            yet, with the missing folders above it, and drops the recorded ones now gone
#   list     run by the install after the last file: writes TX_INSTALLED_FILES_FILE, the
#            installed files relative to the prefix (the install manifest without its root)
#   remove   make uninstall: cmake -DTX_UNINSTALL_MODE=remove -DTX_BUILD=BUILD
#            -DTX_PREFIX=PREFIX -P cmake/uninstall.cmake, with DESTDIR in the environment as
#            for the install. Removes each installed file below DESTDIR and PREFIX, then each
#            recorded folder there that is left empty (the deepest first); folders that
#            existed before the install, or that hold anything else, stay.
#
# The two lists live in the build folder; a later install to another place adds to the
# folder record and rewrites the file list, which is the same for every place.

# Appends to list out_var the folder dir and the folders above it that do not exist,
# stopping at the first one that does.
function(tx_missing_dirs dir out_var)
  set(missing ${${out_var}})
  while(NOT EXISTS "${dir}" AND NOT dir STREQUAL "/" AND NOT dir STREQUAL "")
    list(APPEND missing "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
  set(${out_var} ${missing} PARENT_SCOPE)
endfunction()

# Strips the trailing slashes of path (a root "/" stays).
function(tx_trim_slash path out_var)
  string(REGEX REPLACE "(.)/+$" "\\1" path "${path}")
  set(${out_var} "${path}" PARENT_SCOPE)
endfunction()

if(TX_UNINSTALL_MODE STREQUAL "record")
  tx_trim_slash("$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" root)
  # Folders recorded before that are gone since (a removed staging folder, say) are dropped.
  set(created "")
  if(EXISTS "${TX_CREATED_DIRS_FILE}")
    file(STRINGS "${TX_CREATED_DIRS_FILE}" recorded)
    foreach(dir IN LISTS recorded)
      if(IS_DIRECTORY "${dir}")
        list(APPEND created "${dir}")
      endif()
    endforeach()
  endif()
  foreach(dir IN LISTS TX_INSTALL_DIRS)
    if(IS_ABSOLUTE "${dir}")
      tx_trim_slash("$ENV{DESTDIR}${dir}" path)
    else()
      set(path "${root}/${dir}")
    endif()
    tx_missing_dirs("${path}" created)
  endforeach()
  list(REMOVE_DUPLICATES created)
  list(JOIN created "\n" text)
  file(WRITE "${TX_CREATED_DIRS_FILE}" "${text}\n")

elseif(TX_UNINSTALL_MODE STREQUAL "list")
  # The manifest names the files below the prefix, without DESTDIR.
  tx_trim_slash("${CMAKE_INSTALL_PREFIX}" root)
  set(files "")
  foreach(path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    string(FIND "${path}" "${root}/" at)
    if(at EQUAL 0)
      string(LENGTH "${root}/" skip)
      string(SUBSTRING "${path}" ${skip} -1 path)
    endif()
    list(APPEND files "${path}")
  endforeach()
  list(REMOVE_DUPLICATES files)
  list(JOIN files "\n" text)
  file(WRITE "${TX_INSTALLED_FILES_FILE}" "${text}\n")

elseif(TX_UNINSTALL_MODE STREQUAL "remove")
  set(list_file "${TX_BUILD}/install_files.txt")
  set(record_file "${TX_BUILD}/install_created_dirs.txt")
  if(NOT EXISTS "${list_file}")
    message(FATAL_ERROR "uninstall: nothing to remove: ${TX_BUILD} has not been installed "
                        "(no ${list_file}; run 'make install' first)")
  endif()
  tx_trim_slash("$ENV{DESTDIR}${TX_PREFIX}" root)
  file(STRINGS "${list_file}" files)
  set(removed 0)
  foreach(path IN LISTS files)
    if(NOT IS_ABSOLUTE "${path}")
      set(path "${root}/${path}")
    endif()
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
      message(STATUS "Uninstalling: ${path}")
      file(REMOVE "${path}")
      math(EXPR removed "${removed} + 1")
    else()
      message(STATUS "Not installed: ${path}")
    endif()
  endforeach()

  # The recorded folders of this place: those below the root, the root itself, and those
  # above it (below DESTDIR) that the install had to create.
  set(created "")
  if(EXISTS "${record_file}")
    file(STRINGS "${record_file}" created)
  endif()
  tx_trim_slash("$ENV{DESTDIR}" destdir)
  set(ours "")
  foreach(dir IN LISTS created)
    string(FIND "${dir}/" "${root}/" below)
    string(FIND "${root}/" "${dir}/" above)
    string(FIND "${dir}/" "${destdir}/" in_destdir)
    if(below EQUAL 0 OR (above EQUAL 0 AND (destdir STREQUAL "" OR in_destdir EQUAL 0)))
      list(APPEND ours "${dir}")
    endif()
  endforeach()
  # The deepest first: a folder is empty only once those below it are gone.
  list(SORT ours ORDER DESCENDING)
  set(kept "")
  foreach(dir IN LISTS ours)
    if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}")
      file(GLOB entries LIST_DIRECTORIES true "${dir}/*" "${dir}/.*")
      list(FILTER entries EXCLUDE REGEX "/\\.\\.?$")
      if(entries)
        list(APPEND kept "${dir}")
      else()
        message(STATUS "Removing folder: ${dir}")
        file(REMOVE_RECURSE "${dir}")
      endif()
    endif()
  endforeach()
  # What is left of the record: other places' folders and those still in use here.
  if(ours)
    list(REMOVE_ITEM created ${ours})
  endif()
  list(APPEND created ${kept})
  if(created)
    list(JOIN created "\n" text)
    file(WRITE "${record_file}" "${text}\n")
  else()
    file(REMOVE "${record_file}")
  endif()
  message(STATUS "Uninstalled ${removed} files from ${root}")

else()
  message(FATAL_ERROR "uninstall.cmake: TX_UNINSTALL_MODE is record, list or remove")
endif()
