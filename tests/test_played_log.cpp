// The played log in the program (each play's line as the file holds it is test_played_line's):
// each way a play ends, in a real window with a log folder of the test's own; a folder that
// cannot be written (gone, a write failing part way, a link or a FIFO in the place of the day's
// file) losing only its own lines, said once, while the sounds play; a stalled share that holds
// up neither the window nor its close; no folder set, no log; and the program keeping the folder
// --played-log gives it, pressed over OSC.

#include "app/command_line.h"
#include "app/main_window.h"
#include "app/studio_cart_wall.h"
#include "base/steady_clock.h"
#include "playlog/played_log.h"
#include "resources/stock_sounds.h"
#include "settings/settings_file.h"
#include "support/captured_stderr.h"
#include "support/fixtures.h"
#include "support/osc_packets.h"
#include "support/player_process.h"
#include "support/stalled_share.h"
#include "support/studio.h"
#include "support/udp_port.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <optional>

using namespace selvio;
using test::StudioFixture;

namespace {

// One line's fields, read as RFC 4180 has them written.
QStringList csvFields(const QString& line) {
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted && c == QLatin1Char('"') && i + 1 < line.size() &&
            line.at(i + 1) == QLatin1Char('"')) {
            fields.last() += c;
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char(',') && !quoted) {
            fields << QString();
        } else {
            fields.last() += c;
        }
    }
    return fields;
}

// The lines of the folder's daily files, oldest day first, each file's header checked and left
// out. A play's line may hold a quoted CRLF: the lines are split where no quote is open.
QList<QStringList> playedLines(const QString& folder) {
    QList<QStringList> lines;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QStringLiteral("played-*.csv")}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        // Made, and its first line not written yet.
        if (text.isEmpty()) continue;
        QStringList records;
        QString record;
        bool quoted = false;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('"')) quoted = !quoted;
            if (!quoted && text.mid(i, 2) == QLatin1String("\r\n")) {
                records << record;
                record.clear();
                ++i;
                continue;
            }
            record += text.at(i);
        }
        if (records.isEmpty() ||
            records.first() + QStringLiteral("\r\n") != QString::fromUtf8(playlog::playedHeader()))
            lines << QStringList{QStringLiteral("no header in ") + name};
        for (qsizetype i = 1; i < records.size(); ++i) lines << csvFields(records.at(i));
        if (!record.isEmpty()) lines << QStringList{QStringLiteral("not ended by CRLF: ") + record};
    }
    return lines;
}

QString caption(int stockButton) {
    return QString::fromUtf8(stock::kStockSounds[static_cast<std::size_t>(stockButton)].caption);
}

// Button, how it started and how it ended, as one text: "3 midi replaced".
QString summary(const QStringList& fields) {
    return fields.size() == 8 ? QStringList{fields[2], fields[5], fields[6]}.join(QLatin1Char(' '))
                              : fields.join(QLatin1Char('|'));
}

