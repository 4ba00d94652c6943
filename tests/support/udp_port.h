#pragma once

namespace selvio::test {

// A UDP port on the loopback that nobody listens on right now; 0 when none could be had.
int freeUdpPort();

}  // namespace selvio::test
