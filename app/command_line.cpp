// The command line, with Qt's parser. Options are listed once, in Options; each is handled in
// parseCommandLine in the order of precedence: help, then version, then the run itself.

#include "app/command_line.h"

#include "app/loudness_choice.h"
#include "component/loudness.h"
#include "remote/command_table.h"

#include "version.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace selvio {

namespace {

// Each option object is made once here, and parseCommandLine asks isSet and value of these same
// objects. An option added to the parser must therefore also be kept as a member and added in
// addTo.
struct Options {
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this help and exit.")};
    QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the version and the licence and exit.")};
    QCommandLineOption listOutputs{
        QStringLiteral("list-outputs"),
        QStringLiteral("Print the output devices, one per line, and exit.")};
    // A value option: "--output=" sets outputDevice to an empty string, which the help text gives
    // as the default output. Leaving the option out leaves outputDevice unset.
    QCommandLineOption output{
        QStringLiteral("output"),
        QStringLiteral("Play through the output device NAME from now on (kept in "
                       "the settings; an empty NAME means the default output)."),
        QStringLiteral("NAME")};
    QCommandLineOption loudnessTarget{
        QStringLiteral("loudness-target"),
        QStringLiteral("Play every sound at LUFS integrated loudness (EBU R128) from now on, "
                       "never above -1 dBTP true peak (kept in the settings; 'off' plays every "
                       "sound as it is)."),
        QStringLiteral("LUFS")};
    QCommandLineOption measure{
        QStringLiteral("measure"),
        QStringLiteral("Print the loudness of each FILE and exit: integrated loudness (LUFS), "
                       "loudness range (LU), true peak (dBTP) and the gain of the target (dB), "
                       "then the file, separated by tabs. Exit status 1 if a file is no sound or "
                       "cannot be read whole (what is wrong is said on standard error).")};
    QCommandLineOption playedLog{
        QStringLiteral("played-log"),
        QStringLiteral("Record every play from now on, one CSV line each (start, end, button, "
                       "caption, file, how it started and ended, seconds heard) in a file a "
                       "day, FOLDER/played-YYYY-MM-DD.csv (kept in the settings; an empty "
                       "FOLDER records nothing)."),
        QStringLiteral("FOLDER")};

