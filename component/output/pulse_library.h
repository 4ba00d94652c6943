#pragma once
// PulseAudio's client library, opened (shared_library.h) when an output first asks for it. The
// members are the library's functions of the same name without their "pa_".

#include <pulse/pulseaudio.h>

namespace selvio {

// The functions the program calls, listed once for the table and for its loading.
#define SELVIO_PULSE_FUNCTIONS(X) \
    X(context_connect)            \
    X(context_disconnect)         \
    X(context_get_sink_info_list) \
    X(context_get_state)          \
    X(context_new_with_proplist)  \
    X(context_rttime_new)         \
    X(context_set_state_callback) \
    X(context_unref)              \
    X(operation_cancel)           \
    X(operation_unref)            \
    X(proplist_free)              \
    X(proplist_new)               \
    X(proplist_sets)              \
    X(rtclock_now)                \
    X(sample_spec_valid)          \
    X(stream_begin_write)         \
    X(stream_cancel_write)        \
    X(stream_connect_playback)    \
    X(stream_disconnect)          \
    X(stream_get_buffer_attr)     \
    X(stream_get_latency)         \
    X(stream_get_state)           \
    X(stream_new_with_proplist)   \
    X(stream_set_state_callback)  \
    X(stream_set_write_callback)  \
    X(stream_unref)               \
    X(stream_write)               \
    X(threaded_mainloop_free)     \
    X(threaded_mainloop_get_api)  \
    X(threaded_mainloop_lock)     \
    X(threaded_mainloop_new)      \
    X(threaded_mainloop_signal)   \
    X(threaded_mainloop_start)    \
    X(threaded_mainloop_stop)     \
    X(threaded_mainloop_unlock)   \
    X(threaded_mainloop_wait)

struct PulseLibrary {
#define SELVIO_PULSE_MEMBER(name) decltype(&pa_##name) name;
    SELVIO_PULSE_FUNCTIONS(SELVIO_PULSE_MEMBER)
#undef SELVIO_PULSE_MEMBER
};

// Null when the library is missing or lacks a function. Any thread; the first call loads it.
const PulseLibrary* pulseLibrary();

}  // namespace selvio
