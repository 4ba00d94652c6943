// A play's line in the played log's file, with no program around it: each line as the file
// holds it (a table of records: quoting, formula-safe cells, times with their offsets, the words
// of how a play started and ended), the header and the day's file name, and a play over midnight
// written into the file of the day it ended.

#include "playlog/played_line.h"
#include "playlog/played_writer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace selvio;
using playlog::Ended;
using playlog::PlayedRecord;
using playlog::Started;

namespace {

// A local time with the given offset from UTC: "2026-12-14T18:25:42.123", +7200.
QDateTime at(const QString& localTime, int offsetSeconds) {
    // Qt::ISODateWithMs reads the clock time and its milliseconds; the text carries no offset of
    // its own, so one is attached on the next line.
    QDateTime time = QDateTime::fromString(localTime, Qt::ISODateWithMs);
    // setTimeZone keeps the parsed date and clock digits and only attaches the fixed offset, so
    // 18:25:42.123 with 7200 is written back as 18:25:42.123+02:00.
    time.setTimeZone(QTimeZone(offsetSeconds));
    return time;
}

}  // namespace

// QTest can carry a record in a data column and hand it back through QFETCH only once its type is
// declared to the meta-type system.
Q_DECLARE_METATYPE(selvio::playlog::PlayedRecord)

class PlayedLineTest : public QObject {
    Q_OBJECT

private slots:
    void line_data();
    void line();
    void headerAndFileName();
    void playCrossingMidnightGoesToTheDayItEnded();
};

