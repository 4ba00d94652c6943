// Remote start, the message handling as tables: OSC packets and MIDI bytes in, commands out; the
// address filter and the settings as read. The real thing, with real programs on the other end,
// is test_remote_programs.
#include "remote/address_filter.h"
#include "remote/midi_parser.h"
#include "remote/osc_decoding.h"
#include "remote/remote_settings.h"
#include "support/osc_packets.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace selvio::remote;
using selvio::test::bigEndian32;
using selvio::test::oscBundle;
using selvio::test::oscMessage;

Q_DECLARE_METATYPE(QList<selvio::remote::Command>)

namespace {

Command press(int i) { return {Action::Press, i}; }
Command stopSlot(int k) { return {Action::Stop, k}; }

QList<Command> decode(const QByteArray& packet) {
    const auto decoded = decodeOscPacket({reinterpret_cast<const std::uint8_t*>(packet.constData()),
                                          static_cast<std::size_t>(packet.size())},
                                         oscTimeNow());
    return QList<Command>(decoded.commands.begin(), decoded.commands.end());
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

QTEST_GUILESS_MAIN(RemoteTest)
#include "test_remote.moc"
