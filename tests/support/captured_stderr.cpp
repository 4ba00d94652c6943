/*
 * Points standard error at file_ while the object lives and puts the saved descriptor back when it
 * dies; text flushes and rereads the whole file, and linesWith keeps the lines that contain the
 * words.
 */
#include "support/captured_stderr.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

#include <unistd.h>

namespace selvio::test {

CapturedStderr::CapturedStderr() {
    if (!file_.open()) return;
    // Flushing first sends output still buffered to the old target, not into the file.
    std::fflush(stderr);
    saved_.reset(::dup(STDERR_FILENO));
    if (saved_.valid() && ::dup2(file_.handle(), STDERR_FILENO) < 0) saved_.reset(-1);
}

CapturedStderr::~CapturedStderr() {
    if (!saved_.valid()) return;
    std::fflush(stderr);
    ::dup2(saved_.get(), STDERR_FILENO);
}

QString CapturedStderr::text() {
    std::fflush(stderr);
    QFile written(file_.fileName());
    if (!written.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(written.readAll());
}

QStringList CapturedStderr::linesWith(const QString& words) {
    QStringList lines;
    for (const QString& line : text().split(QLatin1Char('\n'))) {
        if (line.contains(words)) lines << line;
    }
    return lines;
}

}  // namespace selvio::test
