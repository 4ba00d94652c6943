// The OSC server's guards, over real UDP sockets on the loopback: subscriptions run out unless
// renewed, a full table refuses newcomers instead of pushing out a subscriber, a renewal is not
// answered with the whole state again, and a subscriber whose port has closed is dropped while
// the others get every change. Then the allow-list's entries as a table, and what a sender it
// does not name gets back (nothing); then bundles, which run all their commands or none, and
// bundles whose time tags are too far ahead or behind, refused with a line at most a second.
#include "base/file_descriptor.h"
#include "remote/address_filter.h"
#include "remote/osc_decoding.h"
#include "remote/osc_server.h"
#include "remote/remote_settings.h"
#include "support/osc_packets.h"
#include "support/udp_port.h"

#include <QProcess>
#include <QtTest>

#include <arpa/inet.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

using namespace selvio;
using namespace selvio::remote;
using selvio::test::bigEndian32;
using selvio::test::oscMessage;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(QList<selvio::remote::Command>)

namespace {

// A bundle as liblo makes it: the messages given, as (address, int argument or none), under a
// time tag seconds away from now (0: liblo's "immediately").
QByteArray libloBundle(const QList<QPair<const char*, int>>& messages, double secondsFromNow = 0) {
    lo_timetag tag{0, 1};
    if (secondsFromNow != 0) {
        lo_timetag_now(&tag);
        const double at = lo_timetag_diff(tag, {0, 0}) + secondsFromNow;
        tag.sec = static_cast<std::uint32_t>(at);
        tag.frac = static_cast<std::uint32_t>((at - std::floor(at)) * 4294967296.0);
    }
    lo_bundle bundle = lo_bundle_new(tag);
    for (const auto& [address, value] : messages) {
        lo_message message = lo_message_new();
        if (value >= 0) lo_message_add_int32(message, value);
        lo_bundle_add_message(bundle, address, message);
    }
    std::size_t size = 0;
    void* data = lo_bundle_serialise(bundle, nullptr, &size);
    QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
    std::free(data);
    lo_bundle_free_recursive(bundle);
    return bytes;
}

// The bundle with one more element after those it has, its size written first.
QByteArray withElement(const QByteArray& bundle, const QByteArray& element) {
    return bundle + bigEndian32(static_cast<std::uint32_t>(element.size())) + element;
}

QList<Command> decode(const QByteArray& packet) {
    const auto decoded = decodeOscPacket({reinterpret_cast<const std::uint8_t*>(packet.constData()),
                                          static_cast<std::size_t>(packet.size())},
                                         oscTimeNow());
    return QList<Command>(decoded.commands.begin(), decoded.commands.end());
}

// The socket address of an IPv4 or IPv6 address (as the text says) and port.
std::pair<sockaddr_storage, socklen_t> endpoint(const char* address, int port) {
    sockaddr_storage storage{};
    const auto portBytes = htons(static_cast<std::uint16_t>(port));
    if (std::strchr(address, ':') != nullptr) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = portBytes;
        inet_pton(AF_INET6, address, &v6->sin6_addr);
        return {storage, sizeof(sockaddr_in6)};
    }
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_port = portBytes;
    inet_pton(AF_INET, address, &v4->sin_addr);
    return {storage, sizeof(sockaddr_in)};
}

