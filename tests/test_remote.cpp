// Remote start: the OSC and MIDI message handling as tables (bytes in, commands out), then the
// real thing: oscsend presses and stops the window's buttons, oscdump reads the state feedback,
// and through a private PipeWire pw-midiplay presses and stops while pw-mididump reads the pads'
// feedback. Presses act while a modal dialog is open; a taken port leaves the player running.
#include "app/main_window.h"
#include "remote/address_filter.h"
#include "remote/midi_alsa.h"
#include "remote/midi_parser.h"
#include "remote/midi_port.h"
#include "remote/osc_decoding.h"
#include "remote/osc_server.h"
#include "remote/remote.h"
#include "remote/remote_control.h"
#include "support/modal.h"
#include "support/private_pipewire.h"
#include "support/studio.h"
#include "support/udp_port.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using namespace selvio;
using namespace selvio::remote;
using selvio::test::StudioFixture;

Q_DECLARE_METATYPE(QList<selvio::remote::Command>)

namespace {

constexpr int kServerStartMs = 10000;

Command press(int i) { return {Action::Press, i}; }
Command stopSlot(int k) { return {Action::Stop, k}; }

// One OSC message as liblo serialises it; type 'i' int32, 'f' float, 's' string.
QByteArray oscMessage(const char* address, const char* types = "", double value = 0,
                      const char* text = "x") {
    lo_message message = lo_message_new();
    for (const char* t = types; *t != '\0'; ++t) {
        if (*t == 'i') lo_message_add_int32(message, static_cast<int>(value));
        if (*t == 'f') lo_message_add_float(message, static_cast<float>(value));
        if (*t == 's') lo_message_add_string(message, text);
    }
    std::size_t size = 0;
    void* data = lo_message_serialise(message, address, nullptr, &size);
    QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
    std::free(data);
    lo_message_free(message);
    return bytes;
}

QByteArray bigEndian32(std::uint32_t value) {
    const std::uint32_t network = htonl(value);
    return QByteArray(reinterpret_cast<const char*>(&network), 4);
}

// A bundle of elements with a time tag seconds away from now (0: the "immediately" tag).
QByteArray oscBundle(const QList<QByteArray>& elements, int secondsFromNow) {
    const OscTime now = oscTimeNow();
    QByteArray bytes("#bundle", 8);
    if (secondsFromNow == 0) {
        bytes += bigEndian32(0) + bigEndian32(1);
    } else {
        bytes += bigEndian32(static_cast<std::uint32_t>(static_cast<std::int64_t>(now.seconds) +
                                                        secondsFromNow)) +
                 bigEndian32(now.fraction);
    }
    for (const QByteArray& element : elements)
        bytes += bigEndian32(static_cast<std::uint32_t>(element.size())) + element;
    return bytes;
}

QList<Command> decode(const QByteArray& packet) {
    const auto decoded = decodeOscPacket({reinterpret_cast<const std::uint8_t*>(packet.constData()),
                                          static_cast<std::size_t>(packet.size())},
                                         oscTimeNow());
    return QList<Command>(decoded.commands.begin(), decoded.commands.end());
}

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

}  // namespace

class RemoteTest : public QObject {
    Q_OBJECT

private slots:
    void oscDecoding_data();
    void oscDecoding();
    void midiParsing_data();
    void midiParsing();
    void addressFilter_data();
    void addressFilter();
    void settingsRead();

    void oscPressAndStopWithFeedback();
    void pressesActWhileDialogIsOpen();
    void userButtonWithoutSoundOpensNothing();
    void portTakenLeavesPlayerRunning();
    void programListensOnceShown();
    void midiPressAndStopWithFeedback();
    void midiThroughAlsaSequencer();

private:
    StudioFixture studio_;
};

