#pragma once
// Screen-reader names for the hot-spots. A hot-spot draws nothing, so without help a screen reader
// would only announce an unnamed region; these say what a press will play or open.

namespace selvio {

// Makes every hot-spot a pressable button for assistive technology, named live: a stock button
// by the caption painted on it, a user button by its current caption, the other hot-spots by the
// accessible name they were given. Safe to call more than once.
void installHotSpotAccessibility();

}  // namespace selvio
