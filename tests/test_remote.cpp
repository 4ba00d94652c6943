// Remote start, the message handling as tables: OSC packets and MIDI bytes in, commands out, and
// bundles' time tags in, commands for later out; the address filter and the settings as read.
// The real thing, with real programs on the other end, is test_remote_programs.
#include "remote/address_filter.h"
#include "remote/midi_parser.h"
#include "remote/osc_decoding.h"
#include "remote/remote_settings.h"
#include "support/osc_packets.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <lo/lo.h>

#include <cmath>
#include <cstring>
#include <ctime>

using namespace selvio::remote;
using selvio::test::bigEndian32;
using selvio::test::oscBundle;
using selvio::test::oscMessage;

// These registrations let the data tables below carry command lists, scheduled command lists, time
// tags and single commands as columns, so that QFETCH can read them back.
Q_DECLARE_METATYPE(QList<selvio::remote::Command>)
Q_DECLARE_METATYPE(QList<selvio::remote::ScheduledCommand>)
Q_DECLARE_METATYPE(selvio::remote::OscTime)
Q_DECLARE_METATYPE(selvio::remote::Command)

namespace {

// Shorthands for the expected commands in the tables. Each fills Command in brace order: action,
// then number, then seconds. fadeAll puts 0 where a slot number would go.
Command press(int i) { return {Action::Press, i}; }
Command stopSlot(int k) { return {Action::Stop, k}; }
Command fade(int k, float seconds) { return {Action::Fade, k, seconds}; }
Command fadeAll(float seconds) { return {Action::FadeAll, 0, seconds}; }

// A message whose arguments each have a value of their own: 'i' int32, 'f' float, 's' a string.
QByteArray oscArguments(const char* address, const char* types, const QList<double>& values) {
    // Builds a liblo message directly, so that int and float arguments can be mixed in one
    // message, each with a value of its own.
    lo_message message = lo_message_new();
    // Runs until the type string's terminating NUL. values.value(i) yields 0.0 past the list's
    // end, so a type with no matching value still gets an argument.
    for (qsizetype i = 0; types[i] != '\0'; ++i) {
        const double value = values.value(i);
        // Int arguments truncate the double, so a fractional slot must be sent with 'f' to stay a
        // fraction.
        if (types[i] == 'i') lo_message_add_int32(message, static_cast<int>(value));
        if (types[i] == 'f') lo_message_add_float(message, static_cast<float>(value));
        // A string always carries "x" and ignores its value; it only tests a wrong type. Type
        // letters other than i, f and s add nothing.
        if (types[i] == 's') lo_message_add_string(message, "x");
    }
    return selvio::test::serialisedAndFreed(message, address);
}

// The time tags' table runs at a now of its own, half-way through a second of 2026, so that the
// times from it are exact.
constexpr OscTime kNow{4'000'000'000u, 0x8000'0000u};

// kNow moved by a number of quarter seconds.
OscTime quarters(std::int64_t count) {
    // Counts kNow in quarter seconds: seconds times 4 plus the fraction's top two bits. For kNow
    // that is 4e9·4 + 2. quarters(1) then gives 16'000'000'003, which is seconds 4'000'000'000
    // with fraction 3<<30 = 0xC000'0000.
    const std::int64_t total = std::int64_t{kNow.seconds} * 4 + (kNow.fraction >> 30) + count;
    return {static_cast<std::uint32_t>(total / 4), static_cast<std::uint32_t>(total % 4) << 30};
}
// The nanoseconds in a quarter second, so that expected delays can be written as counts of
// quarters.
constexpr std::int64_t kQuarterNs = 250'000'000;

// Lays a bundle out by hand at an exact tag. The 8 bytes are "#bundle" with its NUL, then the tag
// as two big-endian words, then each element behind its big-endian byte size. Elements are
// appended as given, with nothing padded.
QByteArray bundleAt(OscTime tag, const QList<QByteArray>& elements) {
    QByteArray bytes =
        QByteArray("#bundle", 8) + bigEndian32(tag.seconds) + bigEndian32(tag.fraction);
    for (const QByteArray& element : elements)
        bytes += bigEndian32(static_cast<std::uint32_t>(element.size())) + element;
    return bytes;
}

// Decodes against the real clock, so bundles timed relative to now behave as they would live. Only
// the commands to run at once are kept: scheduled commands and refusals are dropped, which is why
// "bundle for later" expects none.
QList<Command> decode(const QByteArray& packet) {
    const auto decoded = decodeOscPacket({reinterpret_cast<const std::uint8_t*>(packet.constData()),
                                          static_cast<std::size_t>(packet.size())},
                                         oscTimeNow());
    // Copied into a QList so that QCOMPARE can compare and print it.
    return QList<Command>(decoded.commands.begin(), decoded.commands.end());
}

}  // namespace

