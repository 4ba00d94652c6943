#pragma once
// The window designs, in twips (15 twips to a pixel), written once. The main window places its
// elements from these rectangles and the picture painter paints the buttons, the logo and the
// "ABOUT" button under the same rectangles, so a hot-spot can never drift off its painted button.
// Plain C++: no Qt, so any part of the program can read it.

#include "resources/stock_sounds.h"

#include <array>
#include <cstddef>

namespace selvio::design {

inline constexpr float kTwipsPerPixel = 15.0f;

struct TwipsRect {
    float left, top, width, height;
};

// Every design position is a whole number of pixels, so the division is exact.
constexpr int toPixels(float twips) { return static_cast<int>(twips / kTwipsPerPixel); }

// The rectangle grown by `by` twips on every side.
constexpr TwipsRect grown(const TwipsRect& r, float by) {
    return {r.left - by, r.top - by, r.width + 2 * by, r.height + 2 * by};
}

// ---------------------------------------------------------------------------------------------
// Main window (frmStudio)

inline constexpr int kStockButtons = stock::kStockCount;  // button indices 0..13
inline constexpr int kUserButtons = 5;                    // button indices 14..18
inline constexpr int kButtons = kStockButtons + kUserButtons;
inline constexpr int kSlots = 4;

inline constexpr float kClientWidth = 12450;
inline constexpr float kClientHeight = 6795;

// The grid of stock buttons: three rows of five columns. Buttons 0..3 fill the first four columns
// of row one, 4..7 of row two, 8..11 of row three; 12 and 13 stand in the fifth column of rows one
// and two, and the station's logo below them.
inline constexpr std::array<float, 5> kColumnLefts{540, 2910, 5280, 7650, 10020};
inline constexpr std::array<float, 3> kRowTops{990, 2640, 4350};
inline constexpr float kStockWidth = 1935;
inline constexpr float kStockHeight = 1305;

struct GridCell {
    int column, row;
};
// clang-format off
inline constexpr std::array<GridCell, kStockButtons> kStockCells{{
    {0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1},
    {3, 1}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 0}, {4, 1},
}};
// clang-format on

// The user buttons' hot-spots, in a row below the grid; user button 0 is narrower.
inline constexpr std::array<TwipsRect, kUserButtons> kUserButtonRects{{
    {510, 5910, 1995, 585},
    {2850, 5910, 2055, 585},
    {5220, 5910, 2055, 585},
    {7590, 5910, 2055, 585},
    {9960, 5910, 2055, 585},
}};

// The hot-spot of button i (0..18); i must be a button index.
constexpr TwipsRect button(int i) {
    if (i >= kStockButtons) return kUserButtonRects[static_cast<std::size_t>(i - kStockButtons)];
    const GridCell cell = kStockCells[static_cast<std::size_t>(i)];
    return {kColumnLefts[static_cast<std::size_t>(cell.column)],
            kRowTops[static_cast<std::size_t>(cell.row)], kStockWidth, kStockHeight};
}

// A play frame surrounds its stock button by 4 pixels, a user swatch its button by 2.
inline constexpr float kFrameGrowth = 60;
inline constexpr float kSwatchGrowth = 30;
constexpr TwipsRect playFrame(int i) { return grown(button(i), kFrameGrowth); }
constexpr TwipsRect userSwatch(int n) { return grown(button(kStockButtons + n), kSwatchGrowth); }

// A user caption starts at its button's left, 12 pixels below its top.
inline constexpr float kUserCaptionDrop = 180;
inline constexpr float kUserCaptionWidth = 2055;
inline constexpr float kUserCaptionHeight = 255;
constexpr TwipsRect userCaption(int n) {
    const TwipsRect b = button(kStockButtons + n);
    return {b.left, b.top + kUserCaptionDrop, kUserCaptionWidth, kUserCaptionHeight};
}

// The background picture is one pixel column wider than the client area and stops 3 pixels short
// of its bottom.
inline constexpr TwipsRect kMainPicture{0, 0, 12465, 6750};
inline constexpr TwipsRect kStationLogo{9840, 4260, 2625, 1455};  // imgSelviolink
inline constexpr TwipsRect kAboutButton{11220, 30, 1155, 435};    // imgAbout
inline constexpr TwipsRect kVersionLabel{3780, 150, 525, 195};    // lblVersion

// Everything of a player slot lies below the client area, where it is never seen.
// clang-format off
inline constexpr std::array<TwipsRect, kSlots> kStopRects{{
    {5010, 6870, 615, 225}, {5010, 7110, 615, 225}, {5040, 7440, 615, 225}, {5010, 7770, 615, 225}}};
inline constexpr std::array<TwipsRect, kSlots> kMeterRects{{
    {2880, 6840, 1965, 285}, {2880, 7110, 1965, 285}, {2880, 7440, 1965, 285}, {2880, 7740, 1965, 285}}};
inline constexpr std::array<TwipsRect, kSlots> kPlayerRects{{
    {270, 6930, 420, 420}, {690, 6930, 420, 420}, {1110, 6930, 420, 420}, {1530, 6930, 420, 420}}};
inline constexpr std::array<TwipsRect, kSlots> kPlaystateRects{{
    {300, 7410, 345, 435}, {690, 7410, 345, 435}, {1110, 7380, 345, 435}, {1560, 7380, 345, 435}}};
// clang-format on

// ---------------------------------------------------------------------------------------------
// About window (frmAbout) and user button editor (frmButton)

inline constexpr TwipsRect kAboutPicture{0, 0, 3750, 4275};
inline constexpr TwipsRect kMakerLink{90, 2280, 3105, 765};  // imgMernakLink
inline constexpr TwipsRect kEditorPicture{0, 0, 7395, 3960};

}  // namespace selvio::design
