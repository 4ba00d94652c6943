// The loudness figures' cache file, fed any bytes at all: reading it must not crash, and the only
// text it believes is one the program itself writes, byte for byte, so that nothing damaged,
// foreign or edited is half-believed.

#include "component/measure_cache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView raw(data, static_cast<qsizetype>(size));
    const auto records = selvio::measure_file::parse(raw);
    if (!records) return 0;
    if (selvio::measure_file::toText(*records) != raw) std::abort();
    return 0;
}