void RemoteTest::oscDecoding_data() {
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QList<Command>>("commands");
    const QList<Command> none;
    const QByteArray press3 = oscMessage("/selvio/press", "i", 3);

    QTest::newRow("press int") << press3 << QList{press(3)};
    QTest::newRow("press whole float") << oscMessage("/selvio/press", "f", 18) << QList{press(18)};
    QTest::newRow("press fraction") << oscMessage("/selvio/press", "f", 2.5) << none;
    QTest::newRow("press out of range") << oscMessage("/selvio/press", "i", 19) << none;
    QTest::newRow("press negative") << oscMessage("/selvio/press", "i", -1) << none;
    QTest::newRow("press string") << oscMessage("/selvio/press", "s") << none;
    QTest::newRow("press no argument") << oscMessage("/selvio/press") << none;
    QTest::newRow("press two arguments") << oscMessage("/selvio/press", "ii", 3) << none;
    QTest::newRow("stop") << oscMessage("/selvio/stop", "i", 2) << QList{stopSlot(2)};
    QTest::newRow("stop out of range") << oscMessage("/selvio/stop", "i", 4) << none;
    QTest::newRow("stop all") << oscMessage("/selvio/stopall") << QList{Command{Action::StopAll}};
    QTest::newRow("stop all with argument") << oscMessage("/selvio/stopall", "i", 1) << none;
    QTest::newRow("subscribe") << oscMessage("/selvio/subscribe")
                               << QList{Command{Action::Subscribe}};
    QTest::newRow("unknown address") << oscMessage("/selvio/pres", "i", 3) << none;
    QTest::newRow("pattern address") << oscMessage("/selvio/pre*", "i", 3) << none;
    QTest::newRow("truncated") << press3.left(press3.size() - 4) << none;
    QTest::newRow("cut mid type tags") << press3.left(16) << none;
    QTest::newRow("garbage") << QByteArray("\xff\x00\x13\x37garbage!", 12) << none;
    QTest::newRow("empty") << QByteArray() << none;
    QTest::newRow("oversized") << press3 + QByteArray(8192, '\0') << none;
    QTest::newRow("bundle now") << oscBundle({press3, oscMessage("/selvio/stop", "i", 1)}, 0)
                                << QList{press(3), stopSlot(1)};
    QTest::newRow("bundle in the past") << oscBundle({press3}, -60) << QList{press(3)};
    QTest::newRow("bundle in the future") << oscBundle({press3}, 60) << none;
    QTest::newRow("nested bundles")
        << oscBundle({oscBundle({press3}, 0), press3}, 0) << QList{press(3), press(3)};
    QTest::newRow("future bundle inside") << oscBundle({oscBundle({press3}, 60)}, 0) << none;
    QByteArray badSize = oscBundle({press3}, 0);
    badSize.replace(16, 4, bigEndian32(4096));
    QTest::newRow("bundle element too long") << badSize << none;
    QTest::newRow("bundle cut") << oscBundle({press3}, 0).left(18) << none;
    QTest::newRow("valid beside malformed")
        << oscBundle({QByteArray("/x\0\0,q\0\0", 8), press3}, 0) << none;
}

void RemoteTest::oscDecoding() {
    QFETCH(QByteArray, packet);
    QFETCH(QList<Command>, commands);
    QCOMPARE(decode(packet), commands);
}

void RemoteTest::midiParsing_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QList<Command>>("commands");
    const QList<Command> none;
    auto row = [](const char* name, std::initializer_list<int> bytes, int channel,
                  QList<Command> commands) {
        QByteArray data;
        for (const int b : bytes) data += static_cast<char>(b);
        QTest::newRow(name) << data << channel << commands;
    };
    row("note on", {0x90, 36, 100}, 0, {press(0)});
    row("last button", {0x9F, 54, 1}, 0, {press(18)});
    row("velocity 0 is a note off", {0x90, 36, 0}, 0, none);
    row("note off", {0x80, 36, 100}, 0, none);
    row("stop notes", {0x90, 60, 9, 63, 9, 64, 9}, 0,
        {stopSlot(0), stopSlot(3), Command{Action::StopAll}});
    row("unmapped notes", {0x90, 35, 9, 55, 9, 65, 9}, 0, none);
    row("running status", {0x90, 36, 100, 37, 100, 38, 0, 39, 1}, 0,
        {press(0), press(1), press(3)});
    row("clock and active sensing inside", {0x90, 0xF8, 36, 0xFE, 100}, 0, {press(0)});
    row("system exclusive read past", {0xF0, 36, 100, 0xF7, 0x90, 37, 100}, 0, {press(1)});
    row("status byte ends system exclusive", {0xF0, 1, 0x90, 38, 100}, 0, {press(2)});
    row("no running status after sysex", {0x90, 36, 1, 0xF0, 1, 2, 0xF7, 37, 100}, 0, {press(0)});
    row("song position read past", {0xF2, 36, 100, 0x90, 38, 1}, 0, {press(2)});
    row("program change", {0xC0, 36, 37, 0x90, 36, 1}, 0, {press(0)});
    row("data before any status", {36, 100, 37}, 0, none);
    row("chosen channel", {0x92, 36, 1, 0x90, 37, 1}, 3, {press(0)});
    row("cut message", {0x90, 36}, 0, none);
}