// The times and seconds heard of a line agree with each other and with the clock.
void checkTimes(const QStringList& fields) {
    static const QRegularExpression iso(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"));
    QVERIFY2(iso.match(fields[0]).hasMatch(), qPrintable(fields[0]));
    QVERIFY2(iso.match(fields[1]).hasMatch(), qPrintable(fields[1]));
    const QDateTime start = QDateTime::fromString(fields[0], Qt::ISODateWithMs);
    const QDateTime end = QDateTime::fromString(fields[1], Qt::ISODateWithMs);
    QCOMPARE(start.offsetFromUtc(), QDateTime::currentDateTime().offsetFromUtc());
    QVERIFY(start <= end);
    QVERIFY(qAbs(start.secsTo(QDateTime::currentDateTime())) < 60);
    bool ok = false;
    const double heard = fields[7].toDouble(&ok);
    QVERIFY(ok);
    QVERIFY2(qAbs(static_cast<double>(start.msecsTo(end)) / 1000.0 - heard) < 0.1,
             qPrintable(fields.join(QLatin1Char('|'))));
}

// How a test ends its play.
enum class Way { End, Stop, Fade, Replaced, Close, Restart };

// What keeps the folder from being written, or the day's file from being taken: a file size
// limit stands for a full disk (a write that fails part way through the line), since the day's
// file is never a link to /dev/full or a device.
enum class Unwritable {
    Removed,
    MissingAtStart,
    SizeLimit,
    LinkToAFile,
    LinkToNothing,
    FifoRead,
    FifoUnread
};

// A window over stock sounds of the test's own and a played log in a folder of its own. The log
// outlives the window, as in the program.
struct LoggedStudio {
    explicit LoggedStudio(const QString& logFolder)
        : log(logFolder), studio(3.0), window(studio.openWindow()) {
        window.setPlayedLog(&log);
        window.show();
        wall = new StudioCartWall(window);
    }
    // A mouse press on a button, or on a slot's STOP overlay.
    void click(const QWidget* element) { test::pressAt(window, test::centreOf(element)); }
    // The slot's end is done (its PlayEnd handled, its play told to the log).
    bool freed(int slot) const { return window.MMA(slot)->FileName().isEmpty(); }
    bool playing(int slot) const {
        return window.MMA(slot)->State() == AudioPlayer::StatePlaying &&
               !window.lblStop(slot)->isHidden();
    }

    playlog::PlayedLog log;
    StudioFixture studio;
    frmStudio& window;
    StudioCartWall* wall = nullptr;
};

// An OSC controller on the loopback: presses and stops, and the button states it is sent.
class OscController {
public:
    explicit OscController(int port)
        : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to_.sin_port = htons(static_cast<std::uint16_t>(port));
    }
    ~OscController() { ::close(socket_); }
    OscController(const OscController&) = delete;
    OscController& operator=(const OscController&) = delete;

    void send(const QByteArray& message) {
        ::sendto(socket_, message.constData(), static_cast<std::size_t>(message.size()), 0,
                 reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }
    // Subscribes until the player answers with every button's state; then true. (A renewal is
    // not answered: once answered it sends no more.)
    bool subscribed() {
        receive();
        if (states_.isEmpty()) send(test::oscMessage("/selvio/subscribe"));
        return !states_.isEmpty();
    }
    // Reads what came: the last state of each button is kept.
    void receive() {
        char bytes[2048];
        ssize_t n = 0;
        while ((n = ::recv(socket_, bytes, sizeof bytes, 0)) > 0) read(QByteArray(bytes, n));
    }
    std::optional<bool> playing(int button) {
        receive();
        return states_.value(button);
    }

private:
    // A /selvio/state ii message, or a bundle of them.
    void read(const QByteArray& packet) {
        if (packet.startsWith("#bundle")) {
            for (qsizetype at = 16; at + 4 <= packet.size();) {
                const auto size = static_cast<qsizetype>(number(packet, at));
                read(packet.mid(at + 4, size));
                at += 4 + size;
            }
            return;
        }
        if (packet.startsWith("/selvio/state") && packet.size() >= 28)
            states_.insert(static_cast<int>(number(packet, 20)), number(packet, 24) != 0);
    }
    static std::uint32_t number(const QByteArray& packet, qsizetype at) {
        std::uint32_t big = 0;
        std::memcpy(&big, packet.constData() + at, 4);
        return ntohl(big);
    }

    int socket_;
    sockaddr_in to_{};
    QHash<int, std::optional<bool>> states_;
};

}  // namespace

Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(Unwritable)
Q_DECLARE_METATYPE(std::optional<QString>)

class PlayedLogTest : public QObject {
    Q_OBJECT

private slots:
    void waysAPlayEnds_data();
    void waysAPlayEnds();
    void unwritableFolderLosesOnlyItsLines_data();
    void unwritableFolderLosesOnlyItsLines();
    void stalledFolderHoldsUpNothing();
    void nothingSetNoLog();

    void commandLine_data();
    void commandLine();
    void programKeepsTheFolderItIsGiven();
};

void PlayedLogTest::waysAPlayEnds_data() {
    QTest::addColumn<Way>("way");
    QTest::addColumn<QStringList>("expected");  // button, started by, ended by
    QTest::newRow("to its end, by the mouse") << Way::End << QStringList{"14 mouse end"};
    QTest::newRow("STOP overlay") << Way::Stop << QStringList{"2 mouse stop"};
    QTest::newRow("OSC press, faded") << Way::Fade << QStringList{"3 osc fade"};
    QTest::newRow("replaced in a full wall")
        << Way::Replaced
        << QStringList{"3 midi replaced", "0 midi stop", "1 midi stop", "2 midi stop",
                       "4 midi stop"};
    QTest::newRow("scheduled, window closed") << Way::Close << QStringList{"5 scheduled close"};
    QTest::newRow("played again from its start")
        << Way::Restart << QStringList{"6 mouse replaced", "6 command stop"};
}

