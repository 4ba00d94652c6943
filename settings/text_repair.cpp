// The repair of a settings file's text. QSettings alone lets one stray double quote swallow the
// rest of the file; this decides which bytes it gets to see instead.

#include "settings/text_repair.h"

#include <QList>
#include <QString>
#include <QStringDecoder>

#include <algorithm>
#include <array>

namespace selvio::settings {

namespace {

bool isValidUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// Windows-1253 from 0x80 to 0x9F; 0 where the code page has no character.
constexpr std::array<char16_t, 32> kWindows1253High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0,      0x2030, 0,
    0x2039, 0,      0,      0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0,      0x2122, 0,      0x203A, 0,      0,      0,      0};

// One byte of Windows-1253. The few bytes that the code page leaves undefined keep their
// Latin-1 character, so that every byte reads as a character of its own.
char16_t fromWindows1253(unsigned char byte) {
    if (byte < 0x80) return byte;
    if (byte < 0xA0) {
        const char16_t c = kWindows1253High[byte - 0x80u];
        return c != 0 ? c : char16_t{byte};
    }
    switch (byte) {
    case 0xA1: return 0x0385;
    case 0xA2: return 0x0386;
    case 0xAF: return 0x2015;
    case 0xB4: return 0x0384;
    case 0xAA:
    case 0xBB:
    case 0xBD:
    case 0xD2:
    case 0xFF: return byte;
    default: break;
    }
    // Έ Ή Ί Ό Ύ Ώ and the Greek letters from ΐ on lie at a fixed distance from their bytes.
    if (byte >= 0xB8) return static_cast<char16_t>(byte + 0x2D0);
    return byte;
}

QByteArray windows1253ToUtf8(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) text.append(QChar(fromWindows1253(static_cast<unsigned char>(c))));
    return text.toUtf8();
}

// An unquoted comma in a value, and where the blanks before it begin (blanks that a backslash
// escapes are text, not blanks).
struct Comma {
    qsizetype at = 0;
    qsizetype blanksFrom = 0;
};

// One line as QSettings' reader splits it: a backslash escapes the next character, double quotes
// toggle a quoted stretch (which QSettings lets run on over line ends), and a semicolon outside
// quotes starts a comment.
struct LineScan {
    qsizetype equals = -1;     // the '=' between key and value
    qsizetype openQuote = -1;  // the double quote still open at the end of the line
    bool danglingEscape = false;
    QList<Comma> commas;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

LineScan scanLine(QByteArrayView line) {
    LineScan scan;
    bool inQuotes = false;
    qsizetype lastQuote = -1;
    qsizetype afterText = 0;  // just past the last character that is no plain blank
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            if (i + 1 == line.size()) scan.danglingEscape = true;
            ++i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
            lastQuote = i;
        } else if (!inQuotes) {
            if (c == ';') break;
            if (c == '=' && scan.equals < 0)
                scan.equals = i;
            else if (c == ',' && scan.equals >= 0)
                scan.commas.append({i, afterText});
        }
        if (inQuotes || !isBlank(c)) afterText = std::min(i + 1, line.size());
    }
    if (inQuotes) scan.openQuote = lastQuote;
    return scan;
}

void addProblem(QStringList& problems, const QString& problem) {
    if (!problems.contains(problem)) problems.append(problem);
}

// Repairs one line (without its line end).
QByteArray repairLine(QByteArrayView original, QStringList& problems) {
    QByteArray line = original.toByteArray();
    if (!isValidUtf8(line)) {
        line = windows1253ToUtf8(line);
        addProblem(problems, QStringLiteral("text that is not UTF-8 (read as Windows-1253)"));
    }
    LineScan scan = scanLine(line);
    if (scan.danglingEscape) {
        line.chop(1);
        addProblem(problems, QStringLiteral("a line that ends in a backslash"));
        scan = scanLine(line);
    }
    if (scan.openQuote >= 0) {
        line.insert(scan.openQuote, '\\');
        addProblem(problems, QStringLiteral("a double quote that is not closed"));
        scan = scanLine(line);
    }
    if (scan.equals < 0 || scan.commas.isEmpty()) return line;
    // A comma typed into a text: quoted, with the blanks around it, it stays a part of the text
    // instead of splitting the value into a list.
    for (auto comma = scan.commas.crbegin(); comma != scan.commas.crend(); ++comma) {
        qsizetype end = comma->at + 1;
        while (end < line.size() && isBlank(line[end])) ++end;
        line.insert(end, '"');
        line.insert(comma->blanksFrom, '"');
    }
    return line;
}

}  // namespace

RepairedText repairText(QByteArrayView raw) {
    RepairedText result;
    result.text.reserve(raw.size());
    qsizetype start = 0;
    while (start < raw.size()) {
        // QSettings ends a line at either of CR and LF.
        qsizetype end = start;
        while (end < raw.size() && raw[end] != '\n' && raw[end] != '\r') ++end;
        result.text += repairLine(raw.sliced(start, end - start), result.problems);
        if (end < raw.size()) result.text += raw[end];
        start = end + 1;
    }
    result.unchanged = result.text == raw;
    return result;
}

}  // namespace selvio::settings