void RemoteTest::midiParsing() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, channel);
    QFETCH(QList<Command>, commands);
    MidiParser parser;
    MidiMap map;
    map.channel = channel;
    QList<Command> got;
    decodeMidi(parser, map,
               {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                static_cast<std::size_t>(bytes.size())},
               [&](const Command& command) { got.append(command); });
    QCOMPARE(got, commands);
}

void RemoteTest::addressFilter_data() {
    QTest::addColumn<QStringList>("allow");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<bool>("allowed");
    const QStringList lan{QStringLiteral("192.168.10.0/24"), QStringLiteral("10.0.0.7"),
                          QStringLiteral("fd00::/8"), QStringLiteral("studio-desk"),
                          QStringLiteral("10.1.0.0/33")};
    QTest::newRow("in subnet") << lan << QStringLiteral("192.168.10.200") << true;
    QTest::newRow("outside subnet") << lan << QStringLiteral("192.168.11.1") << false;
    QTest::newRow("single address") << lan << QStringLiteral("10.0.0.7") << true;
    QTest::newRow("next address") << lan << QStringLiteral("10.0.0.8") << false;
    QTest::newRow("ipv6 subnet") << lan << QStringLiteral("fd12::1") << true;
    QTest::newRow("bad prefix left out") << lan << QStringLiteral("10.1.0.1") << false;
    QTest::newRow("loopback not listed") << lan << QStringLiteral("127.0.0.1") << false;
    QTest::newRow("everything") << QStringList{QStringLiteral("0.0.0.0/0")}
                                << QStringLiteral("203.0.113.9") << true;
}

void RemoteTest::addressFilter() {
    QFETCH(QStringList, allow);
    QFETCH(QString, sender);
    QFETCH(bool, allowed);
    QStringList rejected;
    const AddressFilter filter = AddressFilter::fromList(allow, &rejected);
    QCOMPARE(filter.allows(*parseIpAddress(sender)), allowed);
    if (allow.size() > 1)
        QCOMPARE(rejected,
                 (QStringList{QStringLiteral("studio-desk"), QStringLiteral("10.1.0.0/33")}));
}

void RemoteTest::settingsRead() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SelvioPlayer1.conf"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "[Remote]\nOscPort=9555\nOscListen=192.168.10.5\n"
            "OscAllow=192.168.10.0/24, 10.0.0.7\nMidiFirstNote=48\nMidiStopNote=200\n"
            "MidiChannel=ten\nMidiConnect=Launchpad Mini, nanoPAD2\n");
    }
    const QSettings file(path, QSettings::IniFormat);
    const RemoteSettings read = readRemoteSettings(file);
    QCOMPARE(read.oscPort, 9555);
    QCOMPARE(read.oscListen, QStringLiteral("192.168.10.5"));
    QCOMPARE(read.oscAllow,
             (QStringList{QStringLiteral("192.168.10.0/24"), QStringLiteral("10.0.0.7")}));
    QCOMPARE(read.midi.firstNote, 48);
    QCOMPARE(read.midi.stopNote, 60);  // out of range: the default
    QCOMPARE(read.midi.channel, 0);    // not a number: the default
    QCOMPARE(read.midiConnect,
             (QStringList{QStringLiteral("Launchpad Mini"), QStringLiteral("nanoPAD2")}));

    const QSettings empty(dir.filePath(QStringLiteral("none.conf")), QSettings::IniFormat);
    const RemoteSettings defaults = readRemoteSettings(empty);
    QCOMPARE(defaults.oscPort, kDefaultOscPort);
    QCOMPARE(defaults.oscListen, QStringLiteral("127.0.0.1"));
    QVERIFY(defaults.oscAllow.isEmpty());
}