void PlayedLogTest::waysAPlayEnds() {
    QFETCH(Way, way);
    QFETCH(QStringList, expected);
    QTemporaryDir folder;
    LoggedStudio s(folder.path());
    frmStudio& w = s.window;
    // A user button with a short sound and a caption that must be quoted.
    const QString userCaption = QStringLiteral("Ο ΔΙΚΟΣ, \"ΜΟΥ\" ΗΧΟΣ");
    const QString userSound = s.studio.folder() + QStringLiteral("/σύντομο.wav");
    QVERIFY(test::writeWav(userSound, 0.3, 660.0));
    w.setUserSoundPath(0, userSound);
    w.lblYourAudio(0)->setCaption(userCaption);

    std::optional<QDateTime> placedStart;
    switch (way) {
    case Way::End: s.click(w.imgButton(14)); break;
    case Way::Stop:
        s.click(w.imgButton(2));
        QVERIFY(s.playing(0));
        s.click(w.lblStop(0));
        break;
    case Way::Fade:
        s.wall->press(3, remote::Origin::Osc);
        QTRY_VERIFY(s.playing(0));
        s.wall->fade(0, 1.0);
        break;
    case Way::Replaced:
        for (int button = 0; button < 4; ++button) {
            s.wall->press(button, remote::Origin::Midi);
            QTRY_VERIFY(s.playing(button));
        }
        s.wall->press(4, remote::Origin::Midi);
        QTRY_COMPARE(w.MMA(3)->FileName(), s.studio.stockPath(4));
        QTRY_VERIFY(s.playing(3));
        s.wall->stopAll();
        break;
    case Way::Close: {
        // Placed 0.3 s ahead: its line starts then, and it is heard a while before the close.
        const std::int64_t heardNs = steadyNowNs() + 300'000'000;
        placedStart = QDateTime::currentDateTime().addMSecs(300);
        s.wall->pressAt(5, heardNs);
        QTRY_VERIFY(s.playing(0));
        QTRY_VERIFY(steadyNowNs() > heardNs + 200'000'000);
        w.close();
        break;
    }
    case Way::Restart:
        s.click(w.imgButton(6));
        QVERIFY(s.playing(0));
        s.wall->press(6, remote::Origin::Command);
        s.wall->stop(0);
        break;
    }

    QTRY_COMPARE(playedLines(folder.path()).size(), expected.size());
    const QList<QStringList> lines = playedLines(folder.path());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const QStringList& fields = lines.at(i);
        QCOMPARE(summary(fields), expected.at(i));
        checkTimes(fields);
        if (QTest::currentTestFailed()) return;
        const int button = fields[2].toInt();
        if (button == 14) {
            QCOMPARE(fields[3], userCaption);
            QCOMPARE(fields[4], userSound);
            // The short sound was heard to its end.
            QVERIFY2(fields[7].toDouble() >= 0.25 && fields[7].toDouble() < 2.0,
                     qPrintable(fields[7]));
        } else {
            QCOMPARE(fields[3], caption(button));
            QCOMPARE(fields[4], s.studio.stockPath(button));
            // Each was stopped, replaced or closed well before its 3 s end.
            QVERIFY2(fields[7].toDouble() < 2.5, qPrintable(fields[7]));
        }
        if (placedStart) {
            const QDateTime start = QDateTime::fromString(fields[0], Qt::ISODateWithMs);
            QVERIFY2(qAbs(start.msecsTo(*placedStart)) < 100, qPrintable(fields[0]));
            QVERIFY2(fields[7].toDouble() >= 0.2, qPrintable(fields[7]));
        }
    }
}

