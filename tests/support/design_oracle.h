#pragma once
// The main window's design as the tests know it, written out independently of the program's own
// table, so that a slip in either shows up as a failing comparison. Twips; 15 to a pixel.

#include <QRect>

#include <array>

namespace selvio::test::oracle {

struct Rect {
    float left, top, width, height;
};

inline QRect pixels(const Rect& r) {
    return {static_cast<int>(r.left / 15), static_cast<int>(r.top / 15),
            static_cast<int>(r.width / 15), static_cast<int>(r.height / 15)};
}

// Stock buttons: buttons 0..3 in the first row, 4..7 in the second, 8..11 in the third; 12 and
// 13 in the fifth column of rows one and two.
inline constexpr std::array<float, 5> kColumns{540, 2910, 5280, 7650, 10020};
inline constexpr std::array<float, 3> kRows{990, 2640, 4350};
inline constexpr std::array<std::array<int, 5>, 3> kGrid{{
    {0, 1, 2, 3, 12}, {4, 5, 6, 7, 13}, {8, 9, 10, 11, -1},  // the station's logo
}};

inline Rect stockButton(int i) {
    for (std::size_t r = 0; r < kGrid.size(); ++r) {
        for (std::size_t c = 0; c < kGrid[r].size(); ++c) {
            if (kGrid[r][c] == i) return {kColumns[c], kRows[r], 1935, 1305};
        }
    }
    return {};
}

// User buttons 0..4; button 0 is narrower.
inline constexpr std::array<Rect, 5> kUserButtons{{
    {510, 5910, 1995, 585},
    {2850, 5910, 2055, 585},
    {5220, 5910, 2055, 585},
    {7590, 5910, 2055, 585},
    {9960, 5910, 2055, 585},
}};

inline constexpr std::array<Rect, 4> kPlayers{
    {{270, 6930, 420, 420}, {690, 6930, 420, 420}, {1110, 6930, 420, 420}, {1530, 6930, 420, 420}}};
inline constexpr std::array<Rect, 4> kMeters{{{2880, 6840, 1965, 285},
                                              {2880, 7110, 1965, 285},
                                              {2880, 7440, 1965, 285},
                                              {2880, 7740, 1965, 285}}};
inline constexpr std::array<Rect, 4> kStops{{{5010, 6870, 615, 225},
                                             {5010, 7110, 615, 225},
                                             {5040, 7440, 615, 225},
                                             {5010, 7770, 615, 225}}};
inline constexpr std::array<Rect, 4> kPlaystates{
    {{300, 7410, 345, 435}, {690, 7410, 345, 435}, {1110, 7380, 345, 435}, {1560, 7380, 345, 435}}};

inline constexpr Rect kAbout{11220, 30, 1155, 435};
inline constexpr Rect kSelviolink{9840, 4260, 2625, 1455};
inline constexpr Rect kImage1{0, 0, 12465, 6750};

}  // namespace selvio::test::oracle
