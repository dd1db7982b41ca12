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
