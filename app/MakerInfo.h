// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The maker's details shown in the about box, the title and the web links. A packager sets
// them at configure time (cmake -DFOTOMARCO_MAKER_NAME=... etc., see app/MakerInfo.cmake);
// the defaults are neutral placeholders.

#ifndef FOTOMARCO_MAKER_NAME
#define FOTOMARCO_MAKER_NAME "Equipo Fotomarco"
#endif
#ifndef FOTOMARCO_MAKER_EMAIL
#define FOTOMARCO_MAKER_EMAIL "fotomarco@example.org"
#endif
#ifndef FOTOMARCO_MAKER_WEB_HOST
#define FOTOMARCO_MAKER_WEB_HOST "fotomarco.example.org"
#endif
#ifndef FOTOMARCO_MAKER_DONATION_URL
#define FOTOMARCO_MAKER_DONATION_URL "https://fotomarco.example.org/donar"
#endif
#ifndef FOTOMARCO_MAKER_PROGRAMS_URL
#define FOTOMARCO_MAKER_PROGRAMS_URL "https://fotomarco.example.org/programas"
#endif

namespace maker {
// UTF-8 text.
inline constexpr const char* name = FOTOMARCO_MAKER_NAME;
inline constexpr const char* email = FOTOMARCO_MAKER_EMAIL;
// Shown after "Fotomarco - por " in the main window's title.
inline constexpr const char* webHost = FOTOMARCO_MAKER_WEB_HOST;
inline constexpr const char* donationPage = FOTOMARCO_MAKER_DONATION_URL;
inline constexpr const char* programsPage = FOTOMARCO_MAKER_PROGRAMS_URL;
} // namespace maker
