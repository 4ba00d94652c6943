#pragma once
// One running copy of the player per settings file: a second start hands its turn to the copy that
// runs (which brings its window to the front) and ends, so that two copies never write the same
// user buttons over each other. The copies meet at a local socket in the user's own runtime folder
// ($XDG_RUNTIME_DIR, which only the user can enter), named after the settings folder (a later
// run's end of it is copy_client.h). Plain POSIX sockets: Qt's network module would cost every
// start the loading of it and its libraries.
//
// The same socket takes the commands of later runs (selvioplayer --press 3, --output NAME), one
// request a connection in the line protocol of copy_request.h. The socket file is the user's
// alone (mode 0600 in a folder only the user may enter), and both ends check that the other runs
// as the same user. A connection that sends no whole request within a second is closed, at most
// kMostConnections are open at once and at most kMostRequestsPerSecond requests are taken, so a
// slow, silent or flooding client never holds up the window or the other clients.

#include "app/copy_client.h"
#include "app/copy_request.h"
#include "base/once_per_second.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace selvio {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How long a connection may take to send its request, and how many it takes.
    static constexpr int kAnswerWaitMs = kCopyWaitMs;
    static constexpr int kMostConnections = 8;
    static constexpr int kMostRequestsPerSecond = 50;

    // The meeting place of the copies that share this process's settings folder (copy_client.h);
    // empty when the user has no private runtime folder for it.
    static QString socketPathHere();

    // Looks for a running copy at socketPath. When one answers it has been asked to come to the
    // front and isFirst() is false; otherwise this copy listens there from now on. A socket left
    // by a copy that died is replaced. With no path this copy runs alone and says so.
    explicit SingleInstance(const QString& socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    bool isFirst() const { return listener_ != nullptr; }

    // The window that a later start brings to the front.
    void setWindow(QWidget* window) { window_ = window; }

    // What runs a later run's command or setting, on the GUI thread, and gives the answer
    // (kAnswerTaken, kAnswerTakenLater). Until one is set such requests are refused as "starting".
    using RequestHandler = std::function<std::string_view(const CopyRequest&)>;
    void setRequestHandler(RequestHandler handler) { handler_ = std::move(handler); }

    // The listening socket and the connections of later runs (single_instance.cpp).
    class Listener;
    class Connection;

signals:
    // A later start asked for this copy's window.
    void activationRequested();

private:
    bool askRunningCopy();
    void listen();
    void bringToFront();
    // The answer to a well-formed request that is not "raise".
    std::string_view take(const CopyRequest& request);
    void reportRefusal(const char* problem);

    std::string socketPath_;  // in the file system's encoding
    Listener* listener_ = nullptr;
    QPointer<QWidget> window_;
    RequestHandler handler_;
    int connections_ = 0;
    std::chrono::steady_clock::time_point secondStart_{};
    int requestsThisSecond_ = 0;
    OncePerSecond refusals_;
};

}  // namespace selvio