// A controller: a UDP socket of its own on the loopback that sends to the player and reads the
// state messages sent back.
class Client {
public:
    // Bound to address (IPv4 or IPv6), sending to the player on the loopback of its family.
    explicit Client(const char* address = "127.0.0.1")
        : ipv6_(std::strchr(address, ':') != nullptr),
          socket_(
              ::socket(ipv6_ ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        const auto [here, length] = endpoint(address, 0);
        bound_ = socket_.valid() &&
                 ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&here), length) == 0;
    }
    bool bound() const { return bound_; }

    bool send(int port, const QByteArray& bytes) const {
        const auto [to, length] = endpoint(ipv6_ ? "::1" : "127.0.0.1", port);
        return ::sendto(socket_.get(), bytes.constData(), static_cast<std::size_t>(bytes.size()), 0,
                        reinterpret_cast<const sockaddr*>(&to),
                        length) == static_cast<ssize_t>(bytes.size());
    }

    // The (button, playing) pairs of the state messages that have arrived since the last call.
    QList<QPair<int, int>> states() {
        QList<QPair<int, int>> read;
        std::array<char, 256> buffer{};
        for (;;) {
            const ssize_t got = ::recv(socket_.get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got < 0) break;
            // "/selvio/state\0\0\0" ",ii\0" then two big-endian int32.
            if (got != 28 || std::memcmp(buffer.data(), "/selvio/state", 13) != 0) continue;
            std::uint32_t button = 0, playing = 0;
            std::memcpy(&button, buffer.data() + 20, 4);
            std::memcpy(&playing, buffer.data() + 24, 4);
            read.append({static_cast<int>(ntohl(button)), static_cast<int>(ntohl(playing))});
        }
        return read;
    }

    // Waits until at least count state messages have come (5 s at most), then takes them all:
    // one sent on the loopback is usually there when sendto returns, but may wait for the
    // kernel's softirq thread on a busy machine.
    QList<QPair<int, int>> await(qsizetype count) {
        QList<QPair<int, int>> got = states();
        QElapsedTimer waited;
        waited.start();
        while (got.size() < count && waited.elapsed() < 5000) {
            QTest::qWait(5);
            got += states();
        }
        return got;
    }

    void close() { socket_.close(); }

private:
    bool ipv6_;
    FileDescriptor socket_;
    bool bound_ = false;
};

// Standard error written to a file for a while, to read the lines the server writes.
class CapturedStderr {
public:
    CapturedStderr() : saved_(::dup(STDERR_FILENO)) {
        std::fflush(stderr);
        if (file_.open() && saved_.valid()) ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~CapturedStderr() {
        std::fflush(stderr);
        if (saved_.valid()) ::dup2(saved_.get(), STDERR_FILENO);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    // What has been written so far.
    QString text() {
        std::fflush(stderr);
        QFile read(file_.fileName());
        if (!read.open(QIODevice::ReadOnly)) return {};
        return QString::fromLocal8Bit(read.readAll());
    }

private:
    QTemporaryFile file_;
    FileDescriptor saved_;
};

// A server on a free loopback port whose commands are counted, on a clock the test moves.
struct Harness {
    explicit Harness(const QString& listen = QStringLiteral("127.0.0.1"),
                     const QStringList& allow = {}) {
        RemoteSettings settings;
        settings.oscPort = selvio::test::freeUdpPort();
        settings.oscListen = listen;
        settings.oscAllow = allow;
        port = settings.oscPort;
        server = OscServer::open(
            settings, [this](const Command& command) { ran.append(command); },
            [](int button) { return button == 4; });
        if (!server) return;
        server->setClock([this] { return now; });
        server->setRunLater(
            [this](const Command& command, std::int64_t) { later.append(command); });
    }
    // Sends a press of button 18 from client and waits until the server has run it: whatever the
    // client sent before has been handled by then.
    bool handled(Client& client) {
        const qsizetype before = ran.size();
        if (!client.send(port, oscMessage("/selvio/press", "i", 18))) return false;
        QElapsedTimer waited;
        waited.start();
        while (ran.size() == before && waited.elapsed() < 5000) QTest::qWait(5);
        return ran.size() > before;
    }
    bool subscribe(Client& client) {
        return client.send(port, oscMessage("/selvio/subscribe")) && handled(client);
    }
    // Subscribes new clients until the table is full, each sent its first state of every button.
    bool fillTable(std::vector<std::unique_ptr<Client>>& listed) {
        for (std::size_t i = 0; i < OscServer::kMaxSubscribers; ++i) {
            listed.push_back(std::make_unique<Client>());
            if (!subscribe(*listed.back()) || listed.back()->await(kButtons).size() != kButtons)
                return false;
        }
        return true;
    }

    int port = 0;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    QList<Command> ran;
    QList<Command> later;  // what bundles for later held
    std::unique_ptr<OscServer> server;
};

}  // namespace

class OscGuardTest : public QObject {
    Q_OBJECT

private slots:
    void subscriptionRunsOutUnlessRenewed();
    void renewalSendsNoBurst();
    void fullTableRefusesNewcomer();
    void closedPortIsDropped_data();
    void closedPortIsDropped();
    void closedPortsMakeRoomForANewcomer_data();
    void closedPortsMakeRoomForANewcomer();

    void addressFilter_data();
    void addressFilter();
    void refusedEntriesAreNamed();
    void wildcardWithoutAllowListSaysSo();
    void unlistedSourceGetsNothingBack();