    // The order of the addOption calls is the order in which --help lists the options.
    void addTo(QCommandLineParser& parser) const {
        parser.addOption(help);
        parser.addOption(version);
        parser.addOption(listOutputs);
        parser.addOption(output);
        parser.addOption(loudnessTarget);
        parser.addOption(measure);
        parser.addOption(playedLog);
        parser.addPositionalArgument(QStringLiteral("FILE"),
                                     QStringLiteral("With --measure: the sound files to measure."),
                                     QStringLiteral("[FILE...]"));
    }
};

QString versionNumber() {
    return QStringLiteral("%1.%2.%3")
        .arg(build::VersionMajor)
        .arg(build::VersionMinor)
        .arg(build::VersionRevision);
}

QString versionText() {
    return QStringLiteral(
               "%1 %2\n"
               "Copyright (C) 2026 The ΣέλβιοPlayer developers.\n"
               "MIT licence (Expat): you may use, copy, change and pass on this program freely;\n"
               "it comes with no warranty.\n")
        .arg(QLatin1String(kProgramName), versionNumber());
}

// The OSC addresses and the commands for the running instance, from the command table.
QString oscLines() {
    // Each line is the OSC address followed by its type letters, left-aligned in 19 columns (a
    // negative field width). A help text of several lines has its later lines indented by 21
    // spaces, the two leading spaces plus those 19 columns, so that they line up under the first.
    QString lines;
    for (const remote::CommandSpec& spec : remote::kCommandTable) {
        QString address = QString::fromUtf8(spec.oscAddress.data(), spec.oscAddress.size());
        for (const char type : spec.oscTypes) address += QStringLiteral(" ") + QLatin1Char(type);
        const QString help = QString::fromUtf8(spec.oscHelp.data(), spec.oscHelp.size());
        lines += QStringLiteral("  %1%2\n")
                     .arg(address, -19)
                     .arg(QString(help).replace(QLatin1Char('\n'),
                                                QStringLiteral("\n                     ")));
    }
    return lines;
}

// Built at every parse. The OSC lines come from remote::kCommandTable and the command lines from
// instance::commandHelp, so a command added there shows up in --help without an edit here.
QString description() {
    QString text = QStringLiteral(
        "ΣέλβιοPlayer, a cart wall for a radio studio: one window with fourteen stock jingle\n"
        "buttons and five user buttons whose caption, colour and sound file the operator\n"
        "chooses. A press starts a jingle at once; up to four play together, each with a STOP\n"
        "overlay and a level meter. Started without arguments, it opens its window.\n"
        "\n"
        "Remote start, OSC over UDP on 127.0.0.1 port 9420 (settings group [Remote]):\n");
    text += oscLines();
    text += QStringLiteral(
        "  e.g. oscsend localhost 9420 /selvio/fade if 0 2.5\n"
        "A bundle whose time tag lies up to 60 s ahead runs then, its sound heard at that time\n"
        "(a tag further ahead or over 1 s late is refused; 64 wait at most, the first pushed "
        "out).\n"
        "OscAllow (addresses, subnets) filters by source address only, and a UDP source can be\n"
        "forged: listen beyond 127.0.0.1 only on a studio network you trust.\n"
        "MIDI, the port \"ΣέλβιοPlayer\" (PipeWire or ALSA): Note On 36-54 presses buttons 0-18,\n"
        "60-63 stop slots 0-3, 64 stops every slot, 65 fades every slot over FadeSeconds (2);\n"
        "a playing button's note is sent back as Note On 127, Note Off when it stops.\n"
        "StopFadeSeconds in the settings group [Playback] (0, as StopFadeSeconds=1.5) makes a\n"
        "press on a STOP overlay fade its sound over that many seconds instead of cutting it.\n"
        "Limiter=off there lets the sum of the slots out raw (clamped at full scale) instead of\n"
        "through the safety limiter that holds it under -1 dBTP with no delay.\n"
        "\n"
        "Commands to the copy that runs, as a desktop shortcut or a Stream Deck key runs them,\n"
        "each alone on the command line (selvioplayer-ctl takes the same and loads no Qt):\n");
    text += QString::fromStdString(instance::commandHelp());
    text += QStringLiteral(
        "They run as the OSC commands do. Exit status 0 once the running copy has taken the\n"
        "command, 1 when no copy runs (a command never starts one), 2 for a bad argument.\n"
        "--output and --loudness-target given while a copy runs are handed to it too, and\n"
        "take effect from its next press.\n"
        "  e.g. selvioplayer --fade-all 2");
    return text;
}

// Qt's help text names the program after the application object's first argument. Without an
// application object (before the window system is started) one is made for the moment, under
// the name the program was started by.
QString helpText(const QCommandLineParser& parser, const QString& program) {
    if (QCoreApplication::instance() != nullptr) return parser.helpText();
    QByteArray name = program.toLocal8Bit();
    int argc = 1;
    char* argv[] = {name.data(), nullptr};
    // QCoreApplication keeps references to argc and argv. Both are declared before naming, so they
    // outlive it, and naming is destroyed as soon as the text has been made.
    const QCoreApplication naming(argc, argv);
    return parser.helpText();
}

// "/usr/bin/selvioplayer" gives "selvioplayer". An empty list or an empty first argument falls
// back to kProgramName.
QString programName(const QStringList& arguments) {
    const QString started =
        arguments.isEmpty() ? QString() : QFileInfo(arguments.first()).fileName();
    return started.isEmpty() ? QLatin1String(kProgramName) : started;
}

// A result that opens no window. The caller prints output and error and then exits with status.
CommandLine endsWith(int status, QString output, QString error = {}) {
    CommandLine ends;
    ends.opensWindow = false;
    ends.exitStatus = status;
    ends.output = std::move(output);
    ends.error = std::move(error);
    return ends;
}

}  // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    // With no arguments, the default CommandLine opens the window without building a parser.
    if (arguments.size() <= 1) return {};
    const QString program = programName(arguments);
    const Options options;
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    options.addTo(parser);

    // Every refusal is one line on standard error that names the program twice and points to
    // --help, with kUsageErrorStatus.
    auto refuse = [&](const QString& why) {
        return endsWith(kUsageErrorStatus, {},
                        QStringLiteral("%1: %2 Try '%1 --help'.\n").arg(program, why));
    };
    // parse, not process: Qt's process would print and exit by itself. Here an unknown option or a
    // missing value becomes a refusal through this function's own status.
    if (!parser.parse(arguments)) return refuse(parser.errorText());
    // Help wins over version, and both win over the positional checks below. So "--help x" shows
    // help, but an unknown option is refused before either is looked at.
    if (parser.isSet(options.help)) return endsWith(0, helpText(parser, program));
    if (parser.isSet(options.version)) return endsWith(0, versionText());
    const bool measuring = parser.isSet(options.measure);
    // Positional FILE arguments belong only to --measure; without it the first one is named in the
    // refusal.
    if (!measuring && !parser.positionalArguments().isEmpty()) {
        return refuse(
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    }
    if (measuring && parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("--measure needs at least one FILE."));
    CommandLine run;
    if (parser.isSet(options.loudnessTarget)) {
        const QString text = parser.value(options.loudnessTarget);
        // Set even for "off". In that case loudnessTarget stays empty, which tells the caller to
        // remove the target from the settings.
        run.setsLoudnessTarget = true;
        if (text != QLatin1String(kLoudnessOff)) {
            run.loudnessTarget = loudnessTargetFromText(text);
            // loudnessTargetFromText gives nothing for text that is not a number or lies outside
            // kMinTargetLufs..kMaxTargetLufs. The message states that range.
            if (!run.loudnessTarget) {
                return refuse(QStringLiteral("The loudness target '%1' is neither 'off' nor a "
                                             "number of LUFS from %2 to %3.")
                                  .arg(text)
                                  .arg(kMinTargetLufs)
                                  .arg(kMaxTargetLufs));
            }
        }
    }
    // The remaining options are copied as they are. Which of them ends the run, and in what order
    // they take effect, is up to the caller.
    if (measuring) run.measureFiles = parser.positionalArguments();
    run.listOutputs = parser.isSet(options.listOutputs);
    if (parser.isSet(options.output)) run.outputDevice = parser.value(options.output);
    if (parser.isSet(options.playedLog)) run.playedFolder = parser.value(options.playedLog);
    return run;
}

CommandLine readCommandLine(int argc, const char* const* argv) {
    QStringList arguments;
    // Each argument, the program's own name included, is decoded from the local 8-bit encoding, as
    // Qt's own application object would do.
    for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
    CommandLine commandLine = parseCommandLine(arguments);
    // Printing happens here, so the caller needs only opensWindow, exitStatus and the fields of
    // the run itself.
    if (!commandLine.output.isEmpty())
        std::fputs(commandLine.output.toLocal8Bit().constData(), stdout);
    if (!commandLine.error.isEmpty())
        std::fputs(commandLine.error.toLocal8Bit().constData(), stderr);
    return commandLine;
}

}  // namespace selvio
