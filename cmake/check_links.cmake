# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.22)
# Run with -DLINKS=<file written by corvel_forbid_widgets>: fails when the target reached widgets.
file(READ ${LINKS} closure)
if(NOT closure MATCHES "Qt6::Core")
  message(FATAL_ERROR "${LINKS} does not list Qt6::Core: the link walk found nothing")
endif()
foreach(widgets Qt6::Widgets Qt::Widgets corvel_platform_widgets)
  if(widgets IN_LIST closure)
    message(FATAL_ERROR "${LINKS}: links ${widgets}")
  endif()
endforeach()
