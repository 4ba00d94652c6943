#pragma once
// Screen-reader names for the hot-spots. A hot-spot draws nothing, so without help a screen reader
// would only announce an unnamed region; these say what a press will play or open.

#include "app/elements.h"

#include <QString>

namespace selvio {

// What a window tells a screen reader of the hot-spots on it, asked at the moment it asks, so
// that a user button's name follows its caption whenever the settings or the editor change it.
// The window the hot-spots lie on implements it; this unit knows no window of its own.
class HotSpotNames {
public:
    virtual ~HotSpotNames() = default;
    // The name a hot-spot without an accessible name of its own is announced by; empty: none.
    virtual QString hotSpotName(const HotSpotWidget* spot) const = 0;
    // What a hot-spot leads to, said after its name (a link's address); empty: nothing.
    virtual QString hotSpotDescription(const HotSpotWidget* spot) const = 0;
};

// Makes every hot-spot a pressable button for assistive technology, named live by the window it
// lies on (HotSpotNames) when it was given no accessible name. Safe to call more than once.
void installHotSpotAccessibility();

}  // namespace selvio
