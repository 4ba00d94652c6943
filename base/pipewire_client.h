#pragma once
// What every PipeWire client of the program does alike, written once: PipeWire's set-up, a loop
// thread running a context connected to the server, round trips to it, and the core's and the
// registry's calls, which are C macros with C casts in them.
//
// Threads: a Client is made, connected, stopped and destroyed on one thread; PipeWire calls back
// on the client's loop thread, under the loop's lock, which every other thread holds while it
// touches the client's objects.

#include <pipewire/pipewire.h>

#include <atomic>
#include <cstdint>
#include <optional>

namespace selvio::pipewire {

class Client {
public:
    Client() = default;
    // Stops the loop thread, then lets go of the connection: the owner destroys the objects it
    // made on the core before (see stop()).
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Starts a loop thread of that name with PipeWire's real-time client settings (PipeWire's
    // own module then makes the data thread real-time, as root or within RLIMIT_RTPRIO directly,
    // else through RealtimeKit) and connects to the server. False, at once, where no PipeWire
    // server listens.
    bool connect(const char* threadName);
    // Ends the loop thread: nothing calls back from here on, and the owner may destroy what it
    // made on the core without the lock.
    void stop();

    pw_thread_loop* loop() const { return loop_; }
    pw_core* core() const { return core_; }
    // Any thread: true once the connection to the server broke (the server went away).
    bool lost() const { return lost_.load(); }

    // Loop's lock held: the time timeoutNs from now, for waiting on the loop.
    std::optional<timespec> deadlineIn(std::int64_t timeoutNs) const;
    // Loop's lock held: waits until the server has answered everything asked of it before; false
    // when it did not by deadline, or the connection broke.
    bool roundTrip(timespec deadline);

private:
    static void coreError(void* data, std::uint32_t id, int seq, int res, const char* message);
    static void coreDone(void* data, std::uint32_t id, int seq);

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    spa_hook coreListener_{};
    std::atomic<bool> lost_{false};
    int syncSeq_ = -1;     // under the loop's lock: the round trip waited for
    bool synced_ = false;  // under the loop's lock
};

// The registry of the client's core: every global object, announced as it comes and goes.
pw_registry* registryOf(pw_core* core);
void listenToRegistry(pw_registry* registry, spa_hook* hook, const pw_registry_events* events,
                      void* userdata);
void destroyRegistry(pw_registry* registry);
// Asks the server for a link between two ports, as the properties name them.
pw_proxy* createLink(pw_core* core, const spa_dict* props);

}  // namespace selvio::pipewire
