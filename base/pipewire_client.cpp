/*
 * Wraps one PipeWire connection. connect builds a thread loop, a context over it and a core, in
 * that order, and hooks the core's events. roundTrip then asks the core for a sync and sleeps on
 * the loop until coreDone sees that sequence, or coreError marks the connection lost. The free
 * functions pass on the registry and link calls, and the destructor stops the loop before tearing
 * down core, context and loop.
 */
#include "base/pipewire_client.h"

#include <cerrno>
#include <mutex>

namespace selvio::pipewire {

namespace {

// pw_init runs at most once per process, whichever client connects first.
void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

}  // namespace

// The core's calls, like the registry's below, are C macros with C casts in them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"

bool Client::connect(const char* threadName) {
    initialiseOnce();
    loop_ = pw_thread_loop_new(threadName, nullptr);
    if (loop_ == nullptr) return false;
    pw_properties* properties = pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr);
    // On an early false, what was made so far stays in the members for the destructor to release.
    if (properties == nullptr) return false;
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), properties, 0);  // takes properties
    if (context_ == nullptr) return false;
    if (pw_thread_loop_start(loop_) < 0) return false;
    // The listener keeps this table's address, so one static table serves every client.
    static const pw_core_events events = [] {
        pw_core_events table{};
        table.version = PW_VERSION_CORE_EVENTS;
        table.error = &Client::coreError;
        table.done = &Client::coreDone;
        return table;
    }();
    // The loop thread already runs, so the core and its listener are set up under the lock.
    pw_thread_loop_lock(loop_);
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_ != nullptr) pw_core_add_listener(core_, &coreListener_, &events, this);
    pw_thread_loop_unlock(loop_);
    return core_ != nullptr;
}

bool Client::roundTrip(timespec deadline) {
    // Cleared before the sync is sent; the caller holds the lock, so coreDone cannot run in
    // between.
    synced_ = false;
    syncSeq_ = pw_core_sync(core_, PW_ID_CORE, 0);
    if (syncSeq_ < 0) return false;
    while (!synced_ && !lost_) {
        // Each signal wakes the wait to re-check both flags; a passed deadline ends it with
        // synced_ still false.
        if (pw_thread_loop_timed_wait_full(loop_, &deadline) < 0) break;
    }
    return synced_;
}

pw_registry* registryOf(pw_core* core) {
    return pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
}

void listenToRegistry(pw_registry* registry, spa_hook* hook, const pw_registry_events* events,
                      void* userdata) {
    pw_registry_add_listener(registry, hook, events, userdata);
}

pw_proxy* createLink(pw_core* core, const spa_dict* props) {
    return static_cast<pw_proxy*>(pw_core_create_object(
        core, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, props, 0));
}

#pragma GCC diagnostic pop

void destroyRegistry(pw_registry* registry) {
    pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
}

Client::~Client() {
    // The loop stops first, so no callback touches the members while they are destroyed.
    stop();
    if (core_ != nullptr) pw_core_disconnect(core_);
    if (context_ != nullptr) pw_context_destroy(context_);
    if (loop_ != nullptr) pw_thread_loop_destroy(loop_);
}

void Client::stop() {
    if (loop_ != nullptr) pw_thread_loop_stop(loop_);
}

std::optional<timespec> Client::deadlineIn(std::int64_t timeoutNs) const {
    timespec deadline{};
    if (pw_thread_loop_get_time(loop_, &deadline, timeoutNs) < 0) return std::nullopt;
    return deadline;
}

void Client::coreError(void* data, std::uint32_t id, int /*seq*/, int res,
                       const char* /*message*/) {
    auto* self = static_cast<Client*>(data);
    // A broken pipe to the core is the server gone; other errors concern single objects, which
    // report their own.
    if (id == PW_ID_CORE && res == -EPIPE) self->lost_ = true;
    // Wakes a waiting roundTrip so it sees lost_ instead of sitting out its deadline.
    pw_thread_loop_signal(self->loop_, false);
}

void Client::coreDone(void* data, std::uint32_t id, int seq) {
    auto* self = static_cast<Client*>(data);
    // Other done events still wake the waiter, which goes back to sleep.
    if (id == PW_ID_CORE && seq == self->syncSeq_) self->synced_ = true;
    pw_thread_loop_signal(self->loop_, false);
}

}  // namespace selvio::pipewire
