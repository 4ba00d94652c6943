/*
 * Turns the parsed command line into at most one command for the running copy, or into a refusal
 * sentence. readCopyCommand first collects which command options were given and refuses a second
 * command, any of the other listed options, or a stray positional argument. Only then does it read
 * the button, slot or fade seconds, through the same readers the running copy uses for requests.
 * The two helpers below adapt those readers to Qt strings.
 */
#include "app/copy_command_line.h"

#include "app/command_client.h"
#include "app/copy_request.h"

#include <QStringList>

namespace selvio {

namespace {

// A button or slot number, and the seconds of a fade (with a dot or a comma for the decimal point,
// as for the loudness target), read as the running copy reads them (copy_request.h), so that the
// quick reading of the entry procedure (command_client.h) gives the same command.
std::optional<int> indexFromText(const QString& text, int end) {
    // end is the count of buttons or slots; the refusal texts name end - 1 as the highest number.
    return requestIndex(text.toStdString(), end);
}

std::optional<double> fadeSecondsFromText(const QString& text) {
    const auto word = requestWord(text.toStdString());
    // A text that is no single word gives nothing without being read as a decimal; the bounds
    // below are inclusive, so a value equal to either bound passes.
    const auto seconds = word ? requestDecimal(*word) : std::nullopt;
    if (!seconds || *seconds < remote::kShortestFade || *seconds > remote::kLongestFade)
        return std::nullopt;
    return seconds;
}

}  // namespace

std::optional<CopyCommandArguments> readCopyCommand(
    const QCommandLineParser& parser, const CopyCommandOptions& options,
    const QList<const QCommandLineOption*>& others) {
    // Every name the parser met that belongs to a command option is kept with its dashes. Qt lists
    // an option once each time it occurs, so "--stop 1 --stop 2" also counts as two commands and
    // is refused.
    QStringList given;
    for (const QCommandLineOption* command : options.all()) {
        for (const QString& name : parser.optionNames()) {
            if (command->names().contains(name)) given << QStringLiteral("--") + name;
        }
    }
    if (given.isEmpty()) return std::nullopt;
    const auto refusal = [](const QString& why) { return CopyCommandArguments{{}, why}; };
    if (given.size() > 1)
        return refusal(QStringLiteral("One command at a time: %1.").arg(given.join(", ")));
    for (const QCommandLineOption* other : others) {
        if (parser.isSet(*other)) {
            // Names the first command given and the last name of the other option.
            return refusal(QStringLiteral("%1 goes alone, without --%2.")
                               .arg(given.first(), other->names().constLast()));
        }
    }
    const QStringList rest = parser.positionalArguments();
    const bool fading = parser.isSet(options.fade);
    if (fading && rest.isEmpty())
        return refusal(QStringLiteral("--fade needs the SECONDS after the slot: --fade 2 3.5."));
    // A fade takes exactly one positional argument, its SECONDS; no other command takes any. For
    // example, "--fade 2 3.5 x" is refused naming 'x'.
    if (rest.size() > (fading ? 1 : 0))
        return refusal(QStringLiteral("Unexpected argument '%1'.").arg(rest.constLast()));

    const auto slot = [&](const QCommandLineOption& option) {
        return indexFromText(parser.value(option), remote::kSlots);
    };
    const auto badSlot = [&](const QCommandLineOption& option) {
        return refusal(QStringLiteral("The slot '%1' is not a slot number from 0 to %2.")
                           .arg(parser.value(option))
                           .arg(remote::kSlots - 1));
    };
    const auto badSeconds = [&](const QString& text) {
        return refusal(QStringLiteral("The fade '%1' is not a number of seconds from %2 to %3.")
                           .arg(text)
                           .arg(remote::kShortestFade)
                           .arg(remote::kLongestFade));
    };
    using remote::Action;
    // By this point exactly one command option is set, so the first match in this order decides.
    if (parser.isSet(options.press)) {
        const auto button = indexFromText(parser.value(options.press), remote::kButtons);
        if (!button) {
            return refusal(QStringLiteral("The button '%1' is not a button number from 0 to %2.")
                               .arg(parser.value(options.press))
                               .arg(remote::kButtons - 1));
        }
        return CopyCommandArguments{remote::Command{Action::Press, *button}, {}};
    }
    if (parser.isSet(options.stop)) {
        if (!slot(options.stop)) return badSlot(options.stop);
        return CopyCommandArguments{remote::Command{Action::Stop, *slot(options.stop)}, {}};
    }
    if (parser.isSet(options.stopAll))
        return CopyCommandArguments{remote::Command{Action::StopAll}, {}};
    // Only --fade and --fade-all remain here. A fade takes its seconds from the positional
    // argument, a fade-all from its own value.
    const QString secondsText = fading ? rest.first() : parser.value(options.fadeAll);
    const auto seconds = fadeSecondsFromText(secondsText);
    // The slot is checked before the seconds, so when both are bad the slot is the one named.
    if (fading && !slot(options.fade)) return badSlot(options.fade);
    if (!seconds) return badSeconds(secondsText);
    if (fading) {
        return CopyCommandArguments{
            remote::Command{Action::Fade, *slot(options.fade), static_cast<float>(*seconds)}, {}};
    }
    // FadeAll carries 0 in the slot position; the seconds are narrowed to float for the command.
    return CopyCommandArguments{remote::Command{Action::FadeAll, 0, static_cast<float>(*seconds)},
                                {}};
}

}  // namespace selvio