// Each row pairs one record with the exact text of its line, CRLF ending included, so a change in
// any cell's form fails here.
void PlayedLineTest::line_data() {
    QTest::addColumn<PlayedRecord>("record");
    QTest::addColumn<QString>("expected");

    const QDateTime start = at(QStringLiteral("2026-12-14T18:25:42.123"), 7200);
    const QDateTime end = at(QStringLiteral("2026-12-14T18:25:45.623"), 7200);
    // Start and end are 3.5 seconds apart and shared by most rows, so their two cells are built
    // once and every expected line begins with them.
    const QString times =
        QStringLiteral("2026-12-14T18:25:42.123+02:00,2026-12-14T18:25:45.623+02:00,");
    // Button 14 and 3.5 heard seconds are the same in each row built here; only the caption, the
    // file and the words for how the play started and ended vary.
    auto record = [&](const QString& caption, const QString& file, Started started, Ended ended,
                      double heard = 3.5) {
        return PlayedRecord{start, end, 14, caption, file, started, ended, heard};
    };
    // Greek letters and spaces in a path need no quoting: the file cell stays bare unless it holds
    // a comma, quote, line break or formula start.
    const QString file = QStringLiteral("/home/studio/ήχοι/spot.wav");

    // A non-ASCII caption alone does not bring quotes; button 0 is written as a plain 0.
    QTest::newRow("Greek, nothing to quote")
        << PlayedRecord{start,
                        end,
                        0,
                        QStringLiteral("ΕΙΔΗΣΕΙΣ"),
                        QStringLiteral("/usr/lib/selvioplayer/db/00.kfa"),
                        Started::Mouse,
                        Ended::End,
                        3.5}
        << times + QStringLiteral("0,ΕΙΔΗΣΕΙΣ,/usr/lib/selvioplayer/db/00.kfa,mouse,end,3.500\r\n");
    // A comma inside a cell puts the whole cell in double quotes.
    QTest::newRow("a comma")
        << record(QStringLiteral("ΚΑΛΗΜΕΡΑ, ΕΛΛΑΔΑ"), file, Started::Osc, Ended::Stop)
        << times + QStringLiteral("14,\"ΚΑΛΗΜΕΡΑ, ΕΛΛΑΔΑ\",%1,osc,stop,3.500\r\n").arg(file);
    // Each quote inside a cell is written twice, and the cell is then quoted.
    QTest::newRow("quotes doubled")
        << record(QStringLiteral("Ο \"ΔΙΚΟΣ\" ΜΟΥ"), file, Started::Midi, Ended::Fade)
        << times + QStringLiteral("14,\"Ο \"\"ΔΙΚΟΣ\"\" ΜΟΥ\",%1,midi,fade,3.500\r\n").arg(file);
    // A line feed stays raw inside the quotes rather than being escaped.
    QTest::newRow("a line feed")
        << record(QStringLiteral("ΠΡΩΙΝΟ\nΔΕΛΤΙΟ"), file, Started::Command, Ended::Replaced)
        << times + QStringLiteral("14,\"ΠΡΩΙΝΟ\nΔΕΛΤΙΟ\",%1,command,replaced,3.500\r\n").arg(file);
    QTest::newRow("a carriage return")
        << record(QStringLiteral("Α\rΒ"), file, Started::Scheduled, Ended::Close)
        << times + QStringLiteral("14,\"Α\rΒ\",%1,scheduled,close,3.500\r\n").arg(file);
    // The file cell follows the same quoting rules as the caption: CR and LF stay raw and the
    // inner quotes are doubled.
    QTest::newRow("CRLF, comma and quote in the path")
        << record(QStringLiteral("ΣΗΜΑ"), QStringLiteral("/tmp/a \"b\",\r\nc.wav"), Started::Mouse,
                  Ended::End)
        << times + QStringLiteral("14,ΣΗΜΑ,\"/tmp/a \"\"b\"\",\r\nc.wav\",mouse,end,3.500\r\n");
    // An empty caption gives an empty cell between two commas, with no quotes.
    QTest::newRow("an empty caption")
        << record(QString(), file, Started::Mouse, Ended::End)
        << times + QStringLiteral("14,,%1,mouse,end,3.500\r\n").arg(file);
    // A text a spreadsheet could run as a formula: an apostrophe before it, inside the quotes.
    for (const auto& [name, caption, written] :
         {std::tuple{"equals: a formula", "=HYPERLINK(\"http://x\",\"ok\")",
                     "\"'=HYPERLINK(\"\"http://x\"\",\"\"ok\"\")\""},
          std::tuple{"plus", "+1+2", "\"'+1+2\""}, std::tuple{"minus", "-2+3", "\"'-2+3\""},
          std::tuple{"at", "@SUM(1)", "\"'@SUM(1)\""},
          std::tuple{"DDE with a comma", "=cmd|' /C calc'!A0,x", "\"'=cmd|' /C calc'!A0,x\""},
          std::tuple{"tab", "\t=1", "\"'\t=1\""},
          std::tuple{"carriage return", "\r=1", "\"'\r=1\""},
          std::tuple{"a sign inside is kept", "ΑΒ=1+2-3", "ΑΒ=1+2-3"},
          std::tuple{"an apostrophe of its own", "'=1", "\"''=1\""}}) {
        // Only a first character of =, +, -, @, tab or CR gets the apostrophe; "ΑΒ=1+2-3" stays
        // bare, and a caption already starting with an apostrophe still gets one more.
        QTest::newRow(name) << record(QString::fromUtf8(caption), file, Started::Mouse, Ended::End)
                            << times + QStringLiteral("14,%1,%2,mouse,end,3.500\r\n")
                                           .arg(QString::fromUtf8(written), file);
    }
    // The file cell is guarded too: "=1+2.wav" is written as "'=1+2.wav" inside quotes.
    QTest::newRow("a file's name too")
        << record(QStringLiteral("ΣΗΜΑ"), QStringLiteral("=1+2.wav"), Started::Mouse, Ended::End)
        << times + QStringLiteral("14,ΣΗΜΑ,\"'=1+2.wav\",mouse,end,3.500\r\n");
    // Heard seconds are written with three decimals: 12.3456 rounds to 12.346.
    QTest::newRow("heard rounded to the millisecond")
        << record(QStringLiteral("ΩΡΑ"), file, Started::Mouse, Ended::End, 12.3456)
        << times + QStringLiteral("14,ΩΡΑ,%1,mouse,end,12.346\r\n").arg(file);
    // A negative heard time such as -0.25 is written as 0.000.
    QTest::newRow("no heard time below zero")
        << record(QStringLiteral("ΩΡΑ"), file, Started::Mouse, Ended::End, -0.25)
        << times + QStringLiteral("14,ΩΡΑ,%1,mouse,end,0.000\r\n").arg(file);

    // Builds one record and its line for a given offset; both times carry the same written offset,
    // and 0.995 heard seconds stay 0.995.
    auto zoned = [&](int offset, const QString& written) {
        return std::make_pair(
            PlayedRecord{at(QStringLiteral("2026-07-01T09:00:00.005"), offset),
                         at(QStringLiteral("2026-07-01T09:00:01.000"), offset), 3,
                         QStringLiteral("ΔΙΑΦΗΜΙΣΕΙΣ"), QStringLiteral("/db/03.kfa"), Started::Osc,
                         Ended::End, 0.995},
            QStringLiteral("2026-07-01T09:00:00.005%1,2026-07-01T09:00:01.000%1,"
                           "3,ΔΙΑΦΗΜΙΣΕΙΣ,/db/03.kfa,osc,end,0.995\r\n")
                .arg(written));
    };
    // The offsets check minutes as well as hours: -12600 seconds is -03:30 and 20700 is +05:45.
    for (const auto& [name, offset, written] :
         {std::tuple{"UTC", 0, "+00:00"}, std::tuple{"behind UTC, half hours", -12600, "-03:30"},
          std::tuple{"quarter hours", 20700, "+05:45"}}) {
        const auto [zonedRecord, line] = zoned(offset, QLatin1String(written));
        QTest::newRow(name) << zonedRecord << line;
    }
    // Athens leaves summer time at 04:00 +03:00, which becomes 03:00 +02:00.
    QTest::newRow("summer time ends during the play")
        << PlayedRecord{at(QStringLiteral("2026-10-25T03:59:59.500"), 10800),
                        at(QStringLiteral("2026-10-25T03:00:00.500"), 7200),
                        1,
                        QStringLiteral("ΚΑΙΡΟΣ"),
                        QStringLiteral("/db/01.kfa"),
                        Started::Midi,
                        Ended::End,
                        1.0}
        << QStringLiteral(
               "2026-10-25T03:59:59.500+03:00,2026-10-25T03:00:00.500+02:00,1,ΚΑΙΡΟΣ,"
               "/db/01.kfa,midi,end,1.000\r\n");
}

