// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Version.h"

#include <QLatin1StringView>

// The program's names, version and addresses, defined once. The name and the
// version come from the project() line of CMakeLists.txt (core/Version.h).
namespace ProgramInfo {

// The status bar's text and the name the list footer gives.
inline constexpr QLatin1StringView buildName {QUILLORN_PROGRAM_NAME " Build v" QUILLORN_VERSION};
// The tray icon's tip, the About window's title and the page title's default.
inline constexpr QLatin1StringView shortName {QUILLORN_PROGRAM_NAME " v" QUILLORN_VERSION};
inline constexpr QLatin1StringView programName {QUILLORN_PROGRAM_NAME};
inline constexpr QLatin1StringView version {QUILLORN_VERSION};

// The page that offers the program: named in the list footer and the About window.
inline constexpr QLatin1StringView downloadPage {"https://quillorn.example.org/download/"};
// The maker's brand page and contact address, shown by the credits window.
inline constexpr QLatin1StringView brandPage {"https://tavo.example.org/"};
inline constexpr QLatin1StringView contactAddress {"tavo@quillorn.example.org"};

} // namespace ProgramInfo
