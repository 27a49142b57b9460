# SPDX-License-Identifier: GPL-3.0-or-later
# Run at install and uninstall time. Desktops read the mime types and the menu entries' file
# types from databases built out of share/mime/packages and share/applications; a prefix's
# databases are rebuilt here so .hdf files get their type and Corvel its place in "Open With"
# at once. Package managers run these tools themselves (triggers), so a staged install into
# DESTDIR leaves them alone; a prefix without the folders, or a machine without the tools, is
# skipped.
function(corvel_refresh_desktop_databases datadir)
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    return()
  endif()
  foreach(pair "update-mime-database|mime|packages/*.xml"
               "update-desktop-database|applications|*.desktop")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 tool)
    list(GET pair 1 folder)
    list(GET pair 2 sources)
    if(NOT IS_DIRECTORY "${datadir}/${folder}")
      continue()
    endif()
    file(GLOB left "${datadir}/${folder}/${sources}")
    if(NOT left)
      # Nothing is left to describe: the database goes as well, so an uninstall leaves a
      # prefix that had none as it was.
      corvel_remove_generated_database("${datadir}/${folder}" ${folder})
      continue()
    endif()
    find_program(program ${tool})
    if(program)
      message(STATUS "Refreshing: ${datadir}/${folder}")
      execute_process(COMMAND "${program}" "${datadir}/${folder}" RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(WARNING "${tool} ${datadir}/${folder} failed: ${status}")
      endif()
    endif()
    unset(program CACHE)
    unset(program)
  endforeach()
endfunction()

# The files update-mime-database and update-desktop-database write, and nothing else: the
# mime database's index files and its per-type folders of generated descriptions.
function(corvel_remove_generated_database folder kind)
  if(kind STREQUAL "applications")
    set(generated mimeinfo.cache)
  else()
    set(generated XMLnamespaces aliases generic-icons globs globs2 icons magic mime.cache
                  subclasses treemagic types version)
  endif()
  foreach(name IN LISTS generated)
    if(EXISTS "${folder}/${name}")
      message(STATUS "Removing the empty database: ${folder}/${name}")
      file(REMOVE "${folder}/${name}")
    endif()
  endforeach()
  if(kind STREQUAL "mime")
    # Each type's description is generated into a folder named after its media class.
    file(GLOB described LIST_DIRECTORIES false "${folder}/*/*.xml")
    foreach(file IN LISTS described)
      if(NOT file MATCHES "/packages/[^/]+$")
        file(REMOVE "${file}")
      endif()
    endforeach()
  endif()
endfunction()
