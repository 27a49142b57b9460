# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DMANIFEST=... -DDATADIR_NAME=share -P uninstall.cmake
# Removes exactly the files the last install listed in its manifest, nothing else (folders it
# made stay), then refreshes the desktop databases of every prefix a file was removed from.
include(${CMAKE_CURRENT_LIST_DIR}/desktop_databases.cmake)
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing; install first")
endif()
file(STRINGS "${MANIFEST}" files)
set(datadirs)
foreach(file IN LISTS files)
  if(NOT IS_SYMLINK "$ENV{DESTDIR}${file}" AND NOT EXISTS "$ENV{DESTDIR}${file}")
    message(STATUS "Already gone: $ENV{DESTDIR}${file}")
    continue()
  endif()
  message(STATUS "Removing: $ENV{DESTDIR}${file}")
  file(REMOVE "$ENV{DESTDIR}${file}")
  if(EXISTS "$ENV{DESTDIR}${file}")
    message(FATAL_ERROR "Cannot remove $ENV{DESTDIR}${file}")
  endif()
  # PREFIX/share/mime/packages/X.xml or PREFIX/share/applications/X.desktop: note PREFIX/share.
  if(file MATCHES "^(.*/${DATADIR_NAME})/(mime/packages|applications)/[^/]+$")
    list(APPEND datadirs "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES datadirs)
foreach(datadir IN LISTS datadirs)
  corvel_refresh_desktop_databases("${datadir}")
endforeach()
