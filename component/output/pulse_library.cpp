/*
 * Loads PulseAudio's client library once and fills a table with its functions, each looked up as
 * "pa_" plus the member's name; if the library or any function is missing, the result is null
 * rather than a partial table.
 */
#include "component/output/pulse_library.h"

#include "base/shared_library.h"

#include <optional>

namespace selvio {

namespace {

std::optional<PulseLibrary> load() {
    void* library = openSharedLibrary("libpulse.so.0");
    if (library == nullptr) return std::nullopt;
    PulseLibrary pa{};
    bool complete = true;
// The && stops the lookups: after one name fails to resolve, no later name is tried.
#define SELVIO_PULSE_RESOLVE(name) complete = complete && resolve(library, "pa_" #name, pa.name);
    SELVIO_PULSE_FUNCTIONS(SELVIO_PULSE_RESOLVE)
#undef SELVIO_PULSE_RESOLVE
    if (!complete) return std::nullopt;
    return pa;
}

}  // namespace

const PulseLibrary* pulseLibrary() {
    // Loaded on the first call only; every later call returns that same result, even a failed one.
    static const std::optional<PulseLibrary> pa = load();
    return pa ? &*pa : nullptr;
}

}  // namespace selvio
