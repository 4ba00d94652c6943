// Remote start, the real thing: oscsend reaches a cart wall of the test's own, whose play state
// and slot times reach a subscriber; bundles timed by python3 reach it at their time; oscsend
// presses and stops the window's buttons, oscdump reads the state feedback, and through a private
// PipeWire pw-midiplay presses and stops while pw-mididump reads the pads' feedback. Presses act
// while a modal dialog is open; a taken port leaves the player running. The message handling
// alone is test_remote's tables.
#include "app/main_window.h"
#include "app/studio_cart_wall.h"
#include "base/steady_clock.h"
#include "remote/cart_wall.h"
#include "remote/midi_alsa.h"
#include "remote/midi_port.h"
#include "remote/osc_schedule.h"
#include "remote/osc_server.h"
#include "remote/remote.h"
#include "support/fixtures.h"
#include "support/modal.h"
#include "support/osc_packets.h"
#include "support/player_process.h"
#include "support/private_pipewire.h"
#include "support/studio.h"
#include "support/udp_port.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <optional>

using namespace selvio;
using namespace selvio::remote;
using selvio::test::bigEndian32;
using selvio::test::oscBundle;
using selvio::test::oscMessage;
using selvio::test::StudioFixture;

Q_DECLARE_METATYPE(selvio::remote::Command)
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

constexpr int kServerStartMs = 10000;

Command press(int i) { return {Action::Press, i}; }
Command stopSlot(int k) { return {Action::Stop, k}; }

bool oscsend(int port, const QStringList& message) {
    QProcess sender;
    sender.start(QStringLiteral("oscsend"),
                 QStringList{QStringLiteral("localhost"), QString::number(port)} + message);
    return sender.waitForFinished(5000) && sender.exitCode() == 0;
}

// A standard MIDI file (format 0, 480 ticks a beat at 120 beats a minute) of the given events,
// each a delta in ticks and its bytes.
QByteArray midiFile(const QList<QPair<int, QByteArray>>& events) {
    QByteArray track;
    for (const auto& [delta, bytes] : events) {
        // Deltas below 2^14 in two variable-length bytes.
        track += static_cast<char>(0x80 | ((delta >> 7) & 0x7F));
        track += static_cast<char>(delta & 0x7F);
        track += bytes;
    }
    track += QByteArray("\x00\xFF\x2F\x00", 4);
    QByteArray file("MThd", 4);
    file += bigEndian32(6) + QByteArray("\x00\x00\x00\x01\x01\xE0", 6);
    file += QByteArray("MTrk", 4) + bigEndian32(static_cast<std::uint32_t>(track.size())) + track;
    return file;
}

// A cart wall of the test's own, with no window: it keeps the commands it is given, with the
// steady-clock time each came at, and plays what the test tells it to.
class FakeCartWall : public CartWall {
public:
    struct PressAt {
        int button = 0;
        std::int64_t heardNs = 0;
        std::int64_t calledNs = 0;
    };

    void press(int button, Origin) override { take({Action::Press, button}); }
    void pressAt(int button, std::int64_t heardNs) override {
        pressesAt.append({button, heardNs, steadyNowNs()});
        take({Action::Press, button});
    }
    void stop(int slot) override { take({Action::Stop, slot}); }
    void stopAll() override { take(Command{Action::StopAll}); }
    void fade(int slot, double seconds) override {
        take({Action::Fade, slot, static_cast<float>(seconds)});
    }
    void fadeAll(double seconds) override {
        take({Action::FadeAll, 0, static_cast<float>(seconds)});
    }
    bool playing(int button) const override { return playing_.contains(button); }

    void setPlaying(int button, bool on) {
        if (on)
            playing_.insert(button);
        else
            playing_.remove(button);
        emit playStateChanged(button, on);
    }

    QList<Command> commands;
    QList<std::int64_t> commandNs;
    QList<PressAt> pressesAt;

private:
    void take(const Command& command) {
        commands.append(command);
        commandNs.append(steadyNowNs());
    }

    QSet<int> playing_;
};