    void bundleRunsWholeOrNot_data();
    void bundleRunsWholeOrNot();
    void malformedBundleRunsNothing();
    void refusedTimeTagsAreSaidOnce();
};

void OscGuardTest::subscriptionRunsOutUnlessRenewed() {
    Harness harness;
    QVERIFY(harness.server != nullptr);
    Client client, renewing;
    QVERIFY(client.bound() && renewing.bound());
    QVERIFY(harness.subscribe(client));
    QVERIFY(harness.subscribe(renewing));
    const auto first = client.await(kButtons);
    QCOMPARE(first.size(), kButtons);
    QCOMPARE(first[4], (QPair<int, int>{4, 1}));
    QCOMPARE(renewing.await(kButtons).size(), kButtons);

    harness.now += 50s;
    QVERIFY(harness.subscribe(renewing));
    harness.now += 9s;  // 59 s after the first subscription: both still listed
    harness.server->sendState(2, true);
    QCOMPARE(client.await(1), (QList<QPair<int, int>>{{2, 1}}));
    QCOMPARE(renewing.await(1), (QList<QPair<int, int>>{{2, 1}}));

    harness.now += 2s;  // 61 s: the first has run out, the renewed one has 49 s left
    QCOMPARE(harness.server->subscriberCount(), std::size_t{1});
    harness.server->sendState(2, false);
    QCOMPARE(renewing.await(1), (QList<QPair<int, int>>{{2, 0}}));
    // Sent to, the first would have had it before the renewed one, which subscribed after it.
    QVERIFY(client.states().isEmpty());

    harness.now += 50s;
    QCOMPARE(harness.server->subscriberCount(), std::size_t{0});
    // One that comes back after running out is new again and gets the whole state.
    QVERIFY(harness.subscribe(client));
    QCOMPARE(client.await(kButtons).size(), kButtons);
}

void OscGuardTest::renewalSendsNoBurst() {
    Harness harness;
    QVERIFY(harness.server != nullptr);
    Client client;
    QVERIFY(harness.subscribe(client));
    QCOMPARE(client.await(kButtons).size(), kButtons);
    for (int i = 0; i < 50; ++i)
        QVERIFY(client.send(harness.port, oscMessage("/selvio/subscribe")));
    QVERIFY(harness.handled(client));
    QVERIFY(client.states().isEmpty());
    QCOMPARE(harness.server->subscriberCount(), std::size_t{1});
    harness.server->sendState(7, true);
    QCOMPARE(client.await(1), (QList<QPair<int, int>>{{7, 1}}));
}

void OscGuardTest::fullTableRefusesNewcomer() {
    Harness harness;
    QVERIFY(harness.server != nullptr);
    std::vector<std::unique_ptr<Client>> listed;
    QVERIFY(harness.fillTable(listed));
    Client newcomer, another;
    QString report;
    {
        CapturedStderr captured;
        QElapsedTimer took;
        took.start();
        for (int i = 0; i < 5; ++i) {
            QVERIFY(harness.subscribe(newcomer));
            QVERIFY(harness.subscribe(another));
        }
        report = captured.text();
        // At most one line a second, however many were refused.
        QVERIFY2(
            report.count(QStringLiteral("OSC subscription ignored")) <= 1 + took.elapsed() / 1000,
            qPrintable(report));
    }
    QVERIFY2(report.contains(QStringLiteral("8 subscribers already")), qPrintable(report));
    QVERIFY(newcomer.states().isEmpty());
    QVERIFY(another.states().isEmpty());
    QCOMPARE(harness.server->subscriberCount(), OscServer::kMaxSubscribers);

    // The first subscriber renews and is still there; everyone listed gets the change.
    QVERIFY(harness.subscribe(*listed.front()));
    harness.server->sendState(0, true);
    for (const auto& client : listed) QCOMPARE(client->await(1), (QList<QPair<int, int>>{{0, 1}}));
    QVERIFY(newcomer.states().isEmpty());

    // Once the others have run out, the newcomer finds a place, and the whole state.
    harness.now += 30s;
    QVERIFY(harness.subscribe(*listed.front()));
    harness.now += 31s;
    QVERIFY(harness.subscribe(newcomer));
    QCOMPARE(newcomer.await(kButtons).size(), kButtons);
    QCOMPARE(harness.server->subscriberCount(), std::size_t{2});
}

void OscGuardTest::closedPortIsDropped_data() {
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QString>("client");
    QTest::addColumn<QStringList>("allow");
    QTest::newRow("IPv4") << QStringLiteral("127.0.0.1") << QStringLiteral("127.0.0.1")
                          << QStringList{};
    QTest::newRow("IPv6") << QStringLiteral("::1") << QStringLiteral("::1") << QStringList{};
    // An IPv6 socket on every interface takes IPv4 too; its errors name IPv4-mapped addresses.
    QTest::newRow("IPv4 to a dual-stack socket")
        << QStringLiteral("::") << QStringLiteral("127.0.0.1")
        << QStringList{QStringLiteral("127.0.0.1")};
}

void OscGuardTest::closedPortIsDropped() {
    QFETCH(QString, listen);
    QFETCH(QString, client);
    QFETCH(QStringList, allow);
    const QByteArray latin = client.toLatin1();
    if (!Client(latin.constData()).bound()) QSKIP("this machine has no such loopback address");
    Harness harness(listen, allow);
    QVERIFY(harness.server != nullptr);
    Client gone(latin.constData()), before(latin.constData()), after(latin.constData());
    QVERIFY(harness.subscribe(before));
    QVERIFY(harness.subscribe(gone));
    QVERIFY(harness.subscribe(after));
    QCOMPARE(before.await(kButtons).size(), kButtons);
    QCOMPARE(after.await(kButtons).size(), kButtons);
    gone.close();
    QCOMPARE(harness.server->subscriberCount(), std::size_t{3});
    // The closed port answers the first state message with port unreachable; the subscribers
    // listed before and after it get every change all the same.
    QList<QPair<int, int>> expected;
    for (int change = 0; change < 6; ++change) {
        harness.server->sendState(change, change % 2 == 0);
        expected.append({change, change % 2 == 0 ? 1 : 0});
    }
    QTRY_COMPARE(harness.server->subscriberCount(), std::size_t{2});
    QCOMPARE(before.await(expected.size()), expected);
    QCOMPARE(after.await(expected.size()), expected);
}

// Eight subscribers whose programs have gone while nothing played (so nothing was sent to them):
// a newcomer takes a place at once (or at its next try, should the kernel's answer come late),
// gets the whole state, and the live subscribers among the eight keep theirs, sent nothing they
// would read as a change.
void OscGuardTest::closedPortsMakeRoomForANewcomer_data() {
    QTest::addColumn<int>("closed");
    QTest::newRow("all eight gone") << 8;
    QTest::newRow("one gone, seven live") << 1;
}

void OscGuardTest::closedPortsMakeRoomForANewcomer() {
    QFETCH(int, closed);
    Harness harness;
    QVERIFY(harness.server != nullptr);
    std::vector<std::unique_ptr<Client>> listed;
    QVERIFY(harness.fillTable(listed));
    for (int i = 0; i < closed; ++i) listed[static_cast<std::size_t>(i)]->close();
    QCOMPARE(harness.server->subscriberCount(), OscServer::kMaxSubscribers);

    // The newcomer comes a few seconds later, and tries again each second until it is taken.
    Client newcomer;
    const std::size_t expected = OscServer::kMaxSubscribers - static_cast<std::size_t>(closed) + 1;
    QList<QPair<int, int>> whole;
    for (int tries = 0; whole.isEmpty() && tries < 5; ++tries) {
        harness.now += 1s;
        QVERIFY(harness.subscribe(newcomer));
        QTest::qWait(50);
        whole = newcomer.states();
    }
    if (!whole.isEmpty() && whole.size() < kButtons)
        whole += newcomer.await(kButtons - whole.size());
    QCOMPARE(whole.size(), kButtons);
    QCOMPARE(harness.server->subscriberCount(), expected);
    for (std::size_t i = static_cast<std::size_t>(closed); i < listed.size(); ++i)
        QVERIFY(listed[i]->states().isEmpty());
    harness.server->sendState(3, true);
    QCOMPARE(newcomer.await(1), (QList<QPair<int, int>>{{3, 1}}));
    for (std::size_t i = static_cast<std::size_t>(closed); i < listed.size(); ++i)
        QCOMPARE(listed[i]->await(1), (QList<QPair<int, int>>{{3, 1}}));
}

void OscGuardTest::addressFilter_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("refused");
    auto row = [](const char* name, const char* entry, const char* sender, bool allowed,
                  bool refused) {
        QTest::newRow(name) << QString::fromUtf8(entry) << QString::fromUtf8(sender) << allowed
                            << refused;
    };
    // An IPv4-mapped address with an IPv4-sized prefix: as IPv6 it would span every IPv4 sender.
    row("mapped /30, a stranger", "::ffff:127.0.0.2/30", "203.0.113.9", false, true);
    row("mapped /30, its own", "::ffff:127.0.0.2/30", "127.0.0.2", false, true);
    row("short IPv6 prefix over IPv4", "::/8", "10.0.0.1", false, true);
    row("mapped /95", "::ffff:0.0.0.0/95", "10.0.0.1", false, true);
    row("mapped /96, every IPv4", "::ffff:0.0.0.0/96", "203.0.113.9", true, false);
    row("mapped /126", "::ffff:127.0.0.2/126", "127.0.0.3", true, false);
    row("mapped /126, next", "::ffff:127.0.0.2/126", "127.0.0.4", false, false);
    row("mapped /128", "::ffff:127.0.0.2/128", "127.0.0.2", true, false);
    row("mapped alone", "::ffff:127.0.0.2", "127.0.0.3", false, false);
    row("IPv6 subnet, IPv6 sender", "fd00::/8", "fd12::1", true, false);
    row("IPv6 subnet, IPv4 sender", "fd00::/8", "10.0.0.1", false, false);
    // A signed zero is not a /0.
    row("minus zero", "127.0.0.2/-0", "203.0.113.9", false, true);
    row("plus eight", "10.0.0.0/+8", "10.1.2.3", false, true);
    row("leading zero", "10.0.0.0/08", "10.1.2.3", false, true);
    row("hexadecimal", "10.0.0.0/0x8", "10.1.2.3", false, true);
    row("empty prefix", "10.0.0.0/", "10.1.2.3", false, true);
    row("two prefixes", "10.0.0.0/8/16", "10.1.2.3", false, true);
    row("space before the slash", "10.0.0.0 /8", "10.1.2.3", false, true);
    row("space after the slash", "10.0.0.0/ 8", "10.1.2.3", false, true);
    row("space around", "  10.0.0.0/8\t", "10.1.2.3", true, false);
    row("eight", "10.0.0.0/8", "10.1.2.3", true, false);
    row("eight, outside", "10.0.0.0/8", "11.0.0.1", false, false);
    row("IPv4 /0 written", "0.0.0.0/0", "203.0.113.9", true, false);
    row("IPv6 /0 written", "::/0", "2001:db8::1", true, false);
    row("IPv4 /32", "10.0.0.7/32", "10.0.0.7", true, false);
    row("IPv4 /32, next", "10.0.0.7/32", "10.0.0.6", false, false);
    row("IPv4 /33", "10.0.0.7/33", "10.0.0.7", false, true);
    row("IPv6 /128", "2001:db8::1/128", "2001:db8::1", true, false);
    row("IPv6 /129", "2001:db8::1/129", "2001:db8::1", false, true);
    row("host bits set", "192.168.10.77/24", "192.168.10.1", true, false);
    row("host name", "localhost", "127.0.0.1", false, true);
    row("IPv6 zone", "fe80::1%eth0", "fe80::1", false, true);
    row("leading zero octet", "010.0.0.1", "10.0.0.1", false, true);
    // inet_pton alone stops at a NUL and would take the address before it.
    QTest::newRow("NUL inside") << QString::fromLatin1("127.0.0.1\0junk", 14)
                                << QStringLiteral("127.0.0.1") << false << true;
}