// The line is compared both as text and as raw bytes, which holds it to UTF-8.
void PlayedLineTest::line() {
    QFETCH(PlayedRecord, record);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromUtf8(playlog::playedLine(record)), expected);
    QCOMPARE(playlog::playedLine(record), expected.toUtf8());
}

void PlayedLineTest::headerAndFileName() {
    QCOMPARE(playlog::playedHeader(),
             QByteArray("start,end,button,caption,file,started_by,ended_by,heard_seconds\r\n"));
    // Month and day are padded to two digits: 2 January 2027 gives played-2027-01-02.csv.
    QCOMPARE(playlog::playedFileName(QDate(2026, 12, 14)), QStringLiteral("played-2026-12-14.csv"));
    QCOMPARE(playlog::playedFileName(QDate(2027, 1, 2)), QStringLiteral("played-2027-01-02.csv"));
}

// A play from 23:59:58 to 00:00:01 local time is written into the file of the day it ended,
// which gets its header first; the next line of that day follows it without one.
void PlayedLineTest::playCrossingMidnightGoesToTheDayItEnded() {
    // The folder is removed when the test ends, so each run starts empty.
    QTemporaryDir folder;
    // Without a zone these times are local, so the day boundary crossed is the local midnight.
    const QDateTime start(QDate(2026, 12, 31), QTime(23, 59, 58));
    const QDateTime end(QDate(2027, 1, 1), QTime(0, 0, 1));
    const PlayedRecord record{
        start,      end, 12, QStringLiteral("ΣΗΜΑ ΣΤΑΘΜΟΥ"), "/db/12.kfa", Started::Scheduled,
        Ended::End, 3.0};
    // Each write must return an empty QString; any text returned fails the comparison.
    QCOMPARE(playlog::writeRecord(folder.path(), record), QString());
    QCOMPARE(playlog::writeRecord(folder.path(), record), QString());
    // Only the end's day has a file; nothing is created for 31 December.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
             QStringList{QStringLiteral("played-2027-01-01.csv")});
    QFile file(folder.filePath(QStringLiteral("played-2027-01-01.csv")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             playlog::playedHeader() + playlog::playedLine(record) + playlog::playedLine(record));
}

// These checks need no widgets, so the tests run without a QApplication.
QTEST_APPLESS_MAIN(PlayedLineTest)
#include "test_played_line.moc"
