#include "app/command_client.h"

#include "app/copy_client.h"
#include "app/copy_request.h"

#include <cstdio>

namespace selvio {

namespace {

using Outcome = CopyReply::Outcome;

bool answerIs(const QByteArray& answer, std::string_view expected) {
    return answer == QByteArrayView(expected.data(), static_cast<qsizetype>(expected.size()));
}

// The command as it was typed, for the lines that name it.
QString typed(const remote::Command& command) {
    const QString seconds = QString::number(command.seconds);
    switch (command.action) {
    case remote::Action::Press: return QStringLiteral("--press %1").arg(command.index);
    case remote::Action::Stop: return QStringLiteral("--stop %1").arg(command.index);
    case remote::Action::StopAll: return QStringLiteral("--stop-all");
    case remote::Action::Fade:
        return QStringLiteral("--fade %1 %2").arg(command.index).arg(seconds);
    case remote::Action::FadeAll: return QStringLiteral("--fade-all %1").arg(seconds);
    case remote::Action::Subscribe: break;
    }
    return {};
}

// Why the running copy refused, from the word after "refused ".
QString refusalReason(const QByteArray& answer) {
    const QByteArray word = answer.mid(static_cast<qsizetype>(kAnswerRefused.size()));
    if (word == "busy") return QStringLiteral("it is taking too many requests at once");
    if (word == "starting") return QStringLiteral("it is still starting");
    if (word == "version") return QStringLiteral("it is another version of the player");
    return QString::fromUtf8(word);
}

// What went wrong with a reply that is not a plain "ok", as the end of a line.
QString failure(const CopyReply& reply, const QString& socketPath) {
    switch (reply.outcome) {
    case Outcome::NoCopy: return QStringLiteral("the player is not running for this user");
    case Outcome::NotOurs: return QStringLiteral("the socket %1 is another user's").arg(socketPath);
    case Outcome::NoAnswer:
        return QStringLiteral("the running copy did not answer within %1 s")
            .arg(kCopyWaitMs / 1000.0);
    case Outcome::Closed:
        return QStringLiteral("the running copy closed the connection without an answer");
    case Outcome::Answered:
        if (reply.answer.startsWith(QByteArrayView(kAnswerRefused.data(),
                                                   static_cast<qsizetype>(kAnswerRefused.size()))))
            return QStringLiteral("the running copy refused it: %1")
                .arg(refusalReason(reply.answer));
        return QStringLiteral("the running copy answered '%1'")
            .arg(QString::fromUtf8(reply.answer.left(32)));
    }
    return {};
}

void printError(const QString& line) {
    std::fprintf(stderr, "selvioplayer: %s\n", line.toLocal8Bit().constData());
}

// Hands one setting over: true when the copy took it (said on standard output as taken), false
// when it did not (said on standard error), nothing when no copy runs.
std::optional<bool> handOver(const CopyRequest& request, const QString& option,
                             const QString& taken, const QString& socketPath) {
    const QByteArray line = encodeCopyRequest(request);
    const CopyReply reply = line.isEmpty() ? CopyReply{} : askCopy(socketPath, line);
    if (line.isEmpty() || reply.outcome != Outcome::NoCopy) {
        const bool now = answerIs(reply.answer, kAnswerTaken);
        const bool later = answerIs(reply.answer, kAnswerTakenLater);
        if (reply.outcome == Outcome::Answered && (now || later)) {
            std::printf(
                "selvioplayer: the running copy %s from %s\n", taken.toLocal8Bit().constData(),
                now ? "its next press" : "its first press after the sounds playing now have ended");
            return true;
        }
        const QString why =
            line.isEmpty() ? QStringLiteral("a line cannot carry it") : failure(reply, socketPath);
        printError(QStringLiteral("%1 not handed to the running copy (%2); it is kept in the "
                                  "settings for its next start")
                       .arg(option, why));
        return false;
    }
    return std::nullopt;
}

}  // namespace

int sendCopyCommand(const remote::Command& command) {
    const QString socketPath = copySocketPath();
    CopyRequest request;
    request.kind = CopyRequest::Kind::Command;
    request.command = command;
    const CopyReply reply = askCopy(socketPath, encodeCopyRequest(request));
    if (reply.outcome == Outcome::Answered && answerIs(reply.answer, kAnswerTaken)) return 0;
    printError(QStringLiteral("%1 not sent: %2").arg(typed(command), failure(reply, socketPath)));
    return 1;
}

std::optional<int> handSettingsToRunningCopy(const CommandLine& commandLine) {
    if (!commandLine.outputDevice && !commandLine.setsLoudnessTarget) return std::nullopt;
    const QString socketPath = copySocketPath();
    std::optional<bool> output, loudness;
    if (commandLine.outputDevice) {
        CopyRequest request;
        request.kind = CopyRequest::Kind::Output;
        request.outputDevice = *commandLine.outputDevice;
        const QString taken = request.outputDevice.isEmpty()
                                  ? QStringLiteral("plays through the default output")
                                  : QStringLiteral("plays through the output device \"%1\"")
                                        .arg(request.outputDevice);
        output = handOver(request, QStringLiteral("--output \"%1\"").arg(request.outputDevice),
                          taken, socketPath);
        if (!output) return std::nullopt;
    }
    if (commandLine.setsLoudnessTarget) {
        CopyRequest request;
        request.kind = CopyRequest::Kind::Loudness;
        request.loudnessTarget = commandLine.loudnessTarget;
        const QString value = request.loudnessTarget ? QString::number(*request.loudnessTarget)
                                                     : QStringLiteral("off");
        const QString taken = request.loudnessTarget
                                  ? QStringLiteral("plays every sound at %1 LUFS").arg(value)
                                  : QStringLiteral("plays every sound as it is");
        loudness =
            handOver(request, QStringLiteral("--loudness-target %1").arg(value), taken, socketPath);
        if (!loudness) return std::nullopt;
    }
    return output.value_or(true) && loudness.value_or(true) ? 0 : 1;
}

}  // namespace selvio