void OscGuardTest::addressFilter() {
    QFETCH(QString, entry);
    QFETCH(QString, sender);
    QFETCH(bool, allowed);
    QFETCH(bool, refused);
    QStringList rejected;
    const AddressFilter filter = AddressFilter::fromList({entry}, &rejected);
    const auto from = parseIpAddress(sender);
    QVERIFY(from.has_value());
    QCOMPARE(filter.allows(*from), allowed);
    QCOMPARE(rejected, refused ? QStringList{entry.trimmed()} : QStringList{});
    QCOMPARE(AddressFilter::problemOf(entry) != nullptr, refused);
    // The listening address is read by the same parser: an entry without a prefix is an
    // address to it exactly when OscAllow takes the entry.
    if (!entry.contains(QLatin1Char('/'))) QCOMPARE(parseIpAddress(entry).has_value(), !refused);
}

// Each entry left out is named on a line of its own, with the reason.
void OscGuardTest::refusedEntriesAreNamed() {
    CapturedStderr captured;
    Harness harness(QStringLiteral("127.0.0.1"),
                    {QStringLiteral("::ffff:127.0.0.2/30"), QStringLiteral("127.0.0.2/-0"),
                     QStringLiteral("127.0.0.1")});
    QVERIFY(harness.server != nullptr);
    const QStringList lines = captured.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].contains(QStringLiteral("\"::ffff:127.0.0.2/30\" left out")),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].contains(QStringLiteral("\"127.0.0.2/-0\" left out")), qPrintable(lines[1]));
    // The entry that was taken works; the others opened nothing up.
    Client listed;
    QVERIFY(harness.subscribe(listed));
    QCOMPARE(listed.await(kButtons).size(), kButtons);
}

