#pragma once
// One running instance of the player per settings file: a second start hands its turn to the
// instance that runs (which brings its window to the front) and ends, so that two never write the
// same user buttons over each other. The instances meet at a local socket in the user's own
// runtime folder ($XDG_RUNTIME_DIR, which only the user can enter), named after the settings
// folder (a later run's end of it is client.h). Plain POSIX sockets: Qt's network module would
// cost every start the loading of it and its libraries. A lock beside the settings file, held
// while the instance runs, keeps a second one off the settings file also when the socket cannot
// be had or reached.
//
// The same socket takes the commands of later runs (selvioplayer-ctl --press 3, selvioplayer
// --output NAME), one request a connection in the line protocol of request.h. The socket file is
// the user's alone (mode 0600 in a folder only the user may enter), and both ends check that the
// other runs as the same user. A connection that sends no whole request within a second is
// closed, at most kMostConnections are open at once, at most kMostConnectionsPerSecond are taken
// (the rest wait in the kernel's short queue, or are refused there) and at most
// kMostRequestsPerSecond requests are run, so a slow, silent or flooding client never holds up
// the window or the other clients, and costs no memory beyond the connections' fixed buffers.

#include "base/once_per_second.h"
#include "instance/client.h"
#include "instance/request.h"

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace selvio::instance {

class Server : public QObject {
    Q_OBJECT
public:
    // How long a connection may take to send its request, and how many it takes.
    static constexpr int kAnswerWaitMs = kWaitMs;
    static constexpr int kMostConnections = 8;
    static constexpr int kMostRequestsPerSecond = 50;
    static constexpr int kMostConnectionsPerSecond = 200;

    // The meeting place of the instances that share this process's settings folder (client.h):
    // the path, or none and why (said once on standard error).
    static QString socketPathHere();

    // Looks for a running instance at socketPath. When one answers it has been asked to come to
    // the front and isFirst() is false; so it is when another process holds the settings file's
    // lock (settingsFile + ".running") without answering, which is said. Otherwise this instance
    // takes that lock and listens at socketPath from now on; a socket left by one that died is
    // replaced. With no path this instance runs without a socket. The settings file is
    // settings::filePath() unless given.
    explicit Server(const QString& socketPath, QObject* parent = nullptr,
                    const QString& settingsFile = {});
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool isFirst() const { return listener_ != nullptr; }
    // The exit status of a start that is not the first: 0 when the running instance answered,
    // 1 when it holds the settings file but could not be reached.
    int exitStatus() const { return exitStatus_; }

    // The window that a later start brings to the front.
    void setWindow(QWidget* window) { window_ = window; }

    // What runs a later run's command or setting, on the GUI thread, and gives the answer
    // (kAnswerTaken, kAnswerTakenLater). Until one is set such requests are refused as "starting".
    using RequestHandler = std::function<std::string_view(const Request&)>;
    void setRequestHandler(RequestHandler handler) { handler_ = std::move(handler); }

    // The listening socket and the connections of later runs (single_instance.cpp).
    class Listener;
    class Connection;

signals:
    // A later start asked for this instance's window.
    void activationRequested();

private:
    bool askRunningInstance();
    // Takes the settings file's lock; false (said) when a live process holds it.
    bool lockSettingsFile(const QString& settingsFile);
    void listen();
    void bringToFront();
    // The answer to a well-formed request that is not "raise".
    std::string_view take(const Request& request);
    void reportRefusal(const char* problem);
    // 0 when a connection may be taken now (and counts it), else how long until the next may.
    int acceptWaitMs();

    std::string socketPath_;  // in the file system's encoding
    std::unique_ptr<QLockFile> settingsLock_;
    int exitStatus_ = 0;
    Listener* listener_ = nullptr;
    QPointer<QWidget> window_;
    RequestHandler handler_;
    int connections_ = 0;
    std::chrono::steady_clock::time_point secondStart_{};
    int requestsThisSecond_ = 0;
    std::chrono::steady_clock::time_point acceptSecondStart_{};
    int acceptsThisSecond_ = 0;
    OncePerSecond refusals_;
};

}  // namespace selvio::instance
