/*
 * Hands a command line's output device and loudness target to an instance already running for this
 * user, one request each over its socket. handSettingsOver finds the socket, handOutput and
 * handLoudness build each Request and its messages, and handOver sends it and prints the outcome.
 * A request that finds no instance empties the whole result, so the caller starts its own window;
 * otherwise the result is the exit status.
 */
#include "instance/settings_handover.h"

#include "base/error_line.h"
#include "instance/client.h"
#include "instance/request.h"

#include <cstdio>

namespace selvio::instance {

namespace {

// Hands one setting over: true when the instance took it (said on standard output as taken), false
// when it did not (said on standard error), nothing when none runs.
std::optional<bool> handOver(const Request& request, const QString& option, const QString& taken,
                             const std::string& socketPath) {
    const std::string line = encodeRequest(request);
    // An empty encoding is never sent, and the error below names the line as unable to carry the
    // setting.
    const Reply reply = line.empty() ? Reply{} : ask(socketPath, line);
    // Only a request that was sent can show that no instance runs.
    if (!line.empty() && reply.outcome == Reply::Outcome::NoInstance) return std::nullopt;
    const bool now = reply.answer == kAnswerTaken;
    const bool later = reply.answer == kAnswerTakenLater;
    // A taken answer applies either from the next press or after the sounds playing now end; any
    // other answer or outcome counts as not taken.
    if (reply.outcome == Reply::Outcome::Answered && (now || later)) {
        std::printf(
            "selvioplayer: the running copy %s from %s\n", taken.toLocal8Bit().constData(),
            now ? "its next press" : "its first press after the sounds playing now have ended");
        return true;
    }
    const QString why = line.empty() ? QStringLiteral("a line cannot carry it")
                                     : QString::fromStdString(failure(reply, socketPath));
    errorLine(
        "%s not handed to the running copy (%s); it is kept in the settings for its next start",
        option.toLocal8Bit().constData(), why.toLocal8Bit().constData());
    return false;
}

std::optional<bool> handOutput(const QString& device, const std::string& socketPath) {
    Request request;
    request.kind = Request::Kind::Output;
    request.outputDevice = device.toStdString();
    const QString taken =
        device.isEmpty() ? QStringLiteral("plays through the default output")
                         : QStringLiteral("plays through the output device \"%1\"").arg(device);
    return handOver(request, QStringLiteral("--output \"%1\"").arg(device), taken, socketPath);
}

std::optional<bool> handLoudness(std::optional<double> target, const std::string& socketPath) {
    Request request;
    request.kind = Request::Kind::Loudness;
    request.loudnessTarget = target;
    const QString value = target ? QString::number(*target) : QStringLiteral("off");
    const QString taken = target ? QStringLiteral("plays every sound at %1 LUFS").arg(value)
                                 : QStringLiteral("plays every sound as it is");
    return handOver(request, QStringLiteral("--loudness-target %1").arg(value), taken, socketPath);
}

}  // namespace

std::optional<int> handSettingsOver(const Handover& settings) {
    if (!settings.outputDevice && !settings.loudnessTarget) return std::nullopt;
    const auto socketPath = instance::socketPath(false);
    if (!socketPath) return std::nullopt;
    std::optional<bool> output, loudness;
    if (settings.outputDevice) {
        output = handOutput(*settings.outputDevice, *socketPath);
        // When no instance answers the first setting, the second is not tried.
        if (!output) return std::nullopt;
    }
    if (settings.loudnessTarget) {
        loudness = handLoudness(*settings.loudnessTarget, *socketPath);
        if (!loudness) return std::nullopt;
    }
    // A setting not given counts as taken: with only the output given and refused the status is 1,
    // with every given setting taken it is 0.
    return output.value_or(true) && loudness.value_or(true) ? 0 : 1;
}

}  // namespace selvio::instance
