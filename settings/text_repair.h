#pragma once
// The bytes of a hand-edited or damaged settings file made readable for QSettings. A pure function
// of the bytes: no file, no QSettings, so that it can be tested and fuzzed on its own.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

namespace selvio::settings {

struct RepairedText {
    // For a file as QSettings writes it, the file itself.
    QByteArray text;
    // Why the file could not be read as it stands, one reason per kind, for the backup's log line.
    // A kept comma is no problem: it loses nothing.
    QStringList problems;
    // False when text differs from the file (a repair, or commas kept).
    bool unchanged = true;
};

// Reads the file line by line as QSettings splits it, and repairs what would make QSettings lose
// more than the line it is on:
// - a double quote that is not closed on its line would swallow every line after it: it is read
//   as the character itself;
// - a backslash at the very end of a line would join the next line to it: it is dropped;
// - a line that is not valid UTF-8 is read as Windows-1253, the Greek code page of the desktop
//   that such legacy files come from; every byte maps to its own character, so nothing is lost;
// - an unquoted comma in a value would split it into a list: it is kept as text, since every
//   value the program stores is a text.
RepairedText repairText(QByteArrayView raw);

}  // namespace selvio::settings
