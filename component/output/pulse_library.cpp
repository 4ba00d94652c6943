#include "component/output/pulse_library.h"

#include "component/shared_library.h"

#include <optional>

namespace selvio {

namespace {

std::optional<PulseLibrary> load() {
    void* library = openSharedLibrary("libpulse.so.0");
    if (library == nullptr) return std::nullopt;
    PulseLibrary pa{};
    const bool complete =
        resolve(library, "pa_context_connect", pa.context_connect) &&
        resolve(library, "pa_context_disconnect", pa.context_disconnect) &&
        resolve(library, "pa_context_get_sink_info_list", pa.context_get_sink_info_list) &&
        resolve(library, "pa_context_get_state", pa.context_get_state) &&
        resolve(library, "pa_context_new_with_proplist", pa.context_new_with_proplist) &&
        resolve(library, "pa_context_rttime_new", pa.context_rttime_new) &&
        resolve(library, "pa_context_set_state_callback", pa.context_set_state_callback) &&
        resolve(library, "pa_context_unref", pa.context_unref) &&
        resolve(library, "pa_operation_cancel", pa.operation_cancel) &&
        resolve(library, "pa_operation_unref", pa.operation_unref) &&
        resolve(library, "pa_proplist_free", pa.proplist_free) &&
        resolve(library, "pa_proplist_new", pa.proplist_new) &&
        resolve(library, "pa_proplist_sets", pa.proplist_sets) &&
        resolve(library, "pa_rtclock_now", pa.rtclock_now) &&
        resolve(library, "pa_sample_spec_valid", pa.sample_spec_valid) &&
        resolve(library, "pa_stream_begin_write", pa.stream_begin_write) &&
        resolve(library, "pa_stream_cancel_write", pa.stream_cancel_write) &&
        resolve(library, "pa_stream_connect_playback", pa.stream_connect_playback) &&
        resolve(library, "pa_stream_disconnect", pa.stream_disconnect) &&
        resolve(library, "pa_stream_get_buffer_attr", pa.stream_get_buffer_attr) &&
        resolve(library, "pa_stream_get_latency", pa.stream_get_latency) &&
        resolve(library, "pa_stream_get_state", pa.stream_get_state) &&
        resolve(library, "pa_stream_new_with_proplist", pa.stream_new_with_proplist) &&
        resolve(library, "pa_stream_set_state_callback", pa.stream_set_state_callback) &&
        resolve(library, "pa_stream_set_write_callback", pa.stream_set_write_callback) &&
        resolve(library, "pa_stream_unref", pa.stream_unref) &&
        resolve(library, "pa_stream_write", pa.stream_write) &&
        resolve(library, "pa_threaded_mainloop_free", pa.threaded_mainloop_free) &&
        resolve(library, "pa_threaded_mainloop_get_api", pa.threaded_mainloop_get_api) &&
        resolve(library, "pa_threaded_mainloop_lock", pa.threaded_mainloop_lock) &&
        resolve(library, "pa_threaded_mainloop_new", pa.threaded_mainloop_new) &&
        resolve(library, "pa_threaded_mainloop_signal", pa.threaded_mainloop_signal) &&
        resolve(library, "pa_threaded_mainloop_start", pa.threaded_mainloop_start) &&
        resolve(library, "pa_threaded_mainloop_stop", pa.threaded_mainloop_stop) &&
        resolve(library, "pa_threaded_mainloop_unlock", pa.threaded_mainloop_unlock) &&
        resolve(library, "pa_threaded_mainloop_wait", pa.threaded_mainloop_wait);
    if (!complete) return std::nullopt;
    return pa;
}

}  // namespace

const PulseLibrary* pulseLibrary() {
    static const std::optional<PulseLibrary> pa = load();
    return pa ? &*pa : nullptr;
}

}  // namespace selvio
