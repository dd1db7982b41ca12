# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package: cpack -G DEB in the build directory gives fotomarco_VERSION_ARCH.deb,
# with the run-time dependencies worked out from the binaries by dpkg-shlibdeps. It packs
# what `cmake --install` puts under /usr, stripped, plus the Debian documents made here.

# The release date as Debian changelogs write it ("Mon, 14 Dec 2026 00:00:00 +0000").
if(NOT FOTOMARCO_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
  message(FATAL_ERROR "FOTOMARCO_RELEASE_DATE must be YYYY-MM-DD, not '${FOTOMARCO_RELEASE_DATE}'")
endif()
set(release_year ${CMAKE_MATCH_1})
math(EXPR y "${CMAKE_MATCH_1}")
math(EXPR m "1${CMAKE_MATCH_2} - 100") # leading zeros are not octal this way
math(EXPR d "1${CMAKE_MATCH_3} - 100")
set(zy ${y})
set(zm ${m})
if(m LESS 3) # Zeller's congruence counts January and February in the year before
  math(EXPR zm "${m} + 12")
  math(EXPR zy "${y} - 1")
endif()
math(EXPR weekday "(${d} + (13 * (${zm} + 1)) / 5 + ${zy} + ${zy} / 4 - ${zy} / 100 + ${zy} / 400) % 7")
set(day_names Sat Sun Mon Tue Wed Thu Fri)
set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET day_names ${weekday} day_name)
math(EXPR month_index "${m} - 1")
list(GET month_names ${month_index} month_name)
if(d LESS 10)
  set(d "0${d}")
endif()
set(release_date_rfc2822 "${day_name}, ${d} ${month_name} ${y} 00:00:00 +0000")

set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/fotomarco)
set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${packaging_out}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${packaging_out}/changelog @ONLY)
find_program(GZIP_PROGRAM gzip REQUIRED)
add_custom_command(OUTPUT ${packaging_out}/changelog.gz
                   COMMAND ${GZIP_PROGRAM} -9nf -k ${packaging_out}/changelog
                   DEPENDS ${packaging_out}/changelog
                   COMMENT "Compressing the changelog")
add_custom_target(fotomarco_changelog ALL DEPENDS ${packaging_out}/changelog.gz)
install(FILES ${packaging_out}/copyright ${packaging_out}/changelog.gz DESTINATION ${doc_dir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fotomarco)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${FOTOMARCO_MAKER_NAME_VALUE}")
set(CPACK_PACKAGE_CONTACT "${FOTOMARCO_MAKER_NAME_VALUE} <${FOTOMARCO_MAKER_EMAIL_VALUE}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen capture through a see-through frame")
# The long description; cpack puts the summary above it and indents every line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Fotomarco is a small, fast screen-capture tool for X11 desktops with a
Spanish user interface. Its window is a see-through frame: place the hole
over what you want and press 'Capturar!' or CTRL+F12 in any program.

Captures go to JPG, GIF or BMP files named from the date, the time, the
window title and the capture number, or to the clipboard. The frame, the
active window or the whole screen can be captured.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${FOTOMARCO_MAKER_WEB_HOST_VALUE}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Mail goes through xdg-email and files open through xdg-open; dpkg-shlibdeps adds the libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
# Qt's own Spanish texts for the standard dialogs and menus.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