// QtTest runs each slot once per row of the _data slot of the same name.
class RemoteTest : public QObject {
    Q_OBJECT

private slots:
    void oscDecoding_data();
    void oscDecoding();
    void timeTags_data();
    void timeTags();
    void timeFromNow_data();
    void timeFromNow();
    void timeMessage();
    void midiParsing_data();
    void midiParsing();
    void addressFilter_data();
    void addressFilter();
    void settingsRead();
    void noteClashes_data();
    void noteClashes();
};

// From the rows: press takes 0 to 18, as an int or a whole float, with exactly one argument. Stop
// refuses 4. stopall and subscribe take no argument. Anything malformed yields no command at all.
void RemoteTest::oscDecoding_data() {
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QList<Command>>("commands");
    const QList<Command> none;
    // Reused as the base for the truncated and bundled rows.
    const QByteArray press3 = oscMessage("/selvio/press", "i", 3);

    QTest::newRow("press int") << press3 << QList{press(3)};
    QTest::newRow("press whole float") << oscMessage("/selvio/press", "f", 18) << QList{press(18)};
    QTest::newRow("press fraction") << oscMessage("/selvio/press", "f", 2.5) << none;
    // 19 is one past the highest button, which the whole-float row shows to be 18.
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
    // Addresses are matched literally; an OSC pattern that would match /selvio/press gives
    // nothing.
    QTest::newRow("pattern address") << oscMessage("/selvio/pre*", "i", 3) << none;
    // Dropping the last 4 bytes removes the int argument that the type tags still promise.
    QTest::newRow("truncated") << press3.left(press3.size() - 4) << none;
    QTest::newRow("cut mid type tags") << press3.left(16) << none;
    // The length is given because the text holds a NUL, which would otherwise end it after two
    // bytes.
    QTest::newRow("garbage") << QByteArray("\xff\x00\x13\x37garbage!", 12) << none;
    QTest::newRow("empty") << QByteArray() << none;
    // A valid press followed by 8192 zero bytes is refused as a whole.
    QTest::newRow("oversized") << press3 + QByteArray(8192, '\0') << none;
    QTest::newRow("bundle now") << oscBundle({press3, oscMessage("/selvio/stop", "i", 1)}, 0)
                                << QList{press(3), stopSlot(1)};
    // A bundle a minute late is refused, and one for later is scheduled. Neither adds to the
    // immediate commands.
    QTest::newRow("bundle a minute ago") << oscBundle({press3}, -60) << none;
    QTest::newRow("bundle for later") << oscBundle({press3}, 60) << none;
    // Nested bundles run in the order their elements appear.
    QTest::newRow("nested bundles")
        << oscBundle({oscBundle({press3}, 0), press3}, 0) << QList{press(3), press(3)};
    QTest::newRow("future bundle inside") << oscBundle({oscBundle({press3}, 60)}, 0) << none;
    // Bytes 16 to 19 follow the 8-byte "#bundle" header and the 8-byte tag: they hold the first
    // element's size. Here it is claimed as 4096, far longer than the bundle.
    QByteArray badSize = oscBundle({press3}, 0);
    badSize.replace(16, 4, bigEndian32(4096));
    QTest::newRow("bundle element too long") << badSize << none;
    // 18 bytes stop two bytes into the first element's size field.
    QTest::newRow("bundle cut") << oscBundle({press3}, 0).left(18) << none;
    // The 'q' type tag is unknown. The malformed element also drops the valid press beside it, so
    // nothing from the bundle runs.
    QTest::newRow("valid beside malformed")
        << oscBundle({QByteArray("/x\0\0,q\0\0", 8), press3}, 0) << none;

    // Wraps oscArguments so each fade row can give an int or a float per argument.
    auto fadeRow = [](const char* name, const char* address, const char* types,
                      const QList<double>& values, QList<Command> commands) {
        QTest::newRow(name) << oscArguments(address, types, values) << commands;
    };
    // From these rows: a fade needs a slot, as an int or a whole float, then a length of 0.1 to 30
    // seconds, as an int or a float. Nothing else is allowed.
    fadeRow("fade", "/selvio/fade", "if", {2, 1.5}, {fade(2, 1.5f)});
    fadeRow("fade, slot as a whole float", "/selvio/fade", "ff", {3, 0.5}, {fade(3, 0.5f)});
    fadeRow("fade, whole seconds as an int", "/selvio/fade", "ii", {0, 30}, {fade(0, 30)});
    fadeRow("fade, shortest", "/selvio/fade", "if", {1, 0.1}, {fade(1, 0.1f)});
    // 0.09 lies just below the 0.1 s floor, 30.5 above the 30 s ceiling. NaN and infinity are
    // refused too.
    fadeRow("fade, too short", "/selvio/fade", "if", {1, 0.09}, none);
    fadeRow("fade, no length", "/selvio/fade", "ii", {1, 0}, none);
    fadeRow("fade, negative", "/selvio/fade", "if", {1, -2}, none);
    fadeRow("fade, too long", "/selvio/fade", "if", {1, 30.5}, none);
    fadeRow("fade, not a number", "/selvio/fade", "if", {1, std::nan("")}, none);
    fadeRow("fade, endless", "/selvio/fade", "if", {1, HUGE_VAL}, none);
    fadeRow("fade, slot out of range", "/selvio/fade", "if", {4, 2}, none);
    fadeRow("fade, slot a fraction", "/selvio/fade", "ff", {1.5, 2}, none);
    // Types "is" with one value: the string ignores values, so only the wrong type is tested.
    fadeRow("fade, seconds a string", "/selvio/fade", "is", {1}, none);
    fadeRow("fade, slot alone", "/selvio/fade", "i", {1}, none);
    fadeRow("fade, three arguments", "/selvio/fade", "iff", {1, 2, 2}, none);
    fadeRow("fade all", "/selvio/fadeall", "f", {2.5}, {fadeAll(2.5f)});
    fadeRow("fade all, whole seconds", "/selvio/fadeall", "i", {3}, {fadeAll(3)});
    fadeRow("fade all, too long", "/selvio/fadeall", "f", {31}, none);
    // An empty type string builds a fadeall with no arguments.
    fadeRow("fade all, no length", "/selvio/fadeall", "", {}, none);
    fadeRow("fade all, two lengths", "/selvio/fadeall", "ff", {2, 2}, none);
}