void RemoteTest::oscPressAndStopWithFeedback() {
    frmStudio& window = studio_.openWindow();
    window.show();
    RemoteSettings settings;
    settings.oscPort = selvio::test::freeUdpPort();
    auto* remote = new Remote(window, settings);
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

void RemoteTest::pressesActWhileDialogIsOpen() {
    frmStudio& window = studio_.openWindow();
    window.show();
    RemoteSettings settings;
    settings.oscPort = selvio::test::freeUdpPort();
    auto* remote = new Remote(window, settings);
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

void RemoteTest::userButtonWithoutSoundOpensNothing() {
    frmStudio& window = studio_.openWindow();
    window.setUserSoundPath(0, QString());
    runCommand(window, press(frmStudio::kStockButtons));
    QCOMPARE(window.buttonEditor(), nullptr);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // A stop of a slot with no overlay shown does nothing.
    runCommand(window, stopSlot(2));
    runCommand(window, Command{Action::StopAll});
    QVERIFY(window.MMA(2)->FileName().isEmpty());
}

void RemoteTest::portTakenLeavesPlayerRunning() {
    frmStudio& window = studio_.openWindow();
    RemoteSettings settings;
    settings.oscPort = selvio::test::freeUdpPort();
    const auto first = OscServer::open(
        settings, [](const Command&) {}, [](int) { return false; });
    QVERIFY(first != nullptr);
    auto* remote = new Remote(window, settings);
    QCOMPARE(remote->osc(), nullptr);
    runCommand(window, press(2));
    QTRY_COMPARE(window.MMA(0)->FileName(), studio_.stockPath(2));
}

// The program itself, with the port from its settings file: it answers a subscription once its
// window is on the screen.
void RemoteTest::programListensOnceShown() {
    QTemporaryDir config;
    const int port = selvio::test::freeUdpPort();
    QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("SelvioPlayer1"))));
    {
        QFile file(config.filePath(QStringLiteral("SelvioPlayer1/SelvioPlayer1.conf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Remote]\nOscPort=%1\n").arg(port).toLatin1());
    }
    QProcess player;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    player.setProcessEnvironment(env);
    player.start(QStringLiteral(SELVIO_PLAYER_PATH), QStringList{});
    QVERIFY(player.waitForStarted(5000));
    const auto end = qScopeGuard([&] {
        player.kill();
        player.waitForFinished(5000);
    });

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

void RemoteTest::midiPressAndStopWithFeedback() {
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
    auto* remote = new Remote(window, settings);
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
    keys.setProcessEnvironment(env);
    keys.start(QStringLiteral("pw-midiplay"),
               {QStringLiteral("-P"), QStringLiteral("node.name=selvio-test-keys"),
                QStringLiteral("--target"), QStringLiteral("0"), song});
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
void RemoteTest::midiThroughAlsaSequencer() {
    if (!AlsaMidiPort::available())
        QSKIP("this kernel offers no ALSA sequencer (/dev/snd/seq), so that path cannot run here");
    if (QStandardPaths::findExecutable(QStringLiteral("aplaymidi")).isEmpty())
        QSKIP("aplaymidi and aseqdump (alsa-utils) are not installed");
    frmStudio& window = studio_.openWindow();
    window.show();
    RemoteSettings settings;
    settings.oscPort = 0;
    std::unique_ptr<AlsaMidiPort> port =
        AlsaMidiPort::open(settings, [&](const Command& command) { runCommand(window, command); });
    QVERIFY(port != nullptr);
    auto* watch = new PlayStateWatch(window);
    connect(watch, &PlayStateWatch::changed, port.get(), &MidiPort::sendState);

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

QTEST_MAIN(RemoteTest)
#include "test_remote.moc"
