# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the desktop entry at install time with the installed program's absolute path as
# Exec: KWin grants its screenshot interface only to the binary an entry names, and the
# prefix is known only now (cmake --install --prefix).
set(FOTOMARCO_EXEC "${CMAKE_INSTALL_PREFIX}/${FOTOMARCO_BINDIR}/fotomarco")
if(FOTOMARCO_EXEC MATCHES "[ \"'\\\\$`]")
  string(REGEX REPLACE "([\"\\\\$`])" "\\\\\\1" FOTOMARCO_EXEC "${FOTOMARCO_EXEC}")
  set(FOTOMARCO_EXEC "\"${FOTOMARCO_EXEC}\"")
endif()
configure_file("${FOTOMARCO_DESKTOP_IN}" "${FOTOMARCO_DESKTOP_OUT}" @ONLY)
