#include "remote/address_filter.h"

#include "base/plain_number.h"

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

// The address in the 16-byte form (IPv4 mapped into IPv6), and whether the text was IPv4. The
// text is taken whole: space around it is refused (inet_pton takes none), and so is a NUL inside
// it, where inet_pton would stop and take "127.0.0.1\0junk" for 127.0.0.1.
std::optional<std::pair<IpAddress, bool>> parseWithFamily(const QString& text) {
    const QByteArray latin = text.toLatin1();
    if (latin.contains('\0')) return std::nullopt;
    in_addr v4{};
    if (inet_pton(AF_INET, latin.constData(), &v4) == 1) return std::pair{mapped(v4), true};
    in6_addr v6{};
    if (inet_pton(AF_INET6, latin.constData(), &v6) == 1) return std::pair{fromV6(v6), false};
    return std::nullopt;
}

}  // namespace

std::optional<IpAddress> parseIpAddress(const QString& text) {
    if (const auto parsed = parseWithFamily(text.trimmed())) return parsed->first;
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

namespace {

constexpr int kMappedPrefixBits = kIpv6Bits - kIpv4Bits;  // ::ffff:0:0/96, the IPv4 space

// A prefix length as written after the slash: decimal digits only, no sign, no space and no
// leading zero ("08" might be meant as octal by some other tool, "-0" read as 0 would be a /0
// that nobody wrote), at most familyBits.
constexpr plain::WholeForm kPrefixLength{.mostDigits = 3, .leadingZero = false};
std::optional<int> parsePrefix(const QString& text, int familyBits) {
    const auto bits = plain::readWhole(text.toStdString(), kPrefixLength);
    if (!bits || *bits > familyBits) return std::nullopt;
    return static_cast<int>(*bits);
}

struct ParsedEntry {
    IpAddress network{};
    int prefixBits = kIpv6Bits;  // in the 16-byte form
    const char* problem = nullptr;
};

// One OscAllow entry, its surrounding space already trimmed.
ParsedEntry parseEntry(const QString& entry) {
    ParsedEntry parsed;
    const qsizetype slash = entry.indexOf(QLatin1Char('/'));
    const QString addressText = slash < 0 ? entry : entry.left(slash);
    // Taken whole, so "10.0.0.1 /8" and the like are refused.
    const auto address = parseWithFamily(addressText);
    if (!address) {
        parsed.problem = "not an IP address";
        return parsed;
    }
    parsed.network = address->first;
    const bool ipv4 = address->second;
    if (slash < 0) {
        parsed.prefixBits = kIpv6Bits;
        return parsed;
    }
    const auto bits = parsePrefix(entry.mid(slash + 1), ipv4 ? kIpv4Bits : kIpv6Bits);
    if (!bits) {
        parsed.problem = ipv4 ? "the prefix is not a whole number from 0 to 32"
                              : "the prefix is not a whole number from 0 to 128";
        return parsed;
    }
    parsed.prefixBits = *bits + (ipv4 ? kMappedPrefixBits : 0);
    // An IPv6 prefix shorter than 96 bits that holds ::ffff:0:0/96 takes in every IPv4 sender:
    // "::ffff:127.0.0.2/30" is such a prefix, whatever its IPv4 part says, and so is "::/8".
    // Reading the first as 127.0.0.0/30 would be a guess at what was meant, in the one setting
    // that decides who may press the buttons; it is refused, and the IPv4 form says it plainly.
    // A /0 written out means every sender, as "0.0.0.0/0" means every IPv4 one.
    static const IpAddress mappedZero = mapped(in_addr{});
    if (!ipv4 && *bits > 0 && *bits < kMappedPrefixBits &&
        samePrefix(parsed.network, mappedZero, *bits))
        parsed.problem =
            "an IPv6 prefix under 96 bits here spans every IPv4 address; write the IPv4 subnet";
    return parsed;
}

}  // namespace

const char* AddressFilter::problemOf(const QString& entry) {
    return parseEntry(entry.trimmed()).problem;
}

AddressFilter AddressFilter::fromList(const QStringList& entries, QStringList* rejected) {
    AddressFilter filter;
    for (const QString& entry : entries) {
        const QString trimmed = entry.trimmed();
        if (trimmed.isEmpty()) continue;
        const ParsedEntry parsed = parseEntry(trimmed);
        if (parsed.problem != nullptr) {
            if (rejected != nullptr) rejected->append(trimmed);
            continue;
        }
        filter.rules_.push_back({parsed.network, parsed.prefixBits});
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
