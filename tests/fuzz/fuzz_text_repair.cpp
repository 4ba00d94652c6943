// The repair of a hand-edited settings file, fed any bytes at all: it must not crash, must say
// truly whether it changed the text, and must leave nothing that a second repair would change.

#include "settings/text_repair.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView raw(data, static_cast<qsizetype>(size));
    const selvio::settings::RepairedText repaired = selvio::settings::repairText(raw);
    if (repaired.unchanged != (repaired.text == raw)) std::abort();
    if (!repaired.problems.isEmpty() && repaired.unchanged) std::abort();
    const selvio::settings::RepairedText again = selvio::settings::repairText(repaired.text);
    if (!again.unchanged || !again.problems.isEmpty()) std::abort();
    return 0;
}