void PlayedLogTest::unwritableFolderLosesOnlyItsLines_data() {
    QTest::addColumn<Unwritable>("unwritable");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("said");  // lines on standard error
    const QString missing = QStringLiteral("No such file or directory");
    QTest::newRow("folder removed") << Unwritable::Removed << missing << 1;
    // Said at start, and at the first play lost.
    QTest::newRow("folder missing at start") << Unwritable::MissingAtStart << missing << 2;
    QTest::newRow("write fails part way (file size limit)")
        << Unwritable::SizeLimit << QString::fromLocal8Bit(std::strerror(EFBIG)) << 1;
    // Someone who may write in the folder (a station's share) put something else in the place
    // of the day's file: it is left as it is, and so is whatever it names.
    const QString link = QStringLiteral("a link, which is not followed");
    QTest::newRow("a link to another file") << Unwritable::LinkToAFile << link << 1;
    QTest::newRow("a link to a file not there") << Unwritable::LinkToNothing << link << 1;
    QTest::newRow("a FIFO someone reads")
        << Unwritable::FifoRead << QStringLiteral("not a regular file (a FIFO)") << 1;
    QTest::newRow("a FIFO nobody reads")
        << Unwritable::FifoUnread << QStringLiteral("not a regular file") << 1;
}

// Two plays that cannot be written: both sounds play, and their loss is said once, naming the
// day's file; what stood in its place is left as it was. Once the folder can be written again,
// the next play's line is the only one in it.
void PlayedLogTest::unwritableFolderLosesOnlyItsLines() {
    QFETCH(Unwritable, unwritable);
    QFETCH(QString, reason);
    QFETCH(int, said);
    QTemporaryDir parent;
    const QString folder = parent.filePath(QStringLiteral("log"));
    if (unwritable != Unwritable::MissingAtStart) QVERIFY(QDir().mkpath(folder));
    // What a link names, outside the folder.
    const QString target = parent.filePath(QStringLiteral("elsewhere.txt"));
    const QByteArray targetText("the user's own file\n");
    if (unwritable == Unwritable::LinkToAFile) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(targetText) == targetText.size());
    }
    test::CapturedStderr stderrLines;
    QVERIFY(stderrLines.capturing());
    LoggedStudio s(folder);
    frmStudio& w = s.window;
    // The writer has looked at the folder.
    QTRY_VERIFY(s.log.writer().idle());

    // Today's file and tomorrow's, should the test run over midnight.
    const QStringList days{playlog::playedFileName(QDate::currentDate()),
                           playlog::playedFileName(QDate::currentDate().addDays(1))};
    QList<int> fifoReaders;
    const auto closeReaders = qScopeGuard([&] {
        for (int reader : fifoReaders) ::close(reader);
    });
    for (const QString& day : days) {
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(day));
        if (unwritable == Unwritable::LinkToAFile || unwritable == Unwritable::LinkToNothing)
            QVERIFY(QFile::link(target, QDir(folder).filePath(day)));
        if (unwritable == Unwritable::FifoRead || unwritable == Unwritable::FifoUnread)
            QCOMPARE(::mkfifo(path.constData(), 0644), 0);
        if (unwritable == Unwritable::FifoRead)
            fifoReaders << ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    if (unwritable == Unwritable::Removed) QVERIFY(QDir(folder).removeRecursively());
    // While the two plays end, no file of the process may grow past 1 MiB, and the day's files
    // are a few bytes short of it: the line's write stops part way. (Standard error, caught in a
    // file, stays far below.)
    constexpr rlim_t kLimit = 1 << 20;
    if (unwritable == Unwritable::SizeLimit) {
        for (const QString& day : days) {
            QFile file(QDir(folder).filePath(day));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(playlog::playedHeader()) > 0);
            QVERIFY(file.write(QByteArray(qsizetype(kLimit - 16) - file.size(), '#')) > 0);
        }
    }
    rlimit sizeLimit{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &sizeLimit), 0);
    auto restoreLimit = qScopeGuard([&] {
        ::setrlimit(RLIMIT_FSIZE, &sizeLimit);
        std::signal(SIGXFSZ, SIG_DFL);
    });
    if (unwritable == Unwritable::SizeLimit) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{kLimit, sizeLimit.rlim_max};
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    // Both end together: their losses come within the same second.
    s.click(w.imgButton(2));
    s.click(w.imgButton(3));
    QVERIFY(s.playing(0) && s.playing(1));
    s.wall->stopAll();
    QTRY_VERIFY(s.freed(0) && s.freed(1));
    QTRY_VERIFY(s.log.writer().idle());
    restoreLimit.dismiss();
    ::setrlimit(RLIMIT_FSIZE, &sizeLimit);
    std::signal(SIGXFSZ, SIG_DFL);
    const QStringList lines = stderrLines.linesWith(QStringLiteral("played log"));
    QCOMPARE(lines.size(), said);
    QVERIFY2(lines.last().contains(QDir(folder).filePath(days.first()) + QStringLiteral(": ") +
                                   reason) &&
                 lines.last().endsWith(QStringLiteral("1 play not recorded")),
             qPrintable(lines.last()));

    // What stood in the place of the day's file is as it was.
    for (const QString& day : days) {
        const QFileInfo place(QDir(folder).filePath(day));
        if (unwritable == Unwritable::LinkToAFile || unwritable == Unwritable::LinkToNothing)
            QVERIFY(place.isSymLink());
        if (unwritable == Unwritable::FifoRead || unwritable == Unwritable::FifoUnread)
            QVERIFY(!place.isFile() && place.exists());
    }
    if (unwritable == Unwritable::LinkToAFile) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), targetText);
    }
    if (unwritable == Unwritable::LinkToNothing) QVERIFY(!QFileInfo::exists(target));
    char unread[64];
    for (int reader : fifoReaders) QCOMPARE(::read(reader, unread, sizeof unread), ssize_t{0});
    // The line cut short was taken back: the day's file is as it was.
    if (unwritable == Unwritable::SizeLimit)
        QCOMPARE(QFileInfo(QDir(folder).filePath(days.first())).size(), qint64{kLimit - 16});

    if (unwritable == Unwritable::Removed || unwritable == Unwritable::MissingAtStart) {
        QVERIFY(QDir().mkpath(folder));
    } else {
        for (const QString& day : days) QFile::remove(QDir(folder).filePath(day));
    }
    s.click(w.imgButton(4));
    s.click(w.lblStop(0));
    QTRY_COMPARE(playedLines(folder).size(), 1);
    QCOMPARE(summary(playedLines(folder).first()), QStringLiteral("4 mouse stop"));
}

