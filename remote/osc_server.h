#pragma once
// The OSC side of the remote: a UDP socket of our own on the listening address (the loopback
// unless the settings name another), watched by the event loop, so a packet is handled the moment
// it arrives and the GUI thread never waits for one. liblo decodes and encodes the messages; the
// socket is ours because liblo 0.31's server binds every interface, where the player must listen
// on the loopback alone unless told otherwise.
//
// Subscribers: a sender of /selvio/subscribe is sent the whole state once and then every change,
// for kSubscriptionLifetime unless it subscribes again (a renewal, which costs no resend of the
// state). A full table refuses newcomers rather than push out a subscriber that renews; one whose
// port answers a state message with an ICMP error (its program has gone) is dropped at once: the
// socket asks for those errors (IP_RECVERR), which name the datagram's destination. While nothing
// plays no state message goes out, so a newcomer that finds the table full first has an empty
// bundle sent to every subscriber (at most once a second): a place held by a port that closed is
// freed by the error it meets, and the newcomer (or its next try) takes it. Subscribers
// are also sent each playing slot's time (/selvio/time iiff) as the wall tells it.
//
// A bundle for later (a time tag ahead of now, see osc_decoding.h) is handed on with its time on
// the steady clock: the tag is wall-clock time, turned into steady-clock time by the offset
// between the two clocks (CLOCK_REALTIME and CLOCK_MONOTONIC). The offset is read with every
// packet but taken only when it has moved by more than kClockOffsetSlackNs (the wall clock was
// set, or has been slewed that far): two readings differ by a few ns each time, which would put
// bundles with the same tag a few ns apart and run their commands out of the order they came.

#include "base/file_descriptor.h"
#include "remote/address_filter.h"
#include "remote/rate_limited_report.h"
#include "remote/remote_command.h"

#include <QObject>

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class QSocketNotifier;

namespace selvio::remote {

struct RemoteSettings;

class OscServer : public QObject {
    Q_OBJECT
public:
    using Run = std::function<void(const Command&)>;
    // A command of a bundle for later and its time on the steady clock, in ns.
    using RunLater = std::function<void(const Command&, std::int64_t dueNs)>;
    // The play state of every button, for a new subscriber.
    using StateOf = std::function<bool(int button)>;
    // The time subscriptions are measured by: the steady clock, or a test's.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Null when OSC is off (port 0), or the address is not one or its port is taken; the last two
    // say so in one line on standard error and the player runs on without OSC.
    static std::unique_ptr<OscServer> open(const RemoteSettings& settings, Run run, StateOf stateOf,
                                           QObject* parent = nullptr);
    ~OscServer() override;

    // The port listened on (useful when the settings asked for any).
    int port() const;
    // Where the commands of bundles for later go; without it they are dropped and counted.
    void setRunLater(RunLater runLater) { runLater_ = std::move(runLater); }
    // Sends /selvio/state button playing to every subscriber.
    void sendState(int button, bool playing);
    // Sends /selvio/time slot button heard left to every subscriber.
    void sendTime(int slot, int button, double heardSeconds, double leftSeconds);

    // Subscribers now listed (those whose subscription has run out are not counted).
    std::size_t subscriberCount();
    void setClock(Clock clock) { clock_ = std::move(clock); }

    static constexpr std::size_t kMaxSubscribers = 8;
    static constexpr std::chrono::seconds kSubscriptionLifetime{60};
    // New subscribers taken in one second at most, each sent the whole state: a stream of
    // subscriptions from ports that close at once must not become a stream of state bursts.
    static constexpr int kNewSubscribersPerSecond = static_cast<int>(kMaxSubscribers);
    // How often a full table looks for subscribers whose ports have closed, at most.
    static constexpr std::chrono::seconds kProbeInterval{1};
    // How far the wall clock may drift from the steady clock before bundles are timed anew.
    static constexpr std::int64_t kClockOffsetSlackNs = 50'000;

private:
    OscServer(int socket, AddressFilter allowed, bool strict, Run run, StateOf stateOf,
              QObject* parent);
    void readPending();
    void handle(const std::uint8_t* data, std::size_t size, const sockaddr_storage& sender,
                socklen_t senderLength);
    void subscribe(const sockaddr_storage& sender, socklen_t senderLength);
    void send(std::span<const std::uint8_t> bytes, const sockaddr_storage& to, socklen_t toLength);
    // Reads the socket's queued ICMP errors and drops the subscribers they name.
    void readErrors();
    void dropExpired();
    // Sends every subscriber a message that asks nothing, so that closed ports say so.
    void probeSubscribers(std::chrono::steady_clock::time_point now);

    struct Subscriber {
        sockaddr_storage address{};
        socklen_t length = 0;
        std::chrono::steady_clock::time_point expires;
    };

    FileDescriptor socket_;
    AddressFilter allowed_;
    bool strict_ = false;  // listening beyond the loopback: only allowed senders are taken
    Run run_;
    RunLater runLater_;
    StateOf stateOf_;
    std::unique_ptr<QSocketNotifier> notifier_;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
    std::vector<Subscriber> subscribers_;
    std::optional<std::int64_t> clockOffsetNs_;  // steady clock minus wall clock, as taken
    std::chrono::steady_clock::time_point admissionSecond_;
    std::optional<std::chrono::steady_clock::time_point> lastProbe_;
    int admittedThisSecond_ = 0;
    RateLimitedReport dropped_{"OSC input"};
    RateLimitedReport refusedBundles_{"OSC bundle", "refused"};
    RateLimitedReport unsent_{"OSC state message", "not sent"};
    RateLimitedReport refused_{"OSC subscription"};
    RateLimitedReport gone_{"OSC subscriber", "dropped"};
};

}  // namespace selvio::remote
