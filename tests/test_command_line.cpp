// The command lines: help and version in the usual form, anything else refused with status 2 and
// one line on standard error, no arguments the window as always; a command for the running
// instance read by the command client's reader alone, in either program. The readers are read
// directly, and the built programs are started as a terminal user starts them, with no display at
// all.

#include "app/command_line.h"
#include "base/program_path.h"
#include "instance/command_line.h"
#include "support/player_process.h"
#include "version.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

#include <unistd.h>

using namespace selvio;

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the argument list, whether the window opens, the exit status, a fragment the
    // standard output must hold, and the exact standard error text.
    void parse_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("opensWindow");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");  // a line the output starts with or holds
        QTest::addColumn<QString>("error");

        const QString program = QStringLiteral("/usr/bin/selvioplayer");
        // Every refusal shares this frame around its reason, naming the program as selvioplayer
        // even though argv[0] here is a full path.
        const QString refused = QStringLiteral("selvioplayer: %1 Try 'selvioplayer --help'.\n");
        QTest::newRow("none") << QStringList{program} << true << 0 << QString() << QString();
        // A list with no argv[0] at all is treated like a program with no arguments, so the window
        // still opens.
        QTest::newRow("empty list") << QStringList{} << true << 0 << QString() << QString();
        QTest::newRow("--help") << QStringList{program, QStringLiteral("--help")} << false << 0
                                << QStringLiteral("  -h, --help") << QString();
        QTest::newRow("-h") << QStringList{program, QStringLiteral("-h")} << false << 0
                            << QStringLiteral("  -v, --version") << QString();
        QTest::newRow("--version") << QStringList{program, QStringLiteral("--version")} << false
                                   << 0 << QStringLiteral("selvioplayer %1.%2.%3\n") << QString();
        // With -v and -h both given, help is printed and the version is not.
        QTest::newRow("help wins")
            << QStringList{program, QStringLiteral("-v"), QStringLiteral("-h")} << false << 0
            << QStringLiteral("Options:") << QString();
        QTest::newRow("unknown option")
            << QStringList{program, QStringLiteral("--bogus")} << false << kUsageErrorStatus
            << QString() << refused.arg(QStringLiteral("Unknown option 'bogus'."));
        // Qt's -platform option is not passed through; the reader takes it as a cluster of
        // single-letter options and refuses each of its letters.
        QTest::newRow("Qt's own option")
            << QStringList{program, QStringLiteral("-platform"), QStringLiteral("xcb")} << false
            << kUsageErrorStatus << QString()
            << refused.arg(QStringLiteral("Unknown options: p, l, a, t, f, o, r, m."));
        // A file name, here a non-ASCII one, is refused as an unexpected argument and quoted back
        // exactly as it was given.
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
        // parseCommandLine works on the list alone, with no process and no application object
        // involved.
        const CommandLine commandLine = parseCommandLine(arguments);
        QCOMPARE(commandLine.opensWindow, opensWindow);
        QCOMPARE(commandLine.exitStatus, status);
        QCOMPARE(commandLine.error, error);
        // The version row's expected text holds placeholders, which are filled from the build's
        // major, minor and revision numbers before the comparison.
        if (output.contains(QStringLiteral("%1")))
            output = output.arg(build::VersionMajor)
                         .arg(build::VersionMinor)
                         .arg(build::VersionRevision);
        // An empty expected output requires empty output; otherwise the expected text may appear
        // anywhere, and on failure the actual output is printed.
        QVERIFY2(
            output.isEmpty() ? commandLine.output.isEmpty() : commandLine.output.contains(output),
            qPrintable(commandLine.output));
    }

    // The commands for the running copy: each alone and in range, or refused with status 2.
    void copyCommands_data() {
        QTest::addColumn<QStringList>("arguments");
        // An action of -1 marks a row that must be refused; index and seconds are then ignored.
        QTest::addColumn<int>("action");  // -1: refused
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("error");
        using remote::Action;
        // Each row puts "selvioplayer" in front of its arguments, split on single spaces, and
        // wraps any expected error in the same refusal frame as parse's rows. An empty error stays
        // empty.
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
        // Button numbers run from 0 to 18; the value may also be attached with "=".
        row("press the last user button", QStringLiteral("--press=18"), press, 18, 0);
        row("stop", QStringLiteral("--stop 3"), stop, 3, 0);
        row("stop all", QStringLiteral("--stop-all"), static_cast<int>(Action::StopAll), 0, 0);
        row("fade", QStringLiteral("--fade 2 3.5"), fade, 2, 3.5);
        // The seconds may come before the command word and may use a comma: "3,5" is read as 3.5.
        row("fade, seconds first", QStringLiteral("3,5 --fade 1"), fade, 1, 3.5);
        // 0.1 and 30 are the inclusive ends of the fade range in seconds, so both are accepted.
        row("fade all", QStringLiteral("--fade-all 0.1"), fadeAll, 0, 0.1);
        row("fade all, the longest", QStringLiteral("--fade-all 30"), fadeAll, 0, 30);
        const QString badButton = QStringLiteral(
            "The button '%1' is not a button number from 0 "
            "to 18.");
        // 19 is one past the last button and is quoted back in the error.
        row("button 19", QStringLiteral("--press 19"), -1, 0, 0, badButton.arg(19));
        // "--press=" gives an empty value, which is refused as a button with empty quotes.
        row("no button", QStringLiteral("--press="), -1, 0, 0, badButton.arg(QString()));
        // A sign is refused, even though "+3" would read as the number 3.
        row("signed button", QStringLiteral("--press=+3"), -1, 0, 0,
            badButton.arg(QStringLiteral("+3")));
        row("a word", QStringLiteral("--press three"), -1, 0, 0,
            badButton.arg(QStringLiteral("three")));
        // Slots run from 0 to 3; --stop and --fade both check the slot range.
        row("slot 4", QStringLiteral("--stop 4"), -1, 0, 0,
            QStringLiteral("The slot '4' is not a slot number from 0 to 3."));
        row("fade of slot 4", QStringLiteral("--fade 4 1"), -1, 0, 0,
            QStringLiteral("The slot '4' is not a slot number from 0 to 3."));
        const QString badSeconds =
            QStringLiteral("The fade '%1' is not a number of seconds from 0.1 to 30.");
        // 0.09 lies just under the 0.1 minimum; "inf" is refused as well, so an infinite fade
        // cannot get through.
        row("fade too short", QStringLiteral("--fade 1 0.09"), -1, 0, 0,
            badSeconds.arg(QStringLiteral("0.09")));
        row("fade too long", QStringLiteral("--fade-all 31"), -1, 0, 0, badSeconds.arg(31));
        row("fade, infinite", QStringLiteral("--fade-all inf"), -1, 0, 0,
            badSeconds.arg(QStringLiteral("inf")));
        row("fade without seconds", QStringLiteral("--fade 1"), -1, 0, 0,
            QStringLiteral("--fade needs the SECONDS after the slot: --fade 2 3.5."));
        // Only one command word is allowed, even the same one twice, and the message names both
        // words in the order they were given.
        row("a second command", QStringLiteral("--press 1 --stop-all"), -1, 0, 0,
            QStringLiteral("One command at a time: --press, --stop-all."));
        row("the same command twice", QStringLiteral("--press 1 --press 2"), -1, 0, 0,
            QStringLiteral("One command at a time: --press, --press."));
        // A command must stand alone; the error names the command and the first other option found
        // with it.
        row("with a setting", QStringLiteral("--stop-all --output x"), -1, 0, 0,
            QStringLiteral("--stop-all goes alone, without --output."));
        row("with --measure", QStringLiteral("--press 2 --measure a.wav"), -1, 0, 0,
            QStringLiteral("--press goes alone, without --measure."));
        row("with --played-log", QStringLiteral("--fade-all 2 --played-log /tmp"), -1, 0, 0,
            QStringLiteral("--fade-all goes alone, without --played-log."));
        // A number after the command's own values is refused; --fade takes exactly two, so a third
        // number is the unexpected one.
        row("an argument after it", QStringLiteral("--press 2 4"), -1, 0, 0,
            QStringLiteral("Unexpected argument '4'."));
        row("fade, two numbers after it", QStringLiteral("--fade 2 4 5"), -1, 0, 0,
            QStringLiteral("Unexpected argument '5'."));
        // Unlike the Qt reader in parse(), this reader names -platform whole instead of splitting
        // it into letters.
        row("an option of Qt's", QStringLiteral("--press 2 -platform xcb"), -1, 0, 0,
            QStringLiteral("--press goes alone, without -platform."));
        row("no value", QStringLiteral("--press"), -1, 0, 0,
            QStringLiteral("Missing value after '--press'."));
        row("a value to a command without one", QStringLiteral("--stop-all=1"), -1, 0, 0,
            QStringLiteral("Unexpected value after '--stop-all'."));
    }
    void copyCommands() {
        QFETCH(QStringList, arguments);
        QFETCH(int, action);
        QFETCH(int, index);
        QFETCH(double, seconds);
        QFETCH(QString, error);
        // bytes keeps the encoded strings alive while argv points into them, and argv is filled
        // only after bytes is complete, so no pointer refers to an element that later moves.
        std::vector<QByteArray> bytes;
        std::vector<const char*> argv;
        for (const QString& argument : arguments) bytes.push_back(argument.toLocal8Bit());
        for (const QByteArray& argument : bytes) argv.push_back(argument.constData());
        const int argc = static_cast<int>(argv.size());
        // The player hands each of these command lines to the command client's reader, whole.
        QVERIFY(instance::namesCommand(argc, argv.data()));
        const instance::CommandLineReading reading = instance::readCommandLine(argc, argv.data());
        // The error text is compared exactly; it is empty for an accepted command.
        QCOMPARE(QString::fromStdString(reading.error), error);
        if (action < 0) {
            QCOMPARE(reading.exitStatus, kUsageErrorStatus);
            // A refusal gives status 2 and no command at all.
            QVERIFY(!reading.command);
            return;
        }
        QVERIFY(reading.command.has_value());
        QCOMPARE(static_cast<int>(reading.command->action), action);
        QCOMPARE(reading.command->index, index);
        // The reader stores the seconds as float, so the expected double is narrowed the same way;
        // 0.1 then compares equal.
        QCOMPARE(reading.command->seconds, static_cast<float>(seconds));
    }

    // A command line with no command's word is the player's own: the Qt reader's alone.
    void notACommand_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("a setting") << QStringList{QStringLiteral("--output"), QStringLiteral("x")};
        QTest::newRow("a file named as a command, after --") << QStringList{
            QStringLiteral("--measure"), QStringLiteral("--"), QStringLiteral("--press")};
        // The command words are matched whole: "--pressure" is not "--press", and "--press" after
        // "--" is a file name.
        QTest::newRow("a longer word") << QStringList{QStringLiteral("--pressure")};
    }
    void notACommand() {
        QFETCH(QStringList, arguments);
        // argv[0] is always present here, so an empty row means a program run with no arguments.
        std::vector<QByteArray> bytes{QByteArray("selvioplayer")};
        for (const QString& argument : arguments) bytes.push_back(argument.toLocal8Bit());
        std::vector<const char*> argv;
        for (const QByteArray& argument : bytes) argv.push_back(argument.constData());
        // false means the line is left to the Qt reader.
        QVERIFY(!instance::namesCommand(static_cast<int>(argv.size()), argv.data()));
    }

    // The folder of the program's own file: only an absolute path the kernel gave is one, never
    // a name that would be looked up from the working folder.
    void programFolderRule_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("folder");  // empty: none
        // An absolute path gives its parent folder, and a file at the root gives "/".
        QTest::newRow("installed") << QStringLiteral("/usr/lib/selvioplayer/selvioplayer")
                                   << QStringLiteral("/usr/lib/selvioplayer");
        QTest::newRow("at the root") << QStringLiteral("/selvioplayer") << QStringLiteral("/");
        // A bare name, a relative path and an empty string all give no folder.
        QTest::newRow("a bare name") << QStringLiteral("selvioplayer") << QString();
        QTest::newRow("relative") << QStringLiteral("./build/selvioplayer") << QString();
        QTest::newRow("nothing") << QString() << QString();
    }
    void programFolderRule() {
        QFETCH(QString, file);
        QFETCH(QString, folder);
        // folderOfProgramFile returns an optional; an empty one is compared as an empty QString.
        const auto found = folderOfProgramFile(file.toStdString());
        QCOMPARE(found ? QString::fromStdString(*found) : QString(), folder);
        // The running test can always find its own folder, since it runs with /proc in place.
        QVERIFY(programFolder().has_value());
    }

    // A program that cannot tell where its own file lies (no /proc, as in a chroot) says so and
    // ends before it loads anything from anywhere; a command still goes, as it loads nothing.
    void withoutProc_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        // The window case ends with status 1 and a single line, before anything is loaded.
        QTest::newRow("the window") << QStringList{} << 1
                                    << QStringLiteral(
                                           "selvioplayer: cannot find its own program "
                                           "file (/proc/self/exe cannot be read); not "
                                           "starting\n");
        // The command still runs without /proc and fails only because no player answers, which is
        // also status 1.
        QTest::newRow("a command") << QStringList{QStringLiteral("--stop-all")} << 1
                                   << QStringLiteral(
                                          "selvioplayer: --stop-all not sent: the "
                                          "player is not running for this user\n");
    }
    void withoutProc() {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, error);
        if (::geteuid() != 0) QSKIP("a mount namespace without /proc needs root");
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The runtime folder is the empty temporary one, so no running player can be found, and
        // the configuration also goes inside it.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("c")));
        run.setProcessEnvironment(environment);
        run.setWorkingDirectory(folder.path());
        // unshare gives sh a private mount namespace, where a tmpfs is mounted over /proc so
        // /proc/self/exe cannot be read. sh then execs the player, passed as $0, with the row's
        // arguments as "$@".
        QStringList shell{QStringLiteral("--mount"),
                          QStringLiteral("--propagation"),
                          QStringLiteral("private"),
                          QStringLiteral("sh"),
                          QStringLiteral("-c"),
                          QStringLiteral("mount -t tmpfs none /proc && exec \"$0\" \"$@\""),
                          test::PlayerProcess().program()};
        run.start(QStringLiteral("unshare"), shell + arguments);
        QVERIFY(run.waitForFinished(20000));
        // If unshare itself failed, the mismatch in status comes from the host and not from the
        // player, so the test is skipped rather than failed.
        if (run.exitCode() != status && run.readAllStandardError().contains("unshare"))
            QSKIP("no mount namespace here");
        QCOMPARE(run.exitCode(), status);
        // The program's own lines (a sanitizer's build adds its own warnings about /proc).
        QString said;
        // Only lines starting with the program's own prefix are kept, so warnings from other
        // sources do not break the exact comparison.
        for (const QString& line : QString::fromLocal8Bit(run.readAllStandardError()).split('\n')) {
            if (line.startsWith(QStringLiteral("selvioplayer: "))) said += line + '\n';
        }
        QCOMPARE(said, error);
    }

    // The program itself, with no display and no platform named: help and version still answer,
    // an unknown argument is refused before any window could open.
    void withoutDisplay_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        // Help must begin with the usage line; the version output only has to begin with the
        // program name.
        QTest::newRow("--help") << QStringLiteral("--help") << 0
                                << QStringLiteral("Usage: selvioplayer [options] [FILE...]\n")
                                << QString();
        QTest::newRow("--version")
            << QStringLiteral("--version") << 0 << QStringLiteral("selvioplayer ") << QString();
        // An unknown option is refused with status 2 before any display would be needed.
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
        // The argument is passed alone; finish() waits up to 20 seconds for the process to end.
        QVERIFY(program.launch({argument}));
        QVERIFY(program.finish(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        const QString out = QString::fromUtf8(program.readAllStandardOutput());
        // Output must be empty when none is expected, or otherwise start with the expected text;
        // on failure the actual output is printed.
        QVERIFY2(output.isEmpty() ? out.isEmpty() : out.startsWith(output), qPrintable(out));
        // Standard error is compared exactly, so an extra warning line fails the row.
        QCOMPARE(QString::fromUtf8(program.readAllStandardError()), error);
    }

    // A command is read and sent by either program alone, with nothing beside it: the player,
    // and the command client, which links no Qt (each copied where nothing lies beside it, here
    // sending to no running instance). A refusal is status 2 whichever program reads it.
    void commandsFromEitherProgram_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const QString notRunning = QStringLiteral("the player is not running for this user\n");
        // The same four rows are added for the player and for the command client, each reporting
        // under its own name.
        for (const QString& program :
             {QStringLiteral("selvioplayer"), QString::fromLatin1(instance::kClientName)}) {
            const QString name = program + QStringLiteral(": ");
            QTest::addRow("%s press", qPrintable(program))
                << program << QStringList{QStringLiteral("--press"), QStringLiteral("3")} << 1
                << name + QStringLiteral("--press 3 not sent: ") + notRunning;
            // The comma form "2,5" is accepted and echoed in its normalised form 2.5.
            QTest::addRow("%s fade, a comma", qPrintable(program))
                << program
                << QStringList{QStringLiteral("--fade"), QStringLiteral("1"), QStringLiteral("2,5")}
                << 1 << name + QStringLiteral("--fade 1 2.5 not sent: ") + notRunning;
            QTest::addRow("%s stop all", qPrintable(program))
                << program << QStringList{QStringLiteral("--stop-all")} << 1
                << name + QStringLiteral("--stop-all not sent: ") + notRunning;
            // A refusal is status 2 whichever program reads it, and the "Try" hint names that same
            // program.
            QTest::addRow("%s out of range", qPrintable(program))
                << program << QStringList{QStringLiteral("--press"), QStringLiteral("19")} << 2
                << name + QStringLiteral(
                              "The button '19' is not a button number from 0 to 18. Try "
                              "'%1 --help'.\n")
                              .arg(program);
        }
    }
    void commandsFromEitherProgram() {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, error);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // The built program is copied into an empty folder, so it must run with nothing else
        // beside it.
        const QString copy = folder.filePath(program);
        const QString built = program == QStringLiteral("selvioplayer")
                                  ? test::PlayerProcess().program()
                                  : QStringLiteral(SELVIO_CLIENT_PATH);
        QVERIFY(QFile::copy(built, copy));
        const QString runtime = folder.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkdir(runtime));
        // The runtime folder gets mode 0700, as the XDG base directory rules ask of a runtime
        // folder. Being empty, it holds no running player, so every accepted command reports "not
        // sent" with status 1.
        QVERIFY(
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("c")));
        // With DISPLAY and QT_QPA_PLATFORM removed, no display or platform is available, so these
        // commands must be handled without one.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        run.setProcessEnvironment(environment);
        run.start(copy, arguments);
        QVERIFY(run.waitForFinished(10000));
        QCOMPARE(run.exitCode(), status);
        QCOMPARE(QString::fromLocal8Bit(run.readAllStandardError()), error);
        // Neither program writes anything to standard output in these cases.
        QCOMPARE(run.readAllStandardOutput(), QByteArray());
    }

    // The command client's help lists every command of the table and its own options, and its
    // version is the player's.
    void clientHelpAndVersion() {
        const char* help[] = {"selvioplayer-ctl", "--help"};
        const instance::CommandLineReading helped = instance::readCommandLine(2, help);
        QCOMPARE(helped.exitStatus, 0);
        // Each option line of the help is indented by two spaces and searched for by substring.
        for (const char* option :
             {"  --press N", "  --stop K", "  --stop-all", "  --fade K SECONDS",
              "  --fade-all SECONDS", "  -h, --help", "  -v, --version"})
            QVERIFY2(helped.output.find(option) != std::string::npos, option);
        // argv[0] is a full path here, yet the version line starts with the bare name
        // selvioplayer-ctl and the player's version numbers.
        const char* version[] = {"/usr/bin/selvioplayer-ctl", "-v"};
        const instance::CommandLineReading versioned = instance::readCommandLine(2, version);
        QVERIFY(QString::fromStdString(versioned.output)
                    .startsWith(QStringLiteral("selvioplayer-ctl %1.%2.%3\n")
                                    .arg(build::VersionMajor)
                                    .arg(build::VersionMinor)
                                    .arg(build::VersionRevision)));
    }
};

// QTEST_GUILESS_MAIN creates only a QCoreApplication; these tests read the parsers directly or
// start the programs as separate processes.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_command_line.moc"
