#pragma once
// One running copy of the player per settings file: a second start hands its turn to the copy that
// runs (which brings its window to the front) and ends, so that two copies never write the same
// user buttons over each other. The copies meet at a local socket in the user's own runtime folder
// ($XDG_RUNTIME_DIR, which only the user can enter), named after the settings file's path. Plain
// POSIX sockets: Qt's network module would cost every start the loading of it and its libraries.
//
// The same socket takes the commands of later runs (selvioplayer --press 3, --output NAME), one
// request a connection in the line protocol of copy_request.h. The socket file is the user's
// alone (mode 0600 in a folder only the user may enter), and both ends check that the other runs
// as the same user. A connection that sends no whole request within a second is closed, at most
// kMostConnections are open at once and at most kMostRequestsPerSecond requests are taken, so a
// slow, silent or flooding client never holds up the window or the other clients.

#include "app/copy_request.h"
#include "base/once_per_second.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <string_view>

namespace selvio {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How long a later run waits for each step (connecting, sending, the answer), and how long a
    // connection may take to send its request.
    static constexpr int kAnswerWaitMs = 1000;
    static constexpr int kMostConnections = 8;
    static constexpr int kMostRequestsPerSecond = 50;

    // The meeting place of the copies that use the settings file at settingsPath.
    static QString socketPathFor(const QString& settingsPath);
    // The same for this user's settings file.
    static QString socketPathForSettingsFile();

    // Looks for a running copy at socketPath. When one answers it has been asked to come to the
    // front and isFirst() is false; otherwise this copy listens there from now on. A socket left
    // by a copy that died is replaced.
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

    // What a running copy made of one request.
    struct Reply {
        enum class Outcome {
            NoCopy,    // nothing listens at the socket: no copy runs
            NotOurs,   // the socket or the copy at it is another user's: nothing was sent
            NoAnswer,  // a copy took the connection but did not answer in time
            Closed,    // a copy took the connection and closed it without an answer
            Answered,
        };
        Outcome outcome = Outcome::NoCopy;
        QByteArray answer;  // Answered: the line, without its line feed
    };
    // Sends one request line (line feed included) to the copy at socketPath and reads its answer,
    // waiting at most waitMs for each step. Needs no application object, so a command can be
    // handed over before anything of the window system is loaded.
    static Reply ask(const QString& socketPath, const QByteArray& line, int waitMs = kAnswerWaitMs);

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

    QString socketPath_;
    Listener* listener_ = nullptr;
    QPointer<QWidget> window_;
    RequestHandler handler_;
    int connections_ = 0;
    std::chrono::steady_clock::time_point secondStart_{};
    int requestsThisSecond_ = 0;
    OncePerSecond refusals_;
};

}  // namespace selvio
