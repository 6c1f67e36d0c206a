#pragma once

#include <QLatin1StringView>

// The program's names, version literals and addresses, defined once.
namespace ProgramInfo {

inline constexpr QLatin1StringView buildName {"Quillorn Build v1.50.1012"};
inline constexpr QLatin1StringView shortName {"Quillorn v1.50.1012"};
inline constexpr QLatin1StringView version {"1.50.1012"};

// The page that offers the program: named in the list footer and the About window.
inline constexpr QLatin1StringView downloadPage {"https://quillorn.example.org/download/"};
// The maker's brand page and contact address, shown by the credits window.
inline constexpr QLatin1StringView brandPage {"https://tavo.example.org/"};
inline constexpr QLatin1StringView contactAddress {"tavo@quillorn.example.org"};

} // namespace ProgramInfo