// Listening on every interface with no allow-list takes nothing, and says so once at the start.
void OscGuardTest::wildcardWithoutAllowListSaysSo() {
    CapturedStderr captured;
    Harness harness(QStringLiteral("0.0.0.0"));
    QVERIFY(harness.server != nullptr);
    const QString opening = captured.text();
    QCOMPARE(opening.count(QLatin1Char('\n')), 1);
    QVERIFY2(opening.contains(QStringLiteral("nothing will be accepted")), qPrintable(opening));
    Client client;
    QVERIFY(client.send(harness.port, oscMessage("/selvio/subscribe")));
    QVERIFY(client.send(harness.port, oscMessage("/selvio/press", "i", 1)));
    QTRY_VERIFY(captured.text().contains(QStringLiteral("sender not allowed")));
    QVERIFY(harness.ran.isEmpty());
    QVERIFY(client.states().isEmpty());
}

// A subscription from a source the allow-list does not name is not answered: a forged source
// address would otherwise have the player send the state to it.
void OscGuardTest::unlistedSourceGetsNothingBack() {
    CapturedStderr captured;
    Harness harness(QStringLiteral("0.0.0.0"), {QStringLiteral("127.0.0.1")});
    QVERIFY(harness.server != nullptr);
    Client unlisted("127.0.0.2");
    QVERIFY(unlisted.bound());
    QVERIFY(unlisted.send(harness.port, oscMessage("/selvio/subscribe")));
    QTRY_VERIFY(captured.text().contains(QStringLiteral("sender not allowed")));
    QCOMPARE(harness.server->subscriberCount(), std::size_t{0});
    QVERIFY(unlisted.states().isEmpty());
    Client listed("127.0.0.1");
    QVERIFY(harness.subscribe(listed));
    QCOMPARE(listed.await(kButtons).size(), kButtons);
    QVERIFY(unlisted.states().isEmpty());
}

