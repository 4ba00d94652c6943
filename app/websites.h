#pragma once
// The two web addresses the program opens, kept in one place.

#include <QString>

namespace selvio::websites {

// The station's website, opened from the logo in the main window.
inline const QString kStation = QStringLiteral("https://www.selvio.gr/");
// The maker's website, opened from the maker's block in the About window.
inline const QString kMaker = QStringLiteral("https://www.mernak.gr/");

}  // namespace selvio::websites
