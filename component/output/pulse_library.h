#pragma once
// PulseAudio's client library, opened (shared_library.h) when an output first asks for it. The
// members are the library's functions of the same name without their "pa_".

#include <pulse/pulseaudio.h>

namespace selvio {

struct PulseLibrary {
    decltype(&pa_context_connect) context_connect;
    decltype(&pa_context_disconnect) context_disconnect;
    decltype(&pa_context_get_sink_info_list) context_get_sink_info_list;
    decltype(&pa_context_get_state) context_get_state;
    decltype(&pa_context_new_with_proplist) context_new_with_proplist;
    decltype(&pa_context_rttime_new) context_rttime_new;
    decltype(&pa_context_set_state_callback) context_set_state_callback;
    decltype(&pa_context_unref) context_unref;
    decltype(&pa_operation_cancel) operation_cancel;
    decltype(&pa_operation_unref) operation_unref;
    decltype(&pa_proplist_free) proplist_free;
    decltype(&pa_proplist_new) proplist_new;
    decltype(&pa_proplist_sets) proplist_sets;
    decltype(&pa_rtclock_now) rtclock_now;
    decltype(&pa_sample_spec_valid) sample_spec_valid;
    decltype(&pa_stream_begin_write) stream_begin_write;
    decltype(&pa_stream_cancel_write) stream_cancel_write;
    decltype(&pa_stream_connect_playback) stream_connect_playback;
    decltype(&pa_stream_disconnect) stream_disconnect;
    decltype(&pa_stream_get_buffer_attr) stream_get_buffer_attr;
    decltype(&pa_stream_get_latency) stream_get_latency;
    decltype(&pa_stream_get_state) stream_get_state;
    decltype(&pa_stream_new_with_proplist) stream_new_with_proplist;
    decltype(&pa_stream_set_state_callback) stream_set_state_callback;
    decltype(&pa_stream_set_write_callback) stream_set_write_callback;
    decltype(&pa_stream_unref) stream_unref;
    decltype(&pa_stream_write) stream_write;
    decltype(&pa_threaded_mainloop_free) threaded_mainloop_free;
    decltype(&pa_threaded_mainloop_get_api) threaded_mainloop_get_api;
    decltype(&pa_threaded_mainloop_lock) threaded_mainloop_lock;
    decltype(&pa_threaded_mainloop_new) threaded_mainloop_new;
    decltype(&pa_threaded_mainloop_signal) threaded_mainloop_signal;
    decltype(&pa_threaded_mainloop_start) threaded_mainloop_start;
    decltype(&pa_threaded_mainloop_stop) threaded_mainloop_stop;
    decltype(&pa_threaded_mainloop_unlock) threaded_mainloop_unlock;
    decltype(&pa_threaded_mainloop_wait) threaded_mainloop_wait;
};

// Null when the library is missing or lacks a function. Any thread; the first call loads it.
const PulseLibrary* pulseLibrary();

}  // namespace selvio