void OscGuardTest::bundleRunsWholeOrNot_data() {
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QList<Command>>("commands");
    const QList<Command> none;
    const Command press3{Action::Press, 3};
    const Command stop1{Action::Stop, 1};
    const QByteArray pressAndStop = libloBundle({{"/selvio/press", 3}, {"/selvio/stop", 1}});
    const QByteArray unknownType("/x\0\0,q\0\0", 8);  // a type tag liblo does not know

    QTest::newRow("press and stop") << pressAndStop << QList{press3, stop1};
    QTest::newRow("press, stop, then garbage") << withElement(pressAndStop, unknownType) << none;
    QTest::newRow("press, stop, then a cut message")
        << withElement(pressAndStop, oscMessage("/selvio/press", "i", 4).left(16)) << none;
    QTest::newRow("press, stop, then random bytes")
        << withElement(pressAndStop, QByteArray("\xff\x00\x13\x37garbage!", 12)) << none;
    QByteArray tooLong = withElement(pressAndStop, oscMessage("/selvio/stopall"));
    tooLong.replace(tooLong.size() - 24, 4, bigEndian32(64));  // the size field
    QTest::newRow("press, stop, then an element longer than the bundle") << tooLong << none;
    QTest::newRow("press, stop, then a cut size") << pressAndStop + QByteArray(2, '\0') << none;
    QTest::newRow("press, stop, then a zero size") << pressAndStop + bigEndian32(0) << none;
    QTest::newRow("garbage inside a nested bundle")
        << withElement(pressAndStop,
                       withElement(libloBundle({{"/selvio/stopall", -1}}), unknownType))
        << none;
    QTest::newRow("garbage inside a future bundle")
        << withElement(pressAndStop,
                       withElement(libloBundle({{"/selvio/press", 5}}, 60), unknownType))
        << none;
    QByteArray deep = libloBundle({{"/selvio/press", 2}});
    for (int i = 0; i < 10; ++i) deep = withElement(libloBundle({}), deep);
    QTest::newRow("press, then bundles nested too deep") << withElement(pressAndStop, deep) << none;
    // Well-formed messages that are not ours drop only themselves.
    QTest::newRow("press, stop, then an unknown address")
        << withElement(pressAndStop, oscMessage("/selvio/jump", "i", 1)) << QList{press3, stop1};
    QTest::newRow("press, stop, then an index out of range")
        << withElement(pressAndStop, oscMessage("/selvio/press", "i", 40)) << QList{press3, stop1};
    QTest::newRow("press, stop, then a bundle for later")
        << withElement(pressAndStop, libloBundle({{"/selvio/stopall", -1}}, 60))
        << QList{press3, stop1};
    QTest::newRow("press, stop, then a bundle too far ahead")
        << withElement(pressAndStop, libloBundle({{"/selvio/stopall", -1}}, 61))
        << QList{press3, stop1};
    QTest::newRow("nested bundle")
        << withElement(pressAndStop, libloBundle({{"/selvio/stopall", -1}}))
        << QList{press3, stop1, Command{Action::StopAll}};
    QTest::newRow("bundle for later") << libloBundle({{"/selvio/press", 3}}, 60) << none;
    QTest::newRow("bundle from a moment ago")
        << libloBundle({{"/selvio/press", 3}}, -0.5) << QList{press3};
    QTest::newRow("bundle from two seconds ago") << libloBundle({{"/selvio/press", 3}}, -2) << none;
}