// The folder is a share that stops answering (a FUSE file system that holds every request): the
// writer waits in its open. Presses and stops go on at once, the close and the log's end take no
// longer than the writer is given, and the lines that waited are written once the share answers.
void PlayedLogTest::stalledFolderHoldsUpNothing() {
    const QStringList days{playlog::playedFileName(QDate::currentDate()),
                           playlog::playedFileName(QDate::currentDate().addDays(1))};
    test::StalledShare share({{days[0], QByteArray()}, {days[1], QByteArray()}});
    if (!share.mounted()) QSKIP("mounting a FUSE file system needs root");
    const QString folder = QFileInfo(share.path(days[0])).path();

    auto s = std::make_unique<LoggedStudio>(folder);
    frmStudio& w = s->window;
    QTRY_VERIFY(s->log.writer().idle());
    share.stall();
    // The event loop's longest pause from here on.
    QElapsedTimer sinceTick;
    qint64 longestPause = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout,
                     [&] { longestPause = std::max(longestPause, sinceTick.restart()); });
    sinceTick.start();
    ticks.start(10);

    for (int button : {2, 3, 4}) {
        s->click(w.imgButton(button));
        QVERIFY(s->playing(0));
        s->click(w.lblStop(0));
        QTRY_VERIFY(s->freed(0));
    }
    QTRY_VERIFY(share.waiting() > 0);
    QVERIFY(!s->log.writer().idle());
    s->click(w.imgButton(5));
    QVERIFY(s->playing(0));
    ticks.stop();
    QVERIFY2(longestPause < 500, qPrintable(QString::number(longestPause)));
    QElapsedTimer closing;
    closing.start();
    w.close();
    s.reset();
    const qint64 closeMs = closing.elapsed();
    QVERIFY2(closeMs < playlog::PlayedWriter::kCloseWait.count() + 500,
             qPrintable(QString::number(closeMs)));

    // The writer, left to itself, writes what waited as soon as the share answers. (The share
    // lists no files: its two are read by name.)
    share.resume();
    QByteArray written;
    const auto lines = [&] {
        written.clear();
        for (const QString& day : days) {
            QFile file(share.path(day));
            if (file.open(QIODevice::ReadOnly)) written += file.readAll();
        }
        return written.count("\r\n") - written.count(playlog::playedHeader());
    };
    QTRY_COMPARE(lines(), 4);
    QVERIFY(written.contains(",2,ΣΠΟΡ,"));
    QVERIFY(written.contains(",5,ΚΥΚΛΟΦΟΡΙΑ,"));
    QVERIFY(written.contains(",mouse,close,"));
}

