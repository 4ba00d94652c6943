#pragma once
// Which senders' OSC packets are taken: addresses and subnets ("192.168.10.0/24", "10.0.0.7",
// "fd00::/8"), written without a host name so that no lookup ever waits on the network. It goes
// by the source address alone, which a UDP sender can forge: it keeps out the wrong machines of
// a studio network that is trusted, not an attacker on it.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct sockaddr;

namespace selvio::remote {

// An IPv4 or IPv6 address as 16 bytes (IPv4 mapped into IPv6), so that one rule covers both.
using IpAddress = std::array<std::uint8_t, 16>;

std::optional<IpAddress> parseIpAddress(const QString& text);
// A socket address's IP (AF_INET or AF_INET6); nothing for any other family.
std::optional<IpAddress> ipOf(const sockaddr* address);
bool isLoopback(const IpAddress& address);

class AddressFilter {
public:
    // Entries that are neither an address nor a subnet are left out; they are returned in
    // rejected so that they can be reported.
    static AddressFilter fromList(const QStringList& entries, QStringList* rejected = nullptr);
    // Why an entry is left out ("not an IP address", a prefix out of range...); null when it is
    // taken.
    static const char* problemOf(const QString& entry);

    bool empty() const { return rules_.empty(); }
    bool allows(const IpAddress& address) const;

private:
    struct Rule {
        IpAddress network{};
        int prefixBits = 128;
    };
    std::vector<Rule> rules_;
};

}  // namespace selvio::remote
