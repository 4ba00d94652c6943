// The command line: help and version in the usual form, anything else refused with status 2 and
// one line on standard error, no arguments the window as always. The parser is read directly, and
// the built program is started as a terminal user starts it, with no display at all.

#include "app/command_client.h"
#include "app/command_line.h"
#include "app/copy_command_line.h"
#include "support/player_process.h"
#include "version.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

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

    // The commands for the running copy: each alone and in range, or refused with status 2.
    void copyCommands_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("action");  // -1: refused
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("error");
        using remote::Action;
        const auto row = [](const char* name, const QString& arguments, int action, int index,
                            double seconds, const QString& error = {}) {
            QTest::newRow(name) << (QStringList{QStringLiteral("selvioplayer")} +
                                    arguments.split(QLatin1Char(' ')))
                                << action << index << seconds
                                << (error.isEmpty() ? error
                                                    : QStringLiteral("selvioplayer: %1 Try "
                                                                     "'selvioplayer --help'.\n")
                                                          .arg(error));
        };
        const int press = static_cast<int>(Action::Press), stop = static_cast<int>(Action::Stop);
        const int fade = static_cast<int>(Action::Fade),
                  fadeAll = static_cast<int>(Action::FadeAll);
        row("press", QStringLiteral("--press 3"), press, 3, 0);
        row("press the last user button", QStringLiteral("--press=18"), press, 18, 0);
        row("stop", QStringLiteral("--stop 3"), stop, 3, 0);
        row("stop all", QStringLiteral("--stop-all"), static_cast<int>(Action::StopAll), 0, 0);
        row("fade", QStringLiteral("--fade 2 3.5"), fade, 2, 3.5);
        row("fade, seconds first", QStringLiteral("3,5 --fade 1"), fade, 1, 3.5);
        row("fade all", QStringLiteral("--fade-all 0.1"), fadeAll, 0, 0.1);
        row("fade all, the longest", QStringLiteral("--fade-all 30"), fadeAll, 0, 30);
        const QString badButton = QStringLiteral(
            "The button '%1' is not a button number from 0 "
            "to 18.");
        row("button 19", QStringLiteral("--press 19"), -1, 0, 0, badButton.arg(19));
        row("no button", QStringLiteral("--press="), -1, 0, 0, badButton.arg(QString()));
        row("signed button", QStringLiteral("--press=+3"), -1, 0, 0,
            badButton.arg(QStringLiteral("+3")));
        row("a word", QStringLiteral("--press three"), -1, 0, 0,
            badButton.arg(QStringLiteral("three")));
        row("slot 4", QStringLiteral("--stop 4"), -1, 0, 0,
            QStringLiteral("The slot '4' is not a slot number from 0 to 3."));
        row("fade of slot 4", QStringLiteral("--fade 4 1"), -1, 0, 0,
            QStringLiteral("The slot '4' is not a slot number from 0 to 3."));
        const QString badSeconds =
            QStringLiteral("The fade '%1' is not a number of seconds from 0.1 to 30.");
        row("fade too short", QStringLiteral("--fade 1 0.09"), -1, 0, 0,
            badSeconds.arg(QStringLiteral("0.09")));
        row("fade too long", QStringLiteral("--fade-all 31"), -1, 0, 0, badSeconds.arg(31));
        row("fade, infinite", QStringLiteral("--fade-all inf"), -1, 0, 0,
            badSeconds.arg(QStringLiteral("inf")));
        row("fade without seconds", QStringLiteral("--fade 1"), -1, 0, 0,
            QStringLiteral("--fade needs the SECONDS after the slot: --fade 2 3.5."));
        row("a second command", QStringLiteral("--press 1 --stop-all"), -1, 0, 0,
            QStringLiteral("One command at a time: --press, --stop-all."));
        row("the same command twice", QStringLiteral("--press 1 --press 2"), -1, 0, 0,
            QStringLiteral("One command at a time: --press, --press."));
        row("with a setting", QStringLiteral("--stop-all --output x"), -1, 0, 0,
            QStringLiteral("--stop-all goes alone, without --output."));
        row("with --measure", QStringLiteral("--press 2 --measure a.wav"), -1, 0, 0,
            QStringLiteral("--press goes alone, without --measure."));
        row("with --played-log", QStringLiteral("--fade-all 2 --played-log /tmp"), -1, 0, 0,
            QStringLiteral("--fade-all goes alone, without --played-log."));
        row("an argument after it", QStringLiteral("--press 2 4"), -1, 0, 0,
            QStringLiteral("Unexpected argument '4'."));
        row("fade, two numbers after it", QStringLiteral("--fade 2 4 5"), -1, 0, 0,
            QStringLiteral("Unexpected argument '5'."));
        row("an option of Qt's", QStringLiteral("--press 2 -platform xcb"), -1, 0, 0,
            QStringLiteral("Unknown options: p, l, a, t, f, o, r, m."));
    }
    void copyCommands() {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(int, index);
        QFETCH(double, seconds);
        QFETCH(QString, error);
        const CommandLine commandLine = parseCommandLine(arguments);
        QCOMPARE(commandLine.error, error);
        // The entry procedure's quick reading hands over the very commands the full reading takes,
        // each plain form of them, and leaves every other command line to it.
        std::vector<QByteArray> bytes;
        std::vector<const char*> argv;
        for (const QString& argument : arguments) bytes.push_back(argument.toLocal8Bit());
        for (const QByteArray& argument : bytes) argv.push_back(argument.constData());
        const auto quick = quickCopyCommand(static_cast<int>(argv.size()), argv.data());
        const bool plain =
            !arguments.isEmpty() && arguments.first().startsWith(QStringLiteral("--"));
        if (quick || plain) QVERIFY(quick == commandLine.copyCommand);
        if (action < 0) {
            QVERIFY(!commandLine.opensWindow);
            QCOMPARE(commandLine.exitStatus, kUsageErrorStatus);
            QVERIFY(!commandLine.copyCommand);
            return;
        }
        QVERIFY(commandLine.copyCommand.has_value());
        QCOMPARE(static_cast<int>(commandLine.copyCommand->action), action);
        QCOMPARE(commandLine.copyCommand->index, index);
        QCOMPARE(commandLine.copyCommand->seconds, static_cast<float>(seconds));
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

    // A command for the running copy is sent by the program alone, before Qt or the window's
    // module is loaded: the program copied where no module lies beside it still sends it (here
    // to no copy), and only another command line needs the module.
    void commandWithoutWindowModule_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("error");
        const QString notRunning = QStringLiteral("the player is not running for this user\n");
        QTest::newRow("press") << QStringList{QStringLiteral("--press"), QStringLiteral("3")}
                               << QStringLiteral("--press 3 not sent: ") + notRunning;
        QTest::newRow("fade, a comma")
            << QStringList{QStringLiteral("--fade"), QStringLiteral("1"), QStringLiteral("2,5")}
            << QStringLiteral("--fade 1 2.5 not sent: ") + notRunning;
        QTest::newRow("stop all") << QStringList{QStringLiteral("--stop-all")}
                                  << QStringLiteral("--stop-all not sent: ") + notRunning;
        QTest::newRow("out of range, read by the module")
            << QStringList{QStringLiteral("--press"), QStringLiteral("19")}
            << QStringLiteral("cannot open the window's module");
    }
    void commandWithoutWindowModule() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, error);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString program = folder.filePath(QStringLiteral("selvioplayer"));
        QVERIFY(QFile::copy(test::PlayerProcess().program(), program));
        const QString runtime = folder.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkdir(runtime));
        QVERIFY(
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("c")));
        run.setProcessEnvironment(environment);
        run.start(program, arguments);
        QVERIFY(run.waitForFinished(10000));
        QCOMPARE(run.exitCode(), 1);
        const QString said = QString::fromLocal8Bit(run.readAllStandardError());
        QVERIFY2(said.startsWith(QStringLiteral("selvioplayer: ") + error), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