// python3 sending count bundles tagged seconds from now (tests/support/osc_bundle.py); the first
// bundle's tag as a time on this machine's steady clock, or nothing when it did not run.
std::optional<std::int64_t> sendTimedBundles(int port, double seconds, int count,
                                             const QStringList& messages) {
    QProcess python;
    QSignalSpy finished(&python, &QProcess::finished);
    python.start(QStringLiteral("python3"),
                 QStringList{QFINDTESTDATA("support/osc_bundle.py"), QString::number(port),
                             QString::number(seconds), QString::number(count)} +
                     messages);
    // With the event loop running, so that the player reads the bundles as they come.
    if (!finished.wait(10000) || python.exitCode() != 0) return std::nullopt;
    const QList<QByteArray> tag = python.readAllStandardOutput().trimmed().split(' ');
    if (tag.size() != 2) return std::nullopt;
    // NTP time to the system's wall clock, then by the offset of the two clocks now to the steady
    // clock, as the player is to do it.
    constexpr std::int64_t kNtpToUnixSeconds = 2'208'988'800;
    const std::int64_t tagNs = (tag[0].toLongLong() - kNtpToUnixSeconds) * 1'000'000'000 +
                               ((tag[1].toLongLong() * 1'000'000'000) >> 32);
    timespec wall{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    const std::int64_t steady = steadyNowNs();
    return steady + tagNs - (std::int64_t{wall.tv_sec} * 1'000'000'000 + wall.tv_nsec);
}

// A datagram as liblo reads it: the address and the int and float arguments,
// "/selvio/state 4 1"; empty when it is no OSC message of those.
QString readOsc(QByteArray datagram) {
    int result = 0;
    lo_message message =
        lo_message_deserialise(datagram.data(), static_cast<std::size_t>(datagram.size()), &result);
    if (message == nullptr) return {};
    const auto freeMessage = qScopeGuard([message] { lo_message_free(message); });
    QString text = QString::fromUtf8(lo_get_path(datagram.data(), datagram.size()));
    const char* types = lo_message_get_types(message);
    lo_arg** argv = lo_message_get_argv(message);
    for (int i = 0; types[i] != '\0'; ++i) {
        if (types[i] != 'i' && types[i] != 'f') return {};
        // Copied out: liblo lays the arguments four bytes apart, where lo_arg asks for eight.
        std::int32_t integer = 0;
        float real = 0;
        std::memcpy(types[i] == 'i' ? static_cast<void*>(&integer) : &real, argv[i], 4);
        text +=
            QLatin1Char(' ') + (types[i] == 'i' ? QString::number(integer) : QString::number(real));
    }
    return text;
}

// A subscriber's end: a socket on the loopback that keeps what arrives, read as text.
class OscListener {
public:
    OscListener() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~OscListener() { ::close(fd_); }
    OscListener(const OscListener&) = delete;
    OscListener& operator=(const OscListener&) = delete;

    void send(int port, const QByteArray& packet) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        ::sendto(fd_, packet.constData(), static_cast<std::size_t>(packet.size()), 0,
                 reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // Everything read so far, with what has arrived since.
    const QStringList& received() {
        char buffer[512];
        for (ssize_t size; (size = ::recv(fd_, buffer, sizeof buffer, 0)) >= 0;)
            received_.append(readOsc(QByteArray(buffer, size)));
        return received_;
    }

private:
    int fd_;
    QStringList received_;
};

}  // namespace

class RemoteProgramsTest : public QObject {
    Q_OBJECT

private slots:
    void oscReachesTheWall_data();
    void oscReachesTheWall();
    void wallStateReachesSubscribers();
    void scheduledBundleAtItsTime();
    void fullScheduleDropsTheOldest();

    void oscPressAndStopWithFeedback();
    void stopTogetherWithItsPress_data();
    void stopTogetherWithItsPress();
    void pressesActWhileDialogIsOpen();
    void userButtonWithoutSoundOpensNothing();
    void portTakenLeavesPlayerRunning();
    void programListensOnceShown();
    void midiPressAndStopWithFeedback();
    void midiThroughAlsaSequencer();

private:
    StudioFixture studio_;
};

void RemoteProgramsTest::oscReachesTheWall_data() {
    QTest::addColumn<QStringList>("message");
    QTest::addColumn<Command>("command");
    const QString i = QStringLiteral("i");
    QTest::newRow("press") << QStringList{QStringLiteral("/selvio/press"), i, QStringLiteral("3")}
                           << press(3);
    QTest::newRow("press as a whole float")
        << QStringList{QStringLiteral("/selvio/press"), QStringLiteral("f"), QStringLiteral("18.0")}
        << press(18);
    QTest::newRow("stop") << QStringList{QStringLiteral("/selvio/stop"), i, QStringLiteral("2")}
                          << stopSlot(2);
    QTest::newRow("stop all") << QStringList{QStringLiteral("/selvio/stopall")}
                              << Command{Action::StopAll};
    QTest::newRow("fade") << QStringList{QStringLiteral("/selvio/fade"), QStringLiteral("if"),
                                         QStringLiteral("2"), QStringLiteral("1.5")}
                          << Command{Action::Fade, 2, 1.5f};
    QTest::newRow("fade all") << QStringList{QStringLiteral("/selvio/fadeall"), QStringLiteral("f"),
                                             QStringLiteral("3")}
                              << Command{Action::FadeAll, 0, 3.0f};
}

// oscsend, over a real UDP socket, reaches the wall with no window in between; what the remote
// cannot read reaches nothing.
void RemoteProgramsTest::oscReachesTheWall() {
    QFETCH(QStringList, message);
    QFETCH(Command, command);
    FakeCartWall wall;
    RemoteSettings settings;
    settings.oscPort = selvio::test::freeUdpPort();
    const auto* remote = new Remote(wall, settings);
    QVERIFY(remote->osc() != nullptr);
    QVERIFY(oscsend(settings.oscPort,
                    {QStringLiteral("/selvio/press"), QStringLiteral("i"), QStringLiteral("19")}));
    QVERIFY(oscsend(settings.oscPort, message));
    QTRY_COMPARE(wall.commands, QList{command});
}

// A subscriber learns every button's state at once, then each change of the wall's, with no
// window in between.
void RemoteProgramsTest::wallStateReachesSubscribers() {
    FakeCartWall wall;
    wall.setPlaying(4, true);
    RemoteSettings settings;
    settings.oscPort = selvio::test::freeUdpPort();
    const auto* remote = new Remote(wall, settings);
    QVERIFY(remote->osc() != nullptr);

    OscListener subscriber;
    subscriber.send(settings.oscPort, oscMessage("/selvio/subscribe"));
    QTRY_COMPARE(subscriber.received().size(), kButtons);
    QCOMPARE(subscriber.received().count(QStringLiteral("/selvio/state 4 1")), 1);
    QCOMPARE(subscriber.received().count(QStringLiteral("/selvio/state 3 0")), 1);

    wall.setPlaying(7, true);
    QTRY_COMPARE(subscriber.received().size(), kButtons + 1);
    QCOMPARE(subscriber.received().last(), QStringLiteral("/selvio/state 7 1"));
    wall.setPlaying(4, false);
    QTRY_COMPARE(subscriber.received().size(), kButtons + 2);
    QCOMPARE(subscriber.received().last(), QStringLiteral("/selvio/state 4 0"));

    // A playing slot's time as the wall tells it, and its end.
    emit wall.slotTime(2, 7, 1.5, 3.25);
    emit wall.slotTime(2, 7, 4.75, 0);
    QTRY_COMPARE(subscriber.received().size(), kButtons + 4);
    QCOMPARE(subscriber.received().mid(kButtons + 2),
             (QStringList{QStringLiteral("/selvio/time 2 7 1.5 3.25"),
                          QStringLiteral("/selvio/time 2 7 4.75 0")}));
}

// A bundle that python3 tags 300 ms ahead on the wall clock: its press reaches the wall a lead
// before that time, with that time on the steady clock; its stop and fade run at it.
void RemoteProgramsTest::scheduledBundleAtItsTime() {
    FakeCartWall wall;
    RemoteSettings settings;
    settings.oscPort = selvio::test::freeUdpPort();
    const auto* remote = new Remote(wall, settings);
    QVERIFY(remote->osc() != nullptr);
    const auto dueNs =
        sendTimedBundles(settings.oscPort, 0.3, 1,
                         {QStringLiteral("/selvio/press i 5"), QStringLiteral("/selvio/stop i 1"),
                          QStringLiteral("/selvio/fade if 2 0.5")});
    QVERIFY(dueNs.has_value());
    QTRY_COMPARE(wall.commands.size(), 3);
    QCOMPARE(wall.commands, (QList<Command>{press(5), stopSlot(1), {Action::Fade, 2, 0.5f}}));
    QCOMPARE(wall.pressesAt.size(), 1);
    const FakeCartWall::PressAt pressed = wall.pressesAt.front();
    QCOMPARE(pressed.button, 5);
    constexpr std::int64_t kMs = 1'000'000;
    QVERIFY2(std::abs(pressed.heardNs - *dueNs) < kMs,
             qPrintable(QStringLiteral("%1 ns off").arg(pressed.heardNs - *dueNs)));
    QVERIFY(pressed.calledNs >= pressed.heardNs - kScheduleLeadMs * kMs);
    QVERIFY(pressed.calledNs < pressed.heardNs);
    QVERIFY(wall.commandNs[1] >= pressed.heardNs);
    QVERIFY(wall.commandNs[2] >= pressed.heardNs);
    QCOMPARE(remote->schedule()->held(), std::size_t{0});
}

// 65 bundles for the same time: the schedule holds 64, and the one that came first makes room.
// The time lies far enough ahead that all of them arrive before it on a loaded machine, where
// starting python3 and sending them takes up to a second or two.
void RemoteProgramsTest::fullScheduleDropsTheOldest() {
    FakeCartWall wall;
    RemoteSettings settings;
    settings.oscPort = selvio::test::freeUdpPort();
    const auto* remote = new Remote(wall, settings);
    QVERIFY(remote->osc() != nullptr);
    const int count = static_cast<int>(OscSchedule::kMaxHeld) + 1;
    constexpr double kAheadSeconds = 4.0;
    QVERIFY(sendTimedBundles(settings.oscPort, kAheadSeconds, count,
                             {QStringLiteral("/selvio/fade if 0 (n+1)/10")}));
    QCOMPARE(wall.commands.size(), 0);
    QTRY_COMPARE(remote->schedule()->held(), OscSchedule::kMaxHeld);
    QTRY_COMPARE_WITH_TIMEOUT(wall.commands.size(), count - 1, 10000);
    QList<Command> expected;
    for (int n = 1; n < count; ++n)
        expected.append({Action::Fade, 0, static_cast<float>((n + 1) / 10.0)});
    QCOMPARE(wall.commands, expected);
}

void RemoteProgramsTest::oscPressAndStopWithFeedback() {
    frmStudio& window = studio_.openWindow();
    window.show();
    RemoteSettings settings;
    settings.oscPort = selvio::test::freeUdpPort();
    auto* wall = new StudioCartWall(window);
    auto* remote = new Remote(*wall, settings);
    QVERIFY(remote->osc() != nullptr);
    const int port = settings.oscPort;

    // Subscribe from a port, then hand that port to oscdump, which prints what arrives there.
    const int feedbackPort = selvio::test::freeUdpPort();
    {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(feedbackPort));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const QByteArray subscribe = oscMessage("/selvio/subscribe");
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        QCOMPARE(::sendto(fd, subscribe.constData(), static_cast<std::size_t>(subscribe.size()), 0,
                          reinterpret_cast<sockaddr*>(&address), sizeof address),
                 static_cast<ssize_t>(subscribe.size()));
        // All nineteen states come back at once.
        QTRY_VERIFY_WITH_TIMEOUT(::recv(fd, nullptr, 0, MSG_DONTWAIT | MSG_PEEK) >= 0, 5000);
        ::close(fd);
    }
    QProcess oscdump;
    oscdump.start(QStringLiteral("oscdump"), {QStringLiteral("-L"), QString::number(feedbackPort)});
    QVERIFY(oscdump.waitForStarted(5000));
    QByteArray dumped;
    connect(&oscdump, &QProcess::readyReadStandardOutput,
            [&] { dumped += oscdump.readAllStandardOutput(); });
    // oscdump listens once it prints what is sent to it.
    QTRY_VERIFY_WITH_TIMEOUT(
        oscsend(feedbackPort, {QStringLiteral("/ready")}) && dumped.contains("/ready"), 5000);

    QVERIFY(
        oscsend(port, {QStringLiteral("/selvio/press"), QStringLiteral("i"), QStringLiteral("3")}));
    QTRY_COMPARE(window.MMA(0)->FileName(), studio_.stockPath(3));
    QTRY_VERIFY(!window.lblStop(0)->isHidden());
    QTRY_VERIFY(dumped.contains("/selvio/state ii 3 1"));

    // A float with a whole value presses too.
    QVERIFY(oscsend(port,
                    {QStringLiteral("/selvio/press"), QStringLiteral("f"), QStringLiteral("5.0")}));
    QTRY_COMPARE(window.MMA(1)->FileName(), studio_.stockPath(5));

    QVERIFY(
        oscsend(port, {QStringLiteral("/selvio/stop"), QStringLiteral("i"), QStringLiteral("0")}));
    QTRY_VERIFY(window.lblStop(0)->isHidden());
    QTRY_VERIFY(dumped.contains("/selvio/state ii 3 0"));
    QVERIFY(!window.lblStop(1)->isHidden());

    QVERIFY(oscsend(port, {QStringLiteral("/selvio/stopall")}));
    QTRY_VERIFY(window.lblStop(1)->isHidden());
    QTRY_VERIFY(dumped.contains("/selvio/state ii 5 0"));
    oscdump.kill();
    oscdump.waitForFinished(3000);
}

void RemoteProgramsTest::stopTogetherWithItsPress_data() {
    QTest::addColumn<QList<QByteArray>>("datagrams");
    QTest::addColumn<bool>("playsAtTheEnd");
    // User button 0, whose sound lasts longer than any wait here: it ends only when stopped.
    const QByteArray pressLong = oscMessage("/selvio/press", "i", frmStudio::kStockButtons);
    const QByteArray stop = oscMessage("/selvio/stop", "i", 0);
    QTest::newRow("press and stop in one bundle")
        << QList{oscBundle({pressLong, stop}, 0)} << false;
    QTest::newRow("press and stop all in one bundle")
        << QList{oscBundle({pressLong, oscMessage("/selvio/stopall")}, 0)} << false;
    QTest::newRow("press and stop back to back") << QList{pressLong, stop} << false;
    QTest::newRow("press, stop, press again")
        << QList{oscBundle({pressLong, stop, pressLong}, 0)} << true;
    QTest::newRow("press and a stop of another slot")
        << QList{oscBundle({pressLong, oscMessage("/selvio/stop", "i", 1)}, 0)} << true;
}

// A stop that comes with its press, while the press's sound is still being read, takes effect
// in the order the two came: the sound is stopped as soon as it starts, and the window shows it
// stopped, as if the operator had pressed the overlay at once.
void RemoteProgramsTest::stopTogetherWithItsPress() {
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(bool, playsAtTheEnd);
    frmStudio& window = studio_.openWindow();
    window.show();
    QTemporaryDir dir;
    const QString longSound = dir.filePath(QStringLiteral("long.wav"));
    QVERIFY(test::writeWav(longSound, 20.0));
    window.setUserSoundPath(0, longSound);
    auto* wall = new StudioCartWall(window);
    RemoteSettings settings;
    settings.oscPort = selvio::test::freeUdpPort();
    const auto* remote = new Remote(*wall, settings);
    QVERIFY(remote->osc() != nullptr);
    QSignalSpy started(window.MMA(0), &AudioPlayer::playbackStarted);

    OscListener controller;
    for (const QByteArray& datagram : datagrams) controller.send(settings.oscPort, datagram);
    QTRY_VERIFY_WITH_TIMEOUT(started.count() >= 1, 10000);
    if (playsAtTheEnd) {
        QTRY_VERIFY(wall->playing(frmStudio::kStockButtons));
        QVERIFY(!window.lblStop(0)->isHidden());
        QCOMPARE(window.MMA(0)->FileName(), longSound);
        return;
    }
    QTRY_VERIFY(window.lblStop(0)->isHidden());
    for (int slot = 0; slot < frmStudio::kSlots; ++slot) {
        QVERIFY(window.MMA(slot)->FileName().isEmpty());
        QVERIFY(window.lblStop(slot)->isHidden());
    }
    QTRY_VERIFY(!wall->playing(frmStudio::kStockButtons));
}

void RemoteProgramsTest::pressesActWhileDialogIsOpen() {
    frmStudio& window = studio_.openWindow();
    window.show();
    RemoteSettings settings;
    settings.oscPort = selvio::test::freeUdpPort();
    auto* wall = new StudioCartWall(window);
    auto* remote = new Remote(*wall, settings);
    QVERIFY(remote->osc() != nullptr);
    bool played = false;
    const auto dialog = test::whenModal<QWidget>([&](QWidget* modal) {
        QVERIFY(oscsend(settings.oscPort, {QStringLiteral("/selvio/press"), QStringLiteral("i"),
                                           QStringLiteral("7")}));
        QTRY_COMPARE(window.MMA(0)->FileName(), studio_.stockPath(7));
        played = true;
        QVERIFY(modal->isVisible());  // the dialog stays as it is
        modal->close();
    });
    window.imgAbout_Click();
    QVERIFY(dialog->opened());
    QVERIFY(played);
}

void RemoteProgramsTest::userButtonWithoutSoundOpensNothing() {
    frmStudio& window = studio_.openWindow();
    window.setUserSoundPath(0, QString());
    StudioCartWall wall(window);
    runCommand(wall, press(frmStudio::kStockButtons), Origin::Osc);
    QCOMPARE(window.buttonEditor(), nullptr);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // A stop of a slot with no overlay shown does nothing.
    runCommand(wall, stopSlot(2), Origin::Osc);
    runCommand(wall, Command{Action::StopAll}, Origin::Osc);
    QVERIFY(window.MMA(2)->FileName().isEmpty());
}

void RemoteProgramsTest::portTakenLeavesPlayerRunning() {
    frmStudio& window = studio_.openWindow();
    RemoteSettings settings;
    settings.oscPort = selvio::test::freeUdpPort();
    const auto first = OscServer::open(
        settings, [](const Command&) {}, [](int) { return false; });
    QVERIFY(first != nullptr);
    auto* wall = new StudioCartWall(window);
    auto* remote = new Remote(*wall, settings);
    QCOMPARE(remote->osc(), nullptr);
    runCommand(*wall, press(2), Origin::Osc);
    QTRY_COMPARE(window.MMA(0)->FileName(), studio_.stockPath(2));
}

// The program itself, with the port from its settings file: it answers a subscription once its
// window is on the screen.
void RemoteProgramsTest::programListensOnceShown() {
    QTemporaryDir config;
    const int port = selvio::test::freeUdpPort();
    test::PlayerProcess player(config.path());
    QVERIFY(QDir().mkpath(QFileInfo(player.settingsFile()).path()));
    {
        QFile file(player.settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Remote]\nOscPort=%1\n").arg(port).toLatin1());
    }
    QVERIFY(player.launch({}, 5000));

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    const auto closeSocket = qScopeGuard([fd] { ::close(fd); });
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    const QByteArray subscribe = oscMessage("/selvio/subscribe");
    char reply[256];
    auto answered = [&] {
        ::sendto(fd, subscribe.constData(), static_cast<std::size_t>(subscribe.size()), 0,
                 reinterpret_cast<sockaddr*>(&to), sizeof to);
        return ::recv(fd, reply, sizeof reply, 0) > 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(answered(), 20000);
    QVERIFY(QByteArray(reply, 13) == "/selvio/state");
}

void RemoteProgramsTest::midiPressAndStopWithFeedback() {
    if (!test::pipeWireInstalled() ||
        QStandardPaths::findExecutable(QStringLiteral("pw-midiplay")).isEmpty())
        QSKIP("PipeWire and its MIDI tools are not installed (scripts/setup.sh installs them)");
    QTemporaryDir runtime;
    QProcess server;
    QVERIFY(test::startPrivatePipeWire(server, runtime.path(), false));
    const QProcessEnvironment env = test::privateRuntimeEnvironment(runtime.path());
    const auto stopServer = qScopeGuard([&] { test::stopServers(server); });
    QTRY_VERIFY_WITH_TIMEOUT(test::pipeWireListening(runtime.path()), kServerStartMs);
    const QByteArray previous = qgetenv("PIPEWIRE_RUNTIME_DIR");
    qputenv("PIPEWIRE_RUNTIME_DIR", runtime.path().toLocal8Bit());
    const auto restoreEnv = qScopeGuard([&] { qputenv("PIPEWIRE_RUNTIME_DIR", previous); });

    frmStudio& window = studio_.openWindow();
    window.show();
    RemoteSettings settings;
    settings.oscPort = 0;
    settings.midiConnect = {QStringLiteral("selvio-test-keys"), QStringLiteral("midi-dump")};
    auto* wall = new StudioCartWall(window);
    auto* remote = new Remote(*wall, settings);
    QTRY_VERIFY_WITH_TIMEOUT(remote->midi() != nullptr, kServerStartMs);
    // No ALSA sequencer here and none bridged: PipeWire's own MIDI.
    if (!AlsaMidiPort::available()) QCOMPARE(remote->midi()->kind(), "PipeWire");

    // The pads: pw-mididump prints what our output port sends it.
    QProcess pads;
    pads.setProcessEnvironment(env);
    QByteArray dumped;
    connect(&pads, &QProcess::readyReadStandardOutput,
            [&] { dumped += pads.readAllStandardOutput(); });
    pads.start(QStringLiteral("pw-mididump"), QStringList{});  // its node is "midi-dump"
    QVERIFY(pads.waitForStarted(3000));

    // The keys: a second of nothing (time for the link), then note 39 (button 3) with a clock
    // byte and a SysEx before it, then in running status; a second later note 60 stops slot 0.
    const QString song = runtime.filePath(QStringLiteral("keys.mid"));
    {
        QFile file(song);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(midiFile({{960, QByteArray("\xF0\x03\x7D\x01\xF7", 5)},
                             {0, QByteArray("\x90\x27\x64", 3)},
                             {240, QByteArray("\x27\x00", 2)},
                             {960, QByteArray("\x90\x3C\x64", 3)},
                             {240, QByteArray("\x80\x3C\x00", 3)}}));
    }
    QProcess keys;
    test::startMidiPlayer(keys, env, QStringLiteral("selvio-test-keys"), song);
    QVERIFY(keys.waitForStarted(3000));
    const auto endTools = qScopeGuard([&] {
        keys.kill();
        pads.kill();
        keys.waitForFinished(3000);
        pads.waitForFinished(3000);
    });

    QTRY_COMPARE_WITH_TIMEOUT(window.MMA(0)->FileName(), studio_.stockPath(3), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(window.lblStop(0)->isHidden(), 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(dumped.contains("Note On") && dumped.contains("Note Off"),
                              dumped.constData(), 5000);
    qInfo().noquote() << "pads read:" << dumped.simplified().left(400);
}

// The PulseAudio desktop's path: aplaymidi (alsa-utils) plays into the sequencer port, aseqdump
// reads the feedback.
void RemoteProgramsTest::midiThroughAlsaSequencer() {
    if (!AlsaMidiPort::available())
        QSKIP("this kernel offers no ALSA sequencer (/dev/snd/seq), so that path cannot run here");
    if (QStandardPaths::findExecutable(QStringLiteral("aplaymidi")).isEmpty())
        QSKIP("aplaymidi and aseqdump (alsa-utils) are not installed");
    frmStudio& window = studio_.openWindow();
    window.show();
    RemoteSettings settings;
    settings.oscPort = 0;
    auto* wall = new StudioCartWall(window);
    std::unique_ptr<AlsaMidiPort> port = AlsaMidiPort::open(
        settings, [&](const Command& command) { runCommand(*wall, command, Origin::Midi); });
    QVERIFY(port != nullptr);
    connect(wall, &CartWall::playStateChanged, port.get(), &MidiPort::sendState);

    QProcess pads;
    QByteArray dumped;
    connect(&pads, &QProcess::readyReadStandardOutput,
            [&] { dumped += pads.readAllStandardOutput(); });
    pads.start(QStringLiteral("aseqdump"),
               {QStringLiteral("-p"), QString::fromUtf8(kMidiPortName)});
    QVERIFY(pads.waitForStarted(3000));
    QTemporaryDir dir;
    const QString song = dir.filePath(QStringLiteral("keys.mid"));
    {
        QFile file(song);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            midiFile({{240, QByteArray("\x90\x27\x64", 3)}, {480, QByteArray("\x90\x3C\x64", 3)}}));
    }
    QProcess keys;
    keys.start(QStringLiteral("aplaymidi"),
               {QStringLiteral("-p"), QString::fromUtf8(kMidiPortName), song});
    QVERIFY(keys.waitForStarted(3000));
    QTRY_COMPARE_WITH_TIMEOUT(window.MMA(0)->FileName(), studio_.stockPath(3), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(window.lblStop(0)->isHidden(), 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(dumped.contains("Note on") && dumped.contains("Note off"),
                              dumped.constData(), 5000);
    keys.waitForFinished(3000);
    pads.kill();
    pads.waitForFinished(3000);
}

QTEST_MAIN(RemoteProgramsTest)
#include "test_remote_programs.moc"
