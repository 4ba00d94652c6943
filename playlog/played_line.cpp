/*
 * Turns one PlayedRecord into a line of the played log's CSV file: times go through isoTime, texts
 * through csvField and the enums through word, joined by commas and ended in CRLF.
 */
#include "playlog/played_line.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace selvio::playlog {

const char* word(Started started) {
    switch (started) {
    case Started::Mouse: return "mouse";
    case Started::Osc: return "osc";
    case Started::Midi: return "midi";
    case Started::Command: return "command";
    case Started::Scheduled: return "scheduled";
    }
    // Reached only by a value outside the enum, which gives an empty field.
    return "";
}

const char* word(Ended ended) {
    switch (ended) {
    case Ended::End: return "end";
    case Ended::Stop: return "stop";
    case Ended::Fade: return "fade";
    case Ended::Replaced: return "replaced";
    case Ended::Close: return "close";
    }
    // As above: a value outside the enum gives an empty field.
    return "";
}

QString isoTime(const QDateTime& time) {
    // Qt writes no offset for local time, and Z for UTC: the offset is written here, always.
    const int offsetMinutes = time.offsetFromUtc() / 60;
    const int minutes = std::abs(offsetMinutes);
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) +
           (offsetMinutes < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2")
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray csvField(const QString& text) {
    QByteArray bytes = text.toUtf8();
    // Only the first byte decides: "=SUM(A1)" becomes "'=SUM(A1)" and is then quoted even though
    // it holds no comma.
    const bool formula = !bytes.isEmpty() && QByteArrayView("=+-@\t\r'").contains(bytes.front());
    if (formula) bytes.prepend('\'');
    if (!formula && !std::any_of(bytes.cbegin(), bytes.cend(), [](char c) {
            return c == ',' || c == '"' || c == '\r' || c == '\n';
        }))
        return bytes;
    // A field quoted for either reason doubles its quotes, so a"b becomes "a""b".
    bytes.replace('"', "\"\"");
    return '"' + bytes + '"';
}

QByteArray playedHeader() {
    return QByteArrayLiteral("start,end,button,caption,file,started_by,ended_by,heard_seconds\r\n");
}

QByteArray playedLine(const PlayedRecord& record) {
    const QList<QByteArray> fields{
        csvField(isoTime(record.start)),
        csvField(isoTime(record.end)),
        QByteArray::number(record.button),
        csvField(record.caption),
        csvField(record.file),
        word(record.started),
        word(record.ended),
        QByteArray::number(std::isfinite(record.heardSeconds) && record.heardSeconds > 0.0
                               ? record.heardSeconds
                               : 0.0,
                           'f', 3),
    };
    return fields.join(',') + "\r\n";
}

QString playedFileName(const QDate& day) {
    return QStringLiteral("played-%1.csv").arg(day.toString(QStringLiteral("yyyy-MM-dd")));
}

}  // namespace selvio::playlog
