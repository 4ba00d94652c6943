#include "remote/osc_server.h"

#include "base/error_line.h"
#include "base/steady_clock.h"
#include "remote/osc_decoding.h"
#include "remote/remote_settings.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace selvio::remote {

namespace {

// Packets read per wake-up at most: a flood then still leaves the event loop room to paint and
// to take the operator's presses between batches.
constexpr int kPacketsPerWakeUp = 64;

void reportOnce(const char* text, const QString& detail) {
    errorLine("%s %s; the player runs on without OSC.", text, detail.toLocal8Bit().constData());
    std::fflush(stderr);
}

// A bound, non-blocking UDP socket on address:port, or -1 (said why on standard error).
int openSocket(const QString& listen, int port) {
    const QByteArray text = listen.toLatin1();
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_INET;
    if (auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        inet_pton(AF_INET, text.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof(sockaddr_in);
    } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
               inet_pton(AF_INET6, text.constData(), &v6->sin6_addr) == 1) {
        family = AF_INET6;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof(sockaddr_in6);
    } else {
        reportOnce("OSC: the listening address is not an IP address:", listen);
        return -1;
    }
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reportOnce("OSC: no UDP socket:", QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    // The ICMP errors that state messages meet (a subscriber's port closed) are queued with the
    // datagram's destination, so that a gone subscriber can be told from a live one. Without
    // them a closed subscriber is merely kept until its subscription runs out.
    const int on = 1;
    if (::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0 ||
        (family == AF_INET6 && ::setsockopt(fd, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on) != 0)) {
        errorLine(
            "OSC: the socket will not report closed subscribers (%s); they are kept until their "
            "subscription runs out.",
            std::strerror(errno));
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        const int error = errno;
        ::close(fd);
        reportOnce("OSC: cannot listen on", QStringLiteral("%1 port %2 (%3)")
                                                .arg(listen)
                                                .arg(port)
                                                .arg(QString::fromLocal8Bit(std::strerror(error))));
        return -1;
    }
    return fd;
}

// The same IP and port; the rest of a socket address (IPv6 flow label, scope) is left aside, as
// the kernel fills it differently for a received datagram and for a queued error.
bool sameEndpoint(const sockaddr_storage& a, const sockaddr_storage& b) {
    if (a.ss_family != b.ss_family) return false;
    if (a.ss_family == AF_INET) {
        const auto* x = reinterpret_cast<const sockaddr_in*>(&a);
        const auto* y = reinterpret_cast<const sockaddr_in*>(&b);
        return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto* x = reinterpret_cast<const sockaddr_in6*>(&a);
        const auto* y = reinterpret_cast<const sockaddr_in6*>(&b);
        return x->sin6_port == y->sin6_port &&
               std::memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0;
    }
    return false;
}

// An error that a send or a receive may report for an earlier datagram: the kernel keeps the
// last ICMP error for the socket and hands it to whichever call comes next.
bool isEarlierDatagramsError(int error) {
    return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH ||
           error == EHOSTDOWN;
}

}  // namespace

std::unique_ptr<OscServer> OscServer::open(const RemoteSettings& settings, Run run, StateOf stateOf,
                                           QObject* parent) {
    if (settings.oscPort == 0) return nullptr;
    const auto listenAddress = parseIpAddress(settings.oscListen);
    QStringList rejected;
    AddressFilter allowed = AddressFilter::fromList(settings.oscAllow, &rejected);
    for (const QString& entry : rejected) {
        errorLine("OSC: OscAllow entry \"%s\" left out: %s.", entry.toLocal8Bit().constData(),
                  AddressFilter::problemOf(entry));
    }
    // Read by the parser OscAllow's entries go through, which refuses what inet_pton alone would
    // take in part (a NUL inside the text).
    if (!listenAddress) {
        reportOnce("OSC: the listening address is not an IP address:", settings.oscListen);
        return nullptr;
    }
    const int fd = openSocket(settings.oscListen, settings.oscPort);
    if (fd < 0) return nullptr;
    const bool strict = !isLoopback(*listenAddress);
    if (strict && allowed.empty()) {
        errorLine(
            "OSC: listening on %s with an empty OscAllow: nothing will be accepted until OscAllow "
            "lists the controllers' addresses.",
            settings.oscListen.toLocal8Bit().constData());
    }
    return std::unique_ptr<OscServer>(
        new OscServer(fd, std::move(allowed), strict, std::move(run), std::move(stateOf), parent));
}

OscServer::OscServer(int socket, AddressFilter allowed, bool strict, Run run, StateOf stateOf,
                     QObject* parent)
    : QObject(parent),
      socket_(socket),
      allowed_(std::move(allowed)),
      strict_(strict),
      run_(std::move(run)),
      stateOf_(std::move(stateOf)),
      notifier_(std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read)) {
    connect(notifier_.get(), &QSocketNotifier::activated, this, &OscServer::readPending);
}