// Compares only the commands to run at once, as decode returns them.
void RemoteTest::oscDecoding() {
    QFETCH(QByteArray, packet);
    QFETCH(QList<Command>, commands);
    QCOMPARE(decode(packet), commands);
}

// Decoded against the fixed kNow, so tags built by quarters() give exact delays. The columns hold
// what runs now, what is scheduled and after how many ns, and how many bundles were refused.
void RemoteTest::timeTags_data() {
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QList<Command>>("commands");
    QTest::addColumn<QList<ScheduledCommand>>("scheduled");
    QTest::addColumn<int>("refused");
    const QList<Command> none;
    const QList<ScheduledCommand> later;
    const QByteArray press3 = oscMessage("/selvio/press", "i", 3);
    const QByteArray stop1 = oscMessage("/selvio/stop", "i", 1);
    const QByteArray fadeAll2 = oscArguments("/selvio/fadeall", "f", {2});
    // A tag of {0, 1} is OSC's "immediately".
    const OscTime immediately{0, 1};
    // Expects a command scheduled count quarters from now, for example 2 → 500'000'000 ns.
    auto in = [](const Command& command, std::int64_t count) {
        return ScheduledCommand{command, count * kQuarterNs};
    };

    QTest::newRow("immediately") << bundleAt(immediately, {press3}) << QList{press(3)} << later
                                 << 0;
    QTest::newRow("zero, as some write immediately")
        << bundleAt({0, 0}, {press3}) << QList{press(3)} << later << 0;
    QTest::newRow("now") << bundleAt(kNow, {press3}) << QList{press(3)} << later << 0;
    // Up to one second late still runs at once. quarters(-5), 1.25 s late, is refused and counted.
    QTest::newRow("half a second late")
        << bundleAt(quarters(-2), {press3}) << QList{press(3)} << later << 0;
    QTest::newRow("a second late")
        << bundleAt(quarters(-4), {press3}) << QList{press(3)} << later << 0;
    QTest::newRow("more than a second late")
        << bundleAt(quarters(-5), {press3}) << none << later << 1;
    // Both elements are scheduled for the bundle's time, 250 ms ahead, and none runs at once.
    QTest::newRow("a quarter ahead") << bundleAt(quarters(1), {press3, stop1}) << none
                                     << QList{in(press(3), 1), in(stopSlot(1), 1)} << 0;
    QTest::newRow("a fade for later")
        << bundleAt(quarters(8), {fadeAll2}) << none << QList{in(fadeAll(2), 8)} << 0;
    // 240 quarters is 60 s, the furthest accepted. 241 quarters, 60.25 s, is refused.
    QTest::newRow("a minute ahead")
        << bundleAt(quarters(240), {press3}) << none << QList{in(press(3), 240)} << 0;
    QTest::newRow("more than a minute ahead")
        << bundleAt(quarters(241), {press3}) << none << later << 1;
    QTest::newRow("a day ahead") << bundleAt(quarters(4 * 86400), {press3}) << none << later << 1;
    // Each late inner bundle is refused and counted on its own, giving 2. The press beside them
    // still runs.
    QTest::newRow("refused beside a bundle that runs")
        << bundleAt(immediately,
                    {press3, bundleAt(quarters(-8), {stop1}), bundleAt(quarters(-8), {stop1})})
        << QList{press(3)} << later << 2;
    // Malformed content inside a bundle that is refused for its time still drops the whole packet.
    // The press does not run, and the refused count stays 0.
    QTest::newRow("garbage in a refused bundle")
        << bundleAt(immediately, {press3, bundleAt(quarters(-8), {QByteArray("/x\0\0,q\0\0", 8)})})
        << none << later << 0;

    // Nested bundles.
    QTest::newRow("for later inside now")
        << bundleAt(immediately, {press3, bundleAt(quarters(2), {stop1})}) << QList{press(3)}
        << QList{in(stopSlot(1), 2)} << 0;
    // An inner "immediately" takes its outer bundle's time, so both commands wait 2 quarters.
    QTest::newRow("immediately inside later takes the outer time")
        << bundleAt(quarters(2), {press3, bundleAt(immediately, {stop1})}) << none
        << QList{in(press(3), 2), in(stopSlot(1), 2)} << 0;
    // Scheduled commands keep the packet's element order, not time order.
    QTest::newRow("later inside later")
        << bundleAt(quarters(2), {bundleAt(quarters(3), {stop1}), press3}) << none
        << QList{in(stopSlot(1), 3), in(press(3), 2)} << 0;
    QTest::newRow("the same time inside") << bundleAt(quarters(2), {bundleAt(quarters(2), {stop1})})
                                          << none << QList{in(stopSlot(1), 2)} << 0;
    // An inner tag earlier than its outer one is refused alone. The outer press is still
    // scheduled.
    QTest::newRow("earlier inside later is refused alone")
        << bundleAt(quarters(2), {press3, bundleAt(quarters(1), {stop1})}) << none
        << QList{in(press(3), 2)} << 1;
    // The outer bundle, a quarter late, runs now. Its inner bundle, earlier still, is refused.
    QTest::newRow("earlier inside a late one is refused alone")
        << bundleAt(quarters(-1), {press3, bundleAt(quarters(-2), {stop1})}) << QList{press(3)}
        << later << 1;
    // 250 quarters, 62.5 s, is beyond a minute, so the outer bundle is refused. Its inner bundle
    // goes with it and is not counted again.
    QTest::newRow("a refused bundle takes what it holds")
        << bundleAt(quarters(250), {press3, bundleAt(quarters(251), {stop1})}) << none << later
        << 1;
}

