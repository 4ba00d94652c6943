/*
 * Hands --output and --loudness-target to a copy that is already running. Each setting becomes one
 * encoded request sent over the copy socket, and the reply decides which message is printed and
 * what is returned. A setting that finds no copy ends the handover with nothing, so this run
 * starts the window itself. Otherwise the exit status is 0 only when every setting given was
 * taken.
 */
#include "app/settings_handover.h"

#include "app/command_client.h"
#include "app/copy_client.h"
#include "app/copy_request.h"

#include <cstdio>

namespace selvio {

namespace {

// Hands one setting over: true when the copy took it (said on standard output as taken), false
// when it did not (said on standard error), nothing when no copy runs.
std::optional<bool> handOver(const CopyRequest& request, const QString& option,
                             const QString& taken, const std::string& socketPath) {
    const std::string line = encodeCopyRequest(request);
    // An empty line means the request could not be encoded; the socket is then never asked.
    const CopyReply reply = line.empty() ? CopyReply{} : askCopy(socketPath, line);
    // NoCopy counts only when a request was actually sent.
    if (!line.empty() && reply.outcome == CopyReply::Outcome::NoCopy) return std::nullopt;
    const bool now = reply.answer == kAnswerTaken;
    const bool later = reply.answer == kAnswerTakenLater;
    // Taken now and taken later both count as success; only the wording differs.
    if (reply.outcome == CopyReply::Outcome::Answered && (now || later)) {
        std::printf(
            "selvioplayer: the running copy %s from %s\n", taken.toLocal8Bit().constData(),
            now ? "its next press" : "its first press after the sounds playing now have ended");
        return true;
    }
    // An unsent line is blamed on its encoding, not on the socket.
    const QString why = line.empty() ? QStringLiteral("a line cannot carry it")
                                     : QString::fromStdString(copyFailure(reply, socketPath));
    std::fprintf(stderr,
                 "selvioplayer: %s not handed to the running copy (%s); it is kept in the "
                 "settings for its next start\n",
                 option.toLocal8Bit().constData(), why.toLocal8Bit().constData());
    return false;
}

std::optional<bool> handOutput(const QString& device, const std::string& socketPath) {
    CopyRequest request;
    request.kind = CopyRequest::Kind::Output;
    request.outputDevice = device.toStdString();
    const QString taken =
        device.isEmpty() ? QStringLiteral("plays through the default output")
                         : QStringLiteral("plays through the output device \"%1\"").arg(device);
    return handOver(request, QStringLiteral("--output \"%1\"").arg(device), taken, socketPath);
}

std::optional<bool> handLoudness(std::optional<double> target, const std::string& socketPath) {
    CopyRequest request;
    request.kind = CopyRequest::Kind::Loudness;
    request.loudnessTarget = target;
    // A missing target means loudness is off, and it is shown as "off" in both messages.
    const QString value = target ? QString::number(*target) : QStringLiteral("off");
    const QString taken = target ? QStringLiteral("plays every sound at %1 LUFS").arg(value)
                                 : QStringLiteral("plays every sound as it is");
    return handOver(request, QStringLiteral("--loudness-target %1").arg(value), taken, socketPath);
}

}  // namespace

std::optional<int> handSettingsToRunningCopy(const CommandLine& commandLine) {
    // Neither setting was given, so there is nothing to hand over.
    if (!commandLine.outputDevice && !commandLine.setsLoudnessTarget) return std::nullopt;
    const auto socketPath = copySocketPath(false);
    if (!socketPath) return std::nullopt;
    std::optional<bool> output, loudness;
    if (commandLine.outputDevice) {
        output = handOutput(*commandLine.outputDevice, *socketPath);
        // No copy answered, so this run goes on to start the window itself.
        if (!output) return std::nullopt;
    }
    if (commandLine.setsLoudnessTarget) {
        loudness = handLoudness(commandLine.loudnessTarget, *socketPath);
        if (!loudness) return std::nullopt;
    }
    // A setting not given counts as taken. For example, output taken and loudness refused gives 1.
    return output.value_or(true) && loudness.value_or(true) ? 0 : 1;
}

}  // namespace selvio
