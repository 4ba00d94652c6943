#pragma once
// The fourteen stock jingles as scores for the synthesizer: one per kind of stock sound.

#include "resources/stock_sounds.h"
#include "resources/tools/synth.h"

namespace selvio::jingles {

// The jingle of a stock sound, unmastered.
Track score(stock::Sound sound);

}  // namespace selvio::jingles