void OscGuardTest::bundleRunsWholeOrNot() {
    QFETCH(QByteArray, packet);
    QFETCH(QList<Command>, commands);
    QCOMPARE(decode(packet), commands);
}

// Through the socket: a bundle of a press and garbage presses nothing; the next packet runs.
void OscGuardTest::malformedBundleRunsNothing() {
    Harness harness;
    QVERIFY(harness.server != nullptr);
    Client client;
    const QByteArray bundle = withElement(libloBundle({{"/selvio/press", 3}, {"/selvio/stop", 1}}),
                                          QByteArray("/x\0\0,q\0\0", 8));
    QVERIFY(client.send(harness.port, bundle));
    QVERIFY(harness.handled(client));
    QCOMPARE(harness.ran, (QList<Command>{{Action::Press, 18}}));
}

// Bundles from a sender's own program (python3, plain sockets) tagged a minute and a second ahead,
// and two seconds behind: the first two are refused and run nothing, the third is held for later;
// the refusals make one line on standard error, however many come within a second.
void OscGuardTest::refusedTimeTagsAreSaidOnce() {
    const QString sender = QFINDTESTDATA("support/osc_bundle.py");
    QVERIFY(!sender.isEmpty());
    Harness harness;
    QVERIFY(harness.server != nullptr);
    Client client;
    CapturedStderr captured;
    QElapsedTimer took;
    took.start();
    for (const char* seconds : {"61", "-2", "50"}) {
        // Waited for with the event loop running, so that the server reads each bundle as it
        // comes rather than a few seconds later, when its tag would say something else.
        QProcess python;
        QSignalSpy finished(&python, &QProcess::finished);
        python.start(QStringLiteral("python3"),
                     {sender, QString::number(harness.port), QString::fromLatin1(seconds),
                      QStringLiteral("3"), QStringLiteral("/selvio/press i 3")});
        QVERIFY(finished.wait(10000));
        QCOMPARE(python.exitCode(), 0);
    }
    QVERIFY(harness.handled(client));
    const QString report = captured.text();
    QCOMPARE(harness.ran, (QList<Command>{{Action::Press, 18}}));
    QCOMPARE(harness.later, (QList<Command>(3, {Action::Press, 3})));
    QVERIFY2(report.contains(QStringLiteral(
                 "selvioplayer: OSC bundle refused (time tag more than 60 s ahead)\n")),
             qPrintable(report));
    QVERIFY2(report.count(QStringLiteral("OSC bundle refused")) <= 1 + took.elapsed() / 1000,
             qPrintable(report));
}

QTEST_GUILESS_MAIN(OscGuardTest)
#include "test_osc_guard.moc"
