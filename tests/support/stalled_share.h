#pragma once
// A network share that can stop answering, as a server gone away under a hard mount does: a FUSE
// file system served by a thread of the test, holding a few files in memory. While it stalls,
// every request (stat, open, read, write) waits unanswered; once it resumes they are answered in
// order. Its files can be written, not made.
//
// A read the file system has already taken waits in the kernel even for a killed thread, so a
// program reading such a file cannot end until the share answers: the stand-in for a share that
// never does. Its destructor ends the connection, which fails every waiting request at once, so a
// test can never hang on it.
//
// Mounting a FUSE file system without fusermount needs root (CAP_SYS_ADMIN); mounted() tells.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace selvio::test {

class StalledShare {
public:
    // files: name in the share's one folder → content.
    explicit StalledShare(std::map<QString, QByteArray> files);
    ~StalledShare();
    StalledShare(const StalledShare&) = delete;
    StalledShare& operator=(const StalledShare&) = delete;

    bool mounted() const;
    QString path(const QString& name) const;

    void stall();
    void resume();
    // Requests taken while stalled and not answered yet.
    int waiting() const;

private:
    struct Server;
    QTemporaryDir dir_;
    std::unique_ptr<Server> server_;
};

}  // namespace selvio::test