// No folder in the settings: no log, and a window without one plays as ever.
void PlayedLogTest::nothingSetNoLog() {
    const test::FreshFolders folders;
    QVERIFY(folders.valid());
    const selvio::settings::Reading stored;
    QVERIFY(playlog::storedPlayedFolder(stored.settings()).isEmpty());
    QVERIFY(playlog::PlayedLog::fromSettings(stored.settings()) == nullptr);

    StudioFixture studio(3.0);
    frmStudio& w = studio.openWindow();
    w.show();
    test::pressAt(w, test::centreOf(w.imgButton(2)));
    QCOMPARE(w.MMA(0)->State(), AudioPlayer::StatePlaying);
    test::pressAt(w, test::centreOf(w.lblStop(0)));
    QTRY_VERIFY(w.MMA(0)->FileName().isEmpty());
    w.close();
    for (const QString& place : {folders.config.path(), folders.program.path(), studio.folder()})
        QVERIFY(QDir(place).entryList({QStringLiteral("played-*")}).isEmpty());
}

void PlayedLogTest::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<std::optional<QString>>("folder");
    QTest::newRow("none") << QStringList{} << std::optional<QString>();
    QTest::newRow("a folder") << QStringList{"--played-log", "/srv/ημερολόγιο"}
                              << std::optional<QString>(QStringLiteral("/srv/ημερολόγιο"));
    QTest::newRow("with =") << QStringList{"--played-log=logs"}
                            << std::optional<QString>(QStringLiteral("logs"));
    QTest::newRow("empty: off") << QStringList{"--played-log", ""}
                                << std::optional<QString>(QString());
}

void PlayedLogTest::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(std::optional<QString>, folder);
    const CommandLine run = parseCommandLine(QStringList{"selvioplayer"} + arguments);
    QVERIFY(run.opensWindow);
    QCOMPARE(run.playedFolder, folder);
    const CommandLine help = parseCommandLine({"selvioplayer", "--help"});
    QVERIFY(help.output.contains(QStringLiteral("--played-log <FOLDER>")));
}

// The program: --played-log with a relative folder keeps it absolute in the settings and records
// an OSC press stopped over OSC; started again with an empty folder, it removes the setting and
// records nothing.
void PlayedLogTest::programKeepsTheFolderItIsGiven() {
    QTemporaryDir config;
    QTemporaryDir work;
    const QString folder = QDir(work.path()).filePath(QStringLiteral("log"));
    QVERIFY(QDir().mkpath(folder));
    const int port = test::freeUdpPort();
    QVERIFY(port > 0);

    for (const QString& given : {QStringLiteral("log"), QString()}) {
        OscController controller(port);
        test::PlayerProcess player(config.path());
        QVERIFY(QDir().mkpath(QFileInfo(player.settingsFile()).path()));
        if (!QFileInfo::exists(player.settingsFile())) {
            QFile file(player.settingsFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("[Remote]\nOscPort=%1\n").arg(port).toLatin1());
        }
        player.setWorkingDirectory(work.path());
        QVERIFY(player.launch({QStringLiteral("--played-log"), given}));
        QTRY_VERIFY_WITH_TIMEOUT(controller.subscribed(), 20000);
        QCOMPARE(QSettings(player.settingsFile(), QSettings::IniFormat)
                     .value(QStringLiteral("Log/PlayedFolder"))
                     .toString(),
                 given.isEmpty() ? QString() : folder);

        controller.send(test::oscMessage("/selvio/press", "i", 3));
        QTRY_COMPARE_WITH_TIMEOUT(controller.playing(3), std::optional<bool>(true), 10000);
        controller.send(test::oscMessage("/selvio/stop", "i", 0));
        QTRY_COMPARE_WITH_TIMEOUT(controller.playing(3), std::optional<bool>(false), 10000);
        if (!given.isEmpty()) QTRY_COMPARE(playedLines(folder).size(), 1);
        player.terminate();
        QVERIFY(player.finish());
        QCOMPARE(player.exitCode(), 0);
    }
    const QList<QStringList> lines = playedLines(folder);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(summary(lines.first()), QStringLiteral("3 osc stop"));
    QCOMPARE(lines.first()[3], caption(3));
    QVERIFY2(lines.first()[4].endsWith(QStringLiteral("/db/03.kfa")), qPrintable(lines.first()[4]));
}

QTEST_MAIN(PlayedLogTest)
#include "test_played_log.moc"
