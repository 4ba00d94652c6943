#pragma once
// One play as the played log records it, and its line in the day's CSV file (RFC 4180: a field
// holding a comma, a quote, a CR or an LF is quoted, its quotes doubled; every line ends in CRLF;
// UTF-8). Plain formatting of values, with no clock and no file, so that what the file holds can
// be checked line by line.
//
// A text beginning with = + - @ a tab or a CR is one a spreadsheet may run as a formula (a
// caption "=HYPERLINK(...)", a DDE call): such a text is written quoted, an apostrophe before it,
// the form spreadsheets show as the text itself and never evaluate. A text beginning with an
// apostrophe gets one too, so that a program reading the file drops the first apostrophe of
// every such field and has the text exactly as the window showed it.

#include "playlog/started_by.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

namespace selvio::playlog {

// How a play ended: played to its end, its STOP overlay (or a remote stop), a fade, another
// press that took its slot or played it again from its start, the window's close.
enum class Ended { End, Stop, Fade, Replaced, Close };

struct PlayedRecord {
    QDateTime start;  // any zone: each time is written with its own offset
    QDateTime end;
    int button = 0;  // 0..13 stock, 14..18 user buttons, as the remote numbers them
    QString caption;
    QString file;
    Started started = Started::Mouse;
    Ended ended = Ended::End;
    double heardSeconds = 0.0;
};

// The words the file uses: "mouse", "osc", "midi", "command", "scheduled"; "end", "stop",
// "fade", "replaced", "close".
const char* word(Started started);
const char* word(Ended ended);

// A time to the millisecond with the offset of its zone: 2026-12-14T18:25:42.123+02:00.
QString isoTime(const QDateTime& time);

// A text as one field: quoted when it must be, in UTF-8; one a spreadsheet could take for a
// formula with an apostrophe before it, quoted.
QByteArray csvField(const QString& text);

// The first line of every file, naming the columns.
QByteArray playedHeader();

// The record's line, ending in CRLF: start, end, button, caption, file, started by, ended by and
// the seconds heard with three decimals.
QByteArray playedLine(const PlayedRecord& record);

// The name of a day's file: played-2026-12-14.csv.
QString playedFileName(const QDate& day);

}  // namespace selvio::playlog
