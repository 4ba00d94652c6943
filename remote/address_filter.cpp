#include "remote/address_filter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace selvio::remote {

namespace {

constexpr int kIpv4MappedOffset = 12;
constexpr int kIpv4Bits = 32;
constexpr int kIpv6Bits = 128;

IpAddress mapped(const in_addr& v4) {
    IpAddress address{};
    address[10] = 0xFF;
    address[11] = 0xFF;
    std::memcpy(address.data() + kIpv4MappedOffset, &v4, 4);
    return address;
}

IpAddress fromV6(const in6_addr& v6) {
    IpAddress address{};
    std::memcpy(address.data(), &v6, 16);
    return address;
}

bool samePrefix(const IpAddress& a, const IpAddress& b, int bits) {
    int i = 0;
    for (; bits >= 8; bits -= 8, ++i) {
        if (a[static_cast<std::size_t>(i)] != b[static_cast<std::size_t>(i)]) return false;
    }
    if (bits == 0) return true;
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - bits));
    return (a[static_cast<std::size_t>(i)] & mask) == (b[static_cast<std::size_t>(i)] & mask);
}

// The address and its prefix length in the 16-byte form; whether the text was IPv4.
std::optional<std::pair<IpAddress, bool>> parseWithFamily(const QString& text) {
    const QByteArray latin = text.trimmed().toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, latin.constData(), &v4) == 1) return std::pair{mapped(v4), true};
    in6_addr v6{};
    if (inet_pton(AF_INET6, latin.constData(), &v6) == 1) return std::pair{fromV6(v6), false};
    return std::nullopt;
}

}  // namespace

std::optional<IpAddress> parseIpAddress(const QString& text) {
    if (const auto parsed = parseWithFamily(text)) return parsed->first;
    return std::nullopt;
}

std::optional<IpAddress> ipOf(const sockaddr* address) {
    if (address == nullptr) return std::nullopt;
    if (address->sa_family == AF_INET) {
        sockaddr_in v4{};
        std::memcpy(&v4, address, sizeof v4);
        return mapped(v4.sin_addr);
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 v6{};
        std::memcpy(&v6, address, sizeof v6);
        return fromV6(v6.sin6_addr);
    }
    return std::nullopt;
}

bool isLoopback(const IpAddress& address) {
    static const IpAddress v4Loopback = *parseIpAddress(QStringLiteral("127.0.0.0"));
    static const IpAddress v6Loopback = *parseIpAddress(QStringLiteral("::1"));
    return samePrefix(address, v4Loopback, kIpv6Bits - kIpv4Bits + 8) || address == v6Loopback;
}

AddressFilter AddressFilter::fromList(const QStringList& entries, QStringList* rejected) {
    AddressFilter filter;
    for (const QString& entry : entries) {
        const QString trimmed = entry.trimmed();
        if (trimmed.isEmpty()) continue;
        const qsizetype slash = trimmed.indexOf(QLatin1Char('/'));
        const auto parsed = parseWithFamily(slash < 0 ? trimmed : trimmed.left(slash));
        bool ok = parsed.has_value();
        int bits = kIpv6Bits;
        if (ok && slash >= 0) {
            const int written = trimmed.mid(slash + 1).toInt(&ok);
            const int familyBits = parsed->second ? kIpv4Bits : kIpv6Bits;
            ok = ok && written >= 0 && written <= familyBits;
            bits = written + (parsed->second ? kIpv6Bits - kIpv4Bits : 0);
        }
        if (!ok) {
            if (rejected != nullptr) rejected->append(trimmed);
            continue;
        }
        filter.rules_.push_back({parsed->first, bits});
    }
    return filter;
}

bool AddressFilter::allows(const IpAddress& address) const {
    for (const Rule& rule : rules_) {
        if (samePrefix(address, rule.network, rule.prefixBits)) return true;
    }
    return false;
}

}  // namespace selvio::remote
