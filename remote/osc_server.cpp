#include "remote/osc_server.h"

#include "remote/osc_decoding.h"
#include "remote/remote_settings.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace selvio::remote {

namespace {

// Packets read per wake-up at most: a flood then still leaves the event loop room to paint and
// to take the operator's presses between batches.
constexpr int kPacketsPerWakeUp = 64;

void reportOnce(const char* text, const QString& detail) {
    std::fprintf(stderr, "selvioplayer: %s %s; the player runs on without OSC.\n", text,
                 detail.toLocal8Bit().constData());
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

bool sameAddress(const sockaddr_storage& a, socklen_t aLength, const sockaddr_storage& b,
                 socklen_t bLength) {
    return aLength == bLength && std::memcmp(&a, &b, aLength) == 0;
}

}  // namespace

std::unique_ptr<OscServer> OscServer::open(const RemoteSettings& settings, Run run, StateOf stateOf,
                                           QObject* parent) {
    if (settings.oscPort == 0) return nullptr;
    const auto listenAddress = parseIpAddress(settings.oscListen);
    QStringList rejected;
    AddressFilter allowed = AddressFilter::fromList(settings.oscAllow, &rejected);
    if (!rejected.isEmpty()) {
        std::fprintf(stderr, "selvioplayer: OSC: not an address or subnet, left out: %s\n",
                     rejected.join(QStringLiteral(", ")).toLocal8Bit().constData());
    }
    const int fd = openSocket(settings.oscListen, settings.oscPort);
    if (fd < 0) return nullptr;
    const bool strict = !listenAddress || !isLoopback(*listenAddress);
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
            dropped_.dropped(std::strerror(errno));  // e.g. an ICMP error of an earlier send
            continue;
        }
        handle(buffer.data(), static_cast<std::size_t>(received), sender, senderLength);
    }
}

void OscServer::handle(const std::uint8_t* data, std::size_t size, const sockaddr_storage& sender,
                       socklen_t senderLength) {
    const auto from = ipOf(reinterpret_cast<const sockaddr*>(&sender));
    const bool taken = from && (allowed_.empty() ? !strict_ : allowed_.allows(*from));
    if (!taken) return dropped_.dropped("sender not allowed");
    // A datagram longer than the buffer was cut by recvfrom; MSG_TRUNC gave its whole length.
    const OscDecoded decoded = decodeOscPacket({data, size}, oscTimeNow());
    for (int i = 0; i < decoded.ignored; ++i) dropped_.dropped(decoded.problem);
    for (const Command& command : decoded.commands) {
        if (command.action == Action::Subscribe)
            subscribe(sender, senderLength);
        else
            run_(command);
    }
}

void OscServer::subscribe(const sockaddr_storage& sender, socklen_t senderLength) {
    // A subscriber that subscribes again counts as the newest, and is not listed twice.
    std::erase_if(subscribers_, [&](const Subscriber& s) {
        return sameAddress(s.address, s.length, sender, senderLength);
    });
    if (subscribers_.size() == kMaxSubscribers) subscribers_.pop_front();
    subscribers_.push_back({sender, senderLength});
    for (int button = 0; button < kButtons; ++button)
        send(encodeOscState(button, stateOf_(button)), sender, senderLength);
}

void OscServer::sendState(int button, bool playing) {
    if (subscribers_.empty()) return;
    const std::vector<std::uint8_t> bytes = encodeOscState(button, playing);
    for (const Subscriber& subscriber : subscribers_)
        send(bytes, subscriber.address, subscriber.length);
}

void OscServer::send(const std::vector<std::uint8_t>& bytes, const sockaddr_storage& to,
                     socklen_t toLength) {
    if (bytes.empty()) return unsent_.dropped("not encoded");
    const ssize_t sent = ::sendto(socket_.get(), bytes.data(), bytes.size(), MSG_DONTWAIT,
                                  reinterpret_cast<const sockaddr*>(&to), toLength);
    if (sent != static_cast<ssize_t>(bytes.size())) unsent_.dropped(std::strerror(errno));
}

}  // namespace selvio::remote