OscServer::~OscServer() = default;

int OscServer::port() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
}

void OscServer::readPending() {
    // Queued errors wake the notifier too, and would keep waking it until read.
    readErrors();
    // One byte more than the largest packet taken, so that a longer one shows as too long.
    std::array<std::uint8_t, kMaxOscPacket + 1> buffer{};
    for (int i = 0; i < kPacketsPerWakeUp; ++i) {
        sockaddr_storage sender{};
        socklen_t senderLength = sizeof sender;
        const ssize_t received = ::recvfrom(socket_.get(), buffer.data(), buffer.size(), MSG_TRUNC,
                                            reinterpret_cast<sockaddr*>(&sender), &senderLength);
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            if (errno == EINTR) continue;
            // A state message met an ICMP error; the error queue says whose.
            if (isEarlierDatagramsError(errno)) {
                readErrors();
                continue;
            }
            dropped_.dropped(std::strerror(errno));
            continue;
        }
        handle(buffer.data(), static_cast<std::size_t>(received), sender, senderLength);
    }
}

void OscServer::handle(const std::uint8_t* data, std::size_t size, const sockaddr_storage& sender,
                       socklen_t senderLength) {
    const auto from = ipOf(reinterpret_cast<const sockaddr*>(&sender));
    // With no allow-list only the loopback is taken, and only while listening on it: nothing
    // from elsewhere is run or answered (a subscription answered would send 19 messages to
    // whatever address the datagram claims to come from).
    const bool taken =
        from && (allowed_.empty() ? !strict_ && isLoopback(*from) : allowed_.allows(*from));
    if (!taken) return dropped_.dropped("sender not allowed");
    // The two clocks read together: their offset turns time tags into steady-clock time.
    timespec wall{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    const std::int64_t steadyNow = steadyNowNs();
    const std::int64_t wallNow = std::int64_t{wall.tv_sec} * 1'000'000'000 + wall.tv_nsec;
    const std::int64_t offset = steadyNow - wallNow;
    if (!clockOffsetNs_ || std::abs(offset - *clockOffsetNs_) > kClockOffsetSlackNs)
        clockOffsetNs_ = offset;
    // A datagram longer than the buffer was cut by recvfrom; MSG_TRUNC gave its whole length.
    const OscDecoded decoded = decodeOscPacket({data, size}, oscTimeOfUnixNs(wallNow));
    for (int i = 0; i < decoded.ignored; ++i) dropped_.dropped(decoded.problem);
    for (int i = 0; i < decoded.refused; ++i) refusedBundles_.dropped(decoded.refusal);
    for (const Command& command : decoded.commands) {
        if (command.action == Action::Subscribe)
            subscribe(sender, senderLength);
        else
            run_(command);
    }
    for (const ScheduledCommand& later : decoded.scheduled) {
        // A subscription sends rather than plays: it is taken at once, whatever its bundle's time.
        if (later.command.action == Action::Subscribe)
            subscribe(sender, senderLength);
        else if (runLater_)
            runLater_(later.command, wallNow + later.afterNs + *clockOffsetNs_);
        else
            dropped_.dropped("bundle for later, and nothing here to hold it");
    }
}

void OscServer::subscribe(const sockaddr_storage& sender, socklen_t senderLength) {
    dropExpired();
    const auto now = clock_();
    const auto known = std::find_if(
        subscribers_.begin(), subscribers_.end(),
        [&](const Subscriber& subscriber) { return sameEndpoint(subscriber.address, sender); });
    // A renewal: it has had the whole state and every change since, so nothing is resent.
    if (known != subscribers_.end()) {
        known->expires = now + kSubscriptionLifetime;
        return;
    }
    // A full table keeps the subscribers it has: one that renews is never pushed out by others.
    // Those whose ports have closed since anything was last sent to them are found first.
    if (subscribers_.size() >= kMaxSubscribers) probeSubscribers(now);
    if (subscribers_.size() >= kMaxSubscribers) {
        static const std::string full =
            std::to_string(kMaxSubscribers) + " subscribers already, each kept " +
            std::to_string(kSubscriptionLifetime.count()) + " s after its last renewal";
        return refused_.dropped(full.c_str());
    }
    if (now - admissionSecond_ >= std::chrono::seconds(1)) {
        admissionSecond_ = now;
        admittedThisSecond_ = 0;
    }
    if (admittedThisSecond_ >= kNewSubscribersPerSecond)
        return refused_.dropped("too many new subscribers in one second");
    ++admittedThisSecond_;
    subscribers_.push_back({sender, senderLength, now + kSubscriptionLifetime});
    for (int button = 0; button < kButtons; ++button)
        send(encodeOscState(button, stateOf_(button)), sender, senderLength);
    readErrors();
}

void OscServer::probeSubscribers(std::chrono::steady_clock::time_point now) {
    if (lastProbe_ && now - *lastProbe_ < kProbeInterval) return;
    lastProbe_ = now;
    // An empty bundle, "immediately": valid OSC that asks nothing of a live controller. A closed
    // port answers it with port unreachable, which readErrors turns into a free place: on the
    // loopback by the time sendto returns, from elsewhere as soon as the error comes back.
    static constexpr std::array<std::uint8_t, 16> kEmptyBundle{
        '#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (const Subscriber& subscriber : subscribers_)
        send(kEmptyBundle, subscriber.address, subscriber.length);
    readErrors();
}

void OscServer::dropExpired() {
    const auto now = clock_();
    std::erase_if(subscribers_,
                  [&](const Subscriber& subscriber) { return subscriber.expires <= now; });
}

std::size_t OscServer::subscriberCount() {
    readErrors();
    dropExpired();
    return subscribers_.size();
}

void OscServer::sendState(int button, bool playing) {
    dropExpired();
    if (subscribers_.empty()) return;
    const std::vector<std::uint8_t> bytes = encodeOscState(button, playing);
    for (const Subscriber& subscriber : subscribers_)
        send(bytes, subscriber.address, subscriber.length);
    readErrors();
}

void OscServer::sendTime(int slot, int button, double heardSeconds, double leftSeconds) {
    dropExpired();
    if (subscribers_.empty()) return;
    const auto bytes = encodeOscTime(slot, button, static_cast<float>(heardSeconds),
                                     static_cast<float>(leftSeconds));
    for (const Subscriber& subscriber : subscribers_)
        send(bytes, subscriber.address, subscriber.length);
    readErrors();
}

void OscServer::readErrors() {
    // A bounded batch, as for packets: errors left over wake the notifier again.
    for (int i = 0; i < kPacketsPerWakeUp; ++i) {
        sockaddr_storage destination{};
        std::array<std::uint8_t, 16> payload{};  // the datagram that met the error, unused
        iovec vector{payload.data(), payload.size()};
        alignas(cmsghdr) std::array<std::uint8_t, 256> control{};
        msghdr message{};
        message.msg_name = &destination;
        message.msg_namelen = sizeof destination;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        if (::recvmsg(socket_.get(), &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) unsent_.dropped(std::strerror(errno));
            return;
        }
        // A report cut short by the buffer is not read: its last control message may be a part.
        if ((message.msg_flags & MSG_CTRUNC) != 0) {
            unsent_.dropped("an error report was cut short");
            continue;
        }
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
             header = CMSG_NXTHDR(&message, header)) {
            const bool error =
                (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_RECVERR) ||
                (header->cmsg_level == IPPROTO_IPV6 && header->cmsg_type == IPV6_RECVERR);
            if (!error) continue;
            // Only what the kernel wrote is read: a control message too short to hold the
            // error is skipped rather than read beyond its end.
            if (header->cmsg_len < CMSG_LEN(sizeof(sock_extended_err))) {
                unsent_.dropped("an error report was too short");
                continue;
            }
            sock_extended_err extended{};
            std::memcpy(&extended, CMSG_DATA(header), sizeof extended);
            const bool fromIcmp =
                extended.ee_origin == SO_EE_ORIGIN_ICMP || extended.ee_origin == SO_EE_ORIGIN_ICMP6;
            // Port unreachable: nothing listens there any more. Other errors (no route, a
            // host down) may pass; they are reported, the subscriber kept until it runs out.
            if (!fromIcmp || extended.ee_errno != ECONNREFUSED) {
                unsent_.dropped(std::strerror(static_cast<int>(extended.ee_errno)));
                continue;
            }
            const auto before = subscribers_.size();
            std::erase_if(subscribers_, [&](const Subscriber& subscriber) {
                return sameEndpoint(subscriber.address, destination);
            });
            if (subscribers_.size() != before) gone_.dropped("its port is closed");
        }
    }
}

void OscServer::send(std::span<const std::uint8_t> bytes, const sockaddr_storage& to,
                     socklen_t toLength) {
    if (bytes.empty()) return unsent_.dropped("not encoded");
    auto sendOnce = [&] {
        return ::sendto(socket_.get(), bytes.data(), bytes.size(), MSG_DONTWAIT,
                        reinterpret_cast<const sockaddr*>(&to), toLength);
    };
    ssize_t sent = sendOnce();
    // The error of an earlier datagram, maybe to another subscriber, stopped this one; reporting
    // it cleared it, so the message goes out on a second try.
    if (sent < 0 && (isEarlierDatagramsError(errno) || errno == EINTR)) sent = sendOnce();
    if (sent != static_cast<ssize_t>(bytes.size())) unsent_.dropped(std::strerror(errno));
}

}  // namespace selvio::remote
