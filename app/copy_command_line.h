#pragma once
// The commands for the running copy on the command line: --press N, --stop K, --stop-all,
// --fade K SECONDS (SECONDS given after K) and --fade-all SECONDS, as the whole command line
// (command_line.cpp) reads them, refusals included. The program's entry hands the plain forms over
// before anything of Qt is loaded (command_client.h), with the same numbers.

#include "remote/remote_command.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>

#include <optional>

namespace selvio {

struct CopyCommandOptions {
    QCommandLineOption press{
        QStringLiteral("press"),
        QStringLiteral("Press button N of the running copy (0-13 stock, 14-18 user buttons) and "
                       "exit."),
        QStringLiteral("N")};
    QCommandLineOption stop{
        QStringLiteral("stop"),
        QStringLiteral("Stop player slot K (0-3) of the running copy and exit."),
        QStringLiteral("K")};
    QCommandLineOption stopAll{QStringLiteral("stop-all"),
                               QStringLiteral("Stop every slot of the running copy and exit.")};
    QCommandLineOption fade{
        QStringLiteral("fade"),
        QStringLiteral("Fade player slot K of the running copy to silence over SECONDS (0.1-30), "
                       "given after K ('--fade 2 3.5'), and exit."),
        QStringLiteral("K")};
    QCommandLineOption fadeAll{
        QStringLiteral("fade-all"),
        QStringLiteral("Fade every playing slot of the running copy over SECONDS and exit."),
        QStringLiteral("SECONDS")};

    QList<const QCommandLineOption*> all() const {
        return {&press, &stop, &stopAll, &fade, &fadeAll};
    }
};

// The command the parsed arguments give, or why they are refused (a sentence, without the
// program's name).
struct CopyCommandArguments {
    std::optional<remote::Command> command;
    QString refusal;
};

// Nothing when none of the options is set. A command goes alone: with any of `others` set, or
// another command, it is refused; so is any positional argument but a fade's SECONDS.
std::optional<CopyCommandArguments> readCopyCommand(const QCommandLineParser& parser,
                                                    const CopyCommandOptions& options,
                                                    const QList<const QCommandLineOption*>& others);

}  // namespace selvio
