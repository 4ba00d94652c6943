#pragma once
// The process's standard error written to a file of its own while this lives, as a terminal
// would have seen it, for a test to read the lines the program wrote (from any thread).

#include "base/file_descriptor.h"

#include <QString>
#include <QStringList>
#include <QTemporaryFile>

namespace selvio::test {

class CapturedStderr {
public:
    CapturedStderr();
    ~CapturedStderr();
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;

    bool capturing() const { return saved_.valid(); }
    // What has been written so far.
    QString text();
    // Those of its lines that hold words.
    QStringList linesWith(const QString& words);

private:
    QTemporaryFile file_;
    FileDescriptor saved_;
};

}  // namespace selvio::test