// Uses kNow rather than the wall clock, so every row is exact.
void RemoteTest::timeTags() {
    QFETCH(QByteArray, packet);
    QFETCH(QList<Command>, commands);
    QFETCH(QList<ScheduledCommand>, scheduled);
    QFETCH(int, refused);
    const auto decoded = decodeOscPacket({reinterpret_cast<const std::uint8_t*>(packet.constData()),
                                          static_cast<std::size_t>(packet.size())},
                                         kNow);
    QCOMPARE(QList<Command>(decoded.commands.begin(), decoded.commands.end()), commands);
    QCOMPARE(QList<ScheduledCommand>(decoded.scheduled.begin(), decoded.scheduled.end()),
             scheduled);
    QCOMPARE(decoded.refused, refused);
    // A refusal is present exactly when at least one bundle was refused.
    QCOMPARE(decoded.refusal != nullptr, refused > 0);
}

// nsFrom(now, tag) is the signed distance from now to tag in nanoseconds.
void RemoteTest::timeFromNow_data() {
    QTest::addColumn<OscTime>("now");
    QTest::addColumn<OscTime>("tag");
    QTest::addColumn<qint64>("ns");
    QTest::newRow("same") << kNow << kNow << qint64{0};
    QTest::newRow("a quarter ahead") << kNow << quarters(1) << qint64{kQuarterNs};
    QTest::newRow("a quarter behind") << kNow << quarters(-1) << -qint64{kQuarterNs};
    // 2^-32 s, the finest a tag can say, rounds to the nearest nanosecond.
    QTest::newRow("a tick") << OscTime{100, 0} << OscTime{100, 1} << qint64{0};
    // Five ticks are 5/2^32 s ≈ 1.16 ns, which rounds to 1.
    QTest::newRow("five ticks") << OscTime{100, 0} << OscTime{100, 5} << qint64{1};

    // The NTP era ends in February 2036 and the seconds count from 0 again.
    QTest::newRow("across the era's end")
        << OscTime{0xFFFF'FFFFu, 0x8000'0000u} << OscTime{0, 0x4000'0000u} << qint64{750'000'000};
    // From second 1 back to 0xFFFF'FFFF of the previous era is 2 s behind, not almost a whole era
    // ahead.
    QTest::newRow("back across the era's end")
        << OscTime{1, 0} << OscTime{0xFFFF'FFFFu, 0} << qint64{-2'000'000'000};
}

void RemoteTest::timeFromNow() {
    QFETCH(OscTime, now);
    QFETCH(OscTime, tag);
    QFETCH(qint64, ns);
    QCOMPARE(nsFrom(now, tag), ns);
}

// /selvio/time as liblo reads it, and the wall clock as a time tag, as liblo reads it too.
void RemoteTest::timeMessage() {
    // The encoded bytes are checked through liblo's own reader, apart from the code that wrote
    // them.
    const auto bytes = encodeOscTime(2, 17, 1.5f, 28.25f);
    int status = 0;
    // liblo takes a non-const buffer, hence the const_cast. status reports a decoding error.
    lo_message message =
        lo_message_deserialise(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), &status);
    QVERIFY(message != nullptr);
    // Frees the message on every exit, including the early return of a failing QCOMPARE.
    const auto freeMessage = qScopeGuard([message] { lo_message_free(message); });
    QCOMPARE(status, 0);
    QCOMPARE(QByteArray(lo_get_path(const_cast<std::uint8_t*>(bytes.data()),
                                    static_cast<ssize_t>(bytes.size()))),
             QByteArray("/selvio/time"));
    QCOMPARE(QByteArray(lo_message_get_types(message)), QByteArray("iiff"));
    // Read as liblo lays the arguments out: four bytes apart, so each is copied out.
    lo_arg** argv = lo_message_get_argv(message);
    // The second argument only picks the type to read: 0 reads an int, 0.0f a float.
    auto value = [&]<class T>(int i, T) {
        T read{};
        std::memcpy(&read, argv[i], sizeof read);
        return read;
    };
    QCOMPARE(value(0, 0), 2);
    QCOMPARE(value(1, 0), 17);
    QCOMPARE(value(2, 0.0f), 1.5f);
    QCOMPARE(value(3, 0.0f), 28.25f);

    // The NTP epoch lies 2'208'988'800 s before the Unix one. 1.5 s after the Unix epoch is second
    // 2'208'988'801 with half a second, 0x8000'0000, as fraction.
    QCOMPARE(oscTimeOfUnixNs(1'500'000'000), (OscTime{2'208'988'801u, 0x8000'0000u}));
    // A negative time borrows a second: -0.25 s is second 2'208'988'799 plus 0.75 s, or
    // 0xC000'0000.
    QCOMPARE(oscTimeOfUnixNs(-250'000'000), (OscTime{2'208'988'799u, 0xC000'0000u}));
    timespec wall{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    const OscTime now = oscTimeNow();
    const lo_timetag fromLiblo = [] {
        lo_timetag tag{};
        lo_timetag_now(&tag);
        return tag;
    }();
    // The two clocks are read one after the other, so they must agree within 5 ms.
    QVERIFY(std::abs(nsFrom(now, {fromLiblo.sec, fromLiblo.frac})) < 5'000'000);
    // The seconds must be the wall clock's Unix seconds, read just before, moved to the NTP epoch.
    QCOMPARE(now.seconds, static_cast<std::uint32_t>(wall.tv_sec + 2'208'988'800LL));
}

// Each row's bytes go to one parser in a single call. Channel 0 takes every channel: 0x9F, the
// sixteenth, still presses. The other values pick one channel.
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
    // The map is left at its defaults. Note 36 presses button 0, and note 54, 36 + 18, presses
    // button 18.
    row("note on", {0x90, 36, 100}, 0, {press(0)});
    row("last button", {0x9F, 54, 1}, 0, {press(18)});
    row("velocity 0 is a note off", {0x90, 36, 0}, 0, none);
    row("note off", {0x80, 36, 100}, 0, none);
    // With the defaults, notes 60 to 63 stop slots 0 to 3, 64 stops all, and 65 fades all over 2
    // s.
    row("stop notes", {0x90, 60, 9, 63, 9, 64, 9}, 0,
        {stopSlot(0), stopSlot(3), Command{Action::StopAll}});
    row("fade note", {0x90, 65, 9}, 0, {fadeAll(2)});
    // 35 lies below the buttons, 55 between buttons and stops, and 66 above the fade note.
    row("unmapped notes", {0x90, 35, 9, 55, 9, 66, 9}, 0, none);
    // Data bytes after a status reuse it. Note 38 at velocity 0 is a note off, so button 2 is
    // skipped.
    row("running status", {0x90, 36, 100, 37, 100, 38, 0, 39, 1}, 0,
        {press(0), press(1), press(3)});
    // Real-time bytes 0xF8 and 0xFE may fall inside a message without breaking it.
    row("clock and active sensing inside", {0x90, 0xF8, 36, 0xFE, 100}, 0, {press(0)});
    row("system exclusive read past", {0xF0, 36, 100, 0xF7, 0x90, 37, 100}, 0, {press(1)});
    // A new status byte ends system exclusive even without 0xF7.
    row("status byte ends system exclusive", {0xF0, 1, 0x90, 38, 100}, 0, {press(2)});
    // After system exclusive, no running status remains, so the bare 37, 100 is ignored.
    row("no running status after sysex", {0x90, 36, 1, 0xF0, 1, 2, 0xF7, 37, 100}, 0, {press(0)});
    // Song position's two data bytes are skipped, not read as a note.
    row("song position read past", {0xF2, 36, 100, 0x90, 38, 1}, 0, {press(2)});
    // Program change takes one data byte, so 36 and then 37, under running status, are both
    // program numbers, never notes.
    row("program change", {0xC0, 36, 37, 0x90, 36, 1}, 0, {press(0)});
    row("data before any status", {36, 100, 37}, 0, none);
    // Channel 3 takes only status low nibble 2, so 0x92 presses and 0x90 is ignored.
    row("chosen channel", {0x92, 36, 1, 0x90, 37, 1}, 3, {press(0)});
    // A message cut short yields nothing.
    row("cut message", {0x90, 36}, 0, none);
}

// decodeMidi calls the callback once for each command it completes.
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

// The list holds a host name and a /33 prefix; fromList rejects both and keeps the rest.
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
    // Loopback is not allowed unless it is listed.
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
    // Every sender in the table is a valid address, so the optional is dereferenced.
    QCOMPARE(filter.allows(*parseIpAddress(sender)), allowed);
    // Only the shared list has entries to reject; the one-entry list has none.
    if (allow.size() > 1)
        QCOMPARE(rejected,
                 (QStringList{QStringLiteral("studio-desk"), QStringLiteral("10.1.0.0/33")}));
}

void RemoteTest::settingsRead() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("SelvioPlayer1.conf"));
    {
        // Scoped so the file is closed, and its text written out, before QSettings reads it below.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "[Remote]\nOscPort=9555\nOscListen=192.168.10.5\n"
            "OscAllow=192.168.10.0/24, 10.0.0.7\nMidiFirstNote=48\nMidiStopNote=200\n"
            "MidiChannel=ten\nMidiConnect=Launchpad Mini, nanoPAD2\nMidiFadeNote=70\n"
            "FadeSeconds=4.5\n");
    }
    // The allow and connect lists are split at commas and trimmed. Out-of-range or non-numeric
    // MIDI values fall back to their defaults.
    const QSettings file(path, QSettings::IniFormat);
    const RemoteSettings read = readRemoteSettings(file);
    QCOMPARE(read.oscPort, 9555);
    QCOMPARE(read.oscListen, QStringLiteral("192.168.10.5"));
    QCOMPARE(read.oscAllow,
             (QStringList{QStringLiteral("192.168.10.0/24"), QStringLiteral("10.0.0.7")}));
    QCOMPARE(read.midi.firstNote, 48);
    QCOMPARE(read.midi.stopNote, 60);  // out of range: the default
    QCOMPARE(read.midi.channel, 0);    // not a number: the default
    QCOMPARE(read.midi.fadeNote, 70);
    QCOMPARE(read.midi.fadeSeconds, 4.5f);
    QCOMPARE(read.midiConnect,
             (QStringList{QStringLiteral("Launchpad Mini"), QStringLiteral("nanoPAD2")}));

    // A file that does not exist yields the defaults, which are checked not to clash with one
    // another.
    const QSettings empty(dir.filePath(QStringLiteral("none.conf")), QSettings::IniFormat);
    const RemoteSettings defaults = readRemoteSettings(empty);
    QCOMPARE(defaults.oscPort, kDefaultOscPort);
    QCOMPARE(defaults.oscListen, QStringLiteral("127.0.0.1"));
    QVERIFY(defaults.oscAllow.isEmpty());
    QCOMPARE(defaults.midi.fadeNote, 65);
    QCOMPARE(defaults.midi.fadeSeconds, 2.0f);
    QVERIFY(midiNoteClashes(defaults.midi).isEmpty());

    // A length below 0.1 s, above 30 s, or not a number falls back to 2 s. The file is truncated
    // and rewritten each round.
    for (const char* seconds : {"0.05", "31", "two"}) {
        const QString fadePath = dir.filePath(QStringLiteral("fade.conf"));
        QFile fadeFile(fadePath);
        QVERIFY(fadeFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        fadeFile.write(QByteArray("[Remote]\nFadeSeconds=") + seconds + "\n");
        fadeFile.close();
        const QSettings fadeSettings(fadePath, QSettings::IniFormat);
        QCOMPARE(readRemoteSettings(fadeSettings).midi.fadeSeconds, 2.0f);
    }
}

// Buttons take firstNote to firstNote + 18, and stops take stopNote to stopNote + 4, the last one
// stopping all. The rows show that on a clash pressing wins over stopping, and both win over
// fading.
void RemoteTest::noteClashes_data() {
    QTest::addColumn<int>("firstNote");
    QTest::addColumn<int>("stopNote");
    QTest::addColumn<int>("fadeNote");
    QTest::addColumn<QStringList>("clashes");
    QTest::addColumn<int>("note");  // one of the clashing notes, and what it does
    QTest::addColumn<Command>("command");
    QTest::newRow("apart") << 36 << 60 << 65 << QStringList{} << 65 << fadeAll(2);
    // 65 − 48 = 17, so the fade note presses button 17 instead of fading.
    QTest::newRow("fade among the buttons")
        << 48 << 70 << 65
        << QStringList{QStringLiteral("[Remote] MidiFadeNote 65 also presses button 17 "
                                      "(MidiFirstNote 48); it presses, and no note fades")}
        << 65 << press(17);
    // 64 is stopNote + 4, the stop-all note, so stopping wins over the fade.
    QTest::newRow("fade on stop all")
        << 36 << 60 << 64
        << QStringList{QStringLiteral("[Remote] MidiFadeNote 64 also stops (MidiStopNote 60); it "
                                      "stops, and no note fades")}
        << 64 << Command{Action::StopAll};
    // Buttons 48 to 66 cover stops 60 to 64. Fade note 62 is button 14, and note 60 presses button
    // 12.
    QTest::newRow("buttons over the stops, fade over both")
        << 48 << 60 << 62
        << QStringList{QStringLiteral("[Remote] notes 60–64 both press buttons (MidiFirstNote 48) "
                                      "and stop (MidiStopNote 60); they press"),
                       QStringLiteral("[Remote] MidiFadeNote 62 also presses button 14 "
                                      "(MidiFirstNote 48); it presses, and no note fades")}
        << 60 << press(12);
    // Stop note 54 is also button 18, 54 − 36.
    QTest::newRow("one note shared")
        << 36 << 54 << 65
        << QStringList{QStringLiteral("[Remote] note 54 both press buttons (MidiFirstNote 36) and "
                                      "stop (MidiStopNote 54); they press")}
        << 54 << press(18);
    // The buttons would run to 143 and the stops to 129: only the notes that exist are named.
    QTest::newRow("both past the highest note")
        << 125 << 125 << 65
        << QStringList{QStringLiteral("[Remote] notes 125–127 both press buttons (MidiFirstNote "
                                      "125) and stop (MidiStopNote 125); they press")}
        << 127 << press(2);
    // Buttons from 110 end at 127. Stops from 127 have only that note, which presses button 17.
    QTest::newRow("one note left at the top")
        << 110 << 127 << 65
        << QStringList{QStringLiteral("[Remote] note 127 both press buttons (MidiFirstNote 110) "
                                      "and stop (MidiStopNote 127); they press")}
        << 127 << press(17);
}

void RemoteTest::noteClashes() {
    QFETCH(int, firstNote);
    QFETCH(int, stopNote);
    QFETCH(int, fadeNote);
    QFETCH(QStringList, clashes);
    QFETCH(int, note);
    QFETCH(Command, command);
    MidiMap map;
    map.firstNote = firstNote;
    map.stopNote = stopNote;
    map.fadeNote = fadeNote;
    QCOMPARE(midiNoteClashes(map), clashes);
    // noteOn shows which meaning the clashing note takes in the end.
    QCOMPARE(map.noteOn(1, note), std::optional<Command>(command));
}

QTEST_GUILESS_MAIN(RemoteTest)
#include "test_remote.moc"
