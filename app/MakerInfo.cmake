# SPDX-License-Identifier: GPL-3.0-or-later
# The maker's details (app/MakerInfo.h), settable by a packager:
#   cmake -DFOTOMARCO_MAKER_NAME="..." -DFOTOMARCO_MAKER_EMAIL=... -DFOTOMARCO_MAKER_WEB_HOST=...
#         -DFOTOMARCO_MAKER_DONATION_URL=... -DFOTOMARCO_MAKER_PROGRAMS_URL=...
# Empty values keep the header's neutral defaults.
set(FOTOMARCO_MAKER_NAME "" CACHE STRING "Maker's name shown in the about box")
set(FOTOMARCO_MAKER_EMAIL "" CACHE STRING "Maker's contact e-mail address")
set(FOTOMARCO_MAKER_WEB_HOST "" CACHE STRING "Maker's web host shown in the title")
set(FOTOMARCO_MAKER_DONATION_URL "" CACHE STRING "Maker's donation web page")
set(FOTOMARCO_MAKER_PROGRAMS_URL "" CACHE STRING "Maker's web page of other programs")
foreach(var NAME EMAIL WEB_HOST DONATION_URL PROGRAMS_URL)
  set(value "${FOTOMARCO_MAKER_${var}}")
  if(NOT value STREQUAL "")
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    target_compile_definitions(fotomarco_app PUBLIC "FOTOMARCO_MAKER_${var}=\"${value}\"")
  endif()
endforeach()

# The desktop id (name of the desktop entry and of the AppStream metadata): the maker's web
# host reversed, as AppStream asks, e.g. fotomarco.example.org -> org.example.fotomarco.
set(FOTOMARCO_DESKTOP_ID "" CACHE STRING "Desktop id; empty: the maker's web host reversed")
# The values in effect (the header's default where none is set), for the desktop metadata
# and the package: FOTOMARCO_MAKER_<VAR>_VALUE.
file(STRINGS ${CMAKE_CURRENT_SOURCE_DIR}/MakerInfo.h default_lines REGEX "^#define FOTOMARCO_MAKER_")
foreach(var NAME EMAIL WEB_HOST DONATION_URL PROGRAMS_URL)
  set(value "${FOTOMARCO_MAKER_${var}}")
  if(value STREQUAL "")
    foreach(line IN LISTS default_lines)
      if(line MATCHES "^#define FOTOMARCO_MAKER_${var} \"(.*)\"$")
        set(value "${CMAKE_MATCH_1}")
      endif()
    endforeach()
  endif()
  set(FOTOMARCO_MAKER_${var}_VALUE "${value}" CACHE INTERNAL "The maker's ${var} in effect")
endforeach()
set(web_host "${FOTOMARCO_MAKER_WEB_HOST_VALUE}")
set(app_id "${FOTOMARCO_DESKTOP_ID}")
if(app_id STREQUAL "")
  string(TOLOWER "${web_host}" host_parts)
  string(REGEX REPLACE "^www\\." "" host_parts "${host_parts}")
  string(REPLACE "." ";" host_parts "${host_parts}")
  list(REVERSE host_parts)
  list(JOIN host_parts "." app_id)
endif()
if(NOT app_id MATCHES "^[A-Za-z][A-Za-z0-9_-]*(\\.[A-Za-z][A-Za-z0-9_-]*)+$")
  message(FATAL_ERROR "The desktop id '${app_id}' is not a reverse-DNS name (parts of letters, "
                      "digits, '-' and '_', starting with a letter): set -DFOTOMARCO_DESKTOP_ID=...")
endif()
# Cached so that data/, man/, the packaging and the tests see the same values.
set(FOTOMARCO_APP_ID "${app_id}" CACHE INTERNAL "Desktop id in effect")

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/ProgramInfo.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/app/ProgramInfo.h @ONLY)
target_include_directories(fotomarco_command_line PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/generated)
