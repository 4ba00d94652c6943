#pragma once
// The OSC side of the remote: a UDP socket of our own on the listening address (the loopback
// unless the settings name another), watched by the event loop, so a packet is handled the moment
// it arrives and the GUI thread never waits for one. liblo decodes and encodes the messages; the
// socket is ours because liblo 0.31's server binds every interface, where the player must listen
// on the loopback alone unless told otherwise.

#include "base/file_descriptor.h"
#include "remote/address_filter.h"
#include "remote/rate_limited_report.h"
#include "remote/remote_command.h"

#include <QObject>

#include <sys/socket.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace selvio::remote {

struct RemoteSettings;

class OscServer : public QObject {
    Q_OBJECT
public:
    using Run = std::function<void(const Command&)>;
    // The play state of every button, for a new subscriber.
    using StateOf = std::function<bool(int button)>;

    // Null when OSC is off (port 0), or the address is not one or its port is taken; the last two
    // say so in one line on standard error and the player runs on without OSC.
    static std::unique_ptr<OscServer> open(const RemoteSettings& settings, Run run, StateOf stateOf,
                                           QObject* parent = nullptr);
    ~OscServer() override;

    // The port listened on (useful when the settings asked for any).
    int port() const;
    // Sends /selvio/state button playing to every subscriber.
    void sendState(int button, bool playing);

    static constexpr std::size_t kMaxSubscribers = 8;

private:
    OscServer(int socket, AddressFilter allowed, bool strict, Run run, StateOf stateOf,
              QObject* parent);
    void readPending();
    void handle(const std::uint8_t* data, std::size_t size, const sockaddr_storage& sender,
                socklen_t senderLength);
    void subscribe(const sockaddr_storage& sender, socklen_t senderLength);
    void send(const std::vector<std::uint8_t>& bytes, const sockaddr_storage& to,
              socklen_t toLength);

    struct Subscriber {
        sockaddr_storage address{};
        socklen_t length = 0;
    };

    FileDescriptor socket_;
    AddressFilter allowed_;
    bool strict_ = false;  // listening beyond the loopback: only allowed senders are taken
    Run run_;
    StateOf stateOf_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::deque<Subscriber> subscribers_;
    RateLimitedReport dropped_{"OSC input"};
    RateLimitedReport unsent_{"OSC state message"};
};

}  // namespace selvio::remote
