// The command line: help and version in the usual form, anything else refused with status 2 and
// one line on standard error, no arguments the window as always. The parser is read directly, and
// the built program is started as a terminal user starts it, with no display at all.

#include "app/command_line.h"
#include "support/player_process.h"
#include "version.h"

#include <QProcess>
#include <QTest>

using namespace selvio;

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("opensWindow");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");  // a line the output starts with or holds
        QTest::addColumn<QString>("error");

        const QString program = QStringLiteral("/usr/bin/selvioplayer");
        const QString refused = QStringLiteral("selvioplayer: %1 Try 'selvioplayer --help'.\n");
        QTest::newRow("none") << QStringList{program} << true << 0 << QString() << QString();
        QTest::newRow("empty list") << QStringList{} << true << 0 << QString() << QString();
        QTest::newRow("--help") << QStringList{program, QStringLiteral("--help")} << false << 0
                                << QStringLiteral("  -h, --help") << QString();
        QTest::newRow("-h") << QStringList{program, QStringLiteral("-h")} << false << 0
                            << QStringLiteral("  -v, --version") << QString();
        QTest::newRow("--version") << QStringList{program, QStringLiteral("--version")} << false
                                   << 0 << QStringLiteral("selvioplayer %1.%2.%3\n") << QString();
        QTest::newRow("help wins")
            << QStringList{program, QStringLiteral("-v"), QStringLiteral("-h")} << false << 0
            << QStringLiteral("Options:") << QString();
        QTest::newRow("unknown option")
            << QStringList{program, QStringLiteral("--bogus")} << false << kUsageErrorStatus
            << QString() << refused.arg(QStringLiteral("Unknown option 'bogus'."));
        QTest::newRow("Qt's own option")
            << QStringList{program, QStringLiteral("-platform"), QStringLiteral("xcb")} << false
            << kUsageErrorStatus << QString()
            << refused.arg(QStringLiteral("Unknown options: p, l, a, t, f, o, r, m."));
        QTest::newRow("a file") << QStringList{program, QStringLiteral("ήχος.wav")} << false
                                << kUsageErrorStatus << QString()
                                << refused.arg(QStringLiteral("Unexpected argument 'ήχος.wav'."));
        QTest::newRow("value to a flag")
            << QStringList{program, QStringLiteral("--version=2")} << false << kUsageErrorStatus
            << QString() << refused.arg(QStringLiteral("Unexpected value after '--version'."));
    }
    void parse() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, opensWindow);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, error);
        const CommandLine commandLine = parseCommandLine(arguments);
        QCOMPARE(commandLine.opensWindow, opensWindow);
        QCOMPARE(commandLine.exitStatus, status);
        QCOMPARE(commandLine.error, error);
        if (output.contains(QStringLiteral("%1")))
            output = output.arg(build::VersionMajor)
                         .arg(build::VersionMinor)
                         .arg(build::VersionRevision);
        QVERIFY2(
            output.isEmpty() ? commandLine.output.isEmpty() : commandLine.output.contains(output),
            qPrintable(commandLine.output));
    }

    // The program itself, with no display and no platform named: help and version still answer,
    // an unknown argument is refused before any window could open.
    void withoutDisplay_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        QTest::newRow("--help") << QStringLiteral("--help") << 0
                                << QStringLiteral("Usage: selvioplayer [options] [FILE...]\n")
                                << QString();
        QTest::newRow("--version")
            << QStringLiteral("--version") << 0 << QStringLiteral("selvioplayer ") << QString();
        QTest::newRow("unknown")
            << QStringLiteral("--start-playing") << kUsageErrorStatus << QString()
            << QStringLiteral(
                   "selvioplayer: Unknown option 'start-playing'. Try 'selvioplayer --help'.\n");
    }
    void withoutDisplay() {
        QFETCH(QString, argument);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, error);
        test::PlayerProcess program;
        program.withoutDisplay();
        QVERIFY(program.launch({argument}));
        QVERIFY(program.finish(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        QVERIFY2(output.isEmpty() ? out.isEmpty() : out.startsWith(output), qPrintable(out));
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()), error);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
