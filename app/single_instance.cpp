#include "app/single_instance.h"

#include "userbuttons/user_button_store.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <cstdio>

namespace selvio {

namespace {

constexpr int kAnswerWaitMs = 1000;
constexpr QByteArrayView kRequest = "raise\n";
constexpr QByteArrayView kAnswer = "raised\n";

}  // namespace

QString SingleInstance::socketPathFor(const QString& storePath) {
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(QFileInfo(storePath).absoluteFilePath()),
                                                     QCryptographicHash::Sha256);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder + QStringLiteral("/selvioplayer-") + QString::fromLatin1(hash.toHex().left(16));
}

QString SingleInstance::socketPathForUserStore() { return socketPathFor(presets::openStore()->fileName()); }

SingleInstance::SingleInstance(const QString& socketPath, QObject* parent)
    : QObject(parent), socketPath_(socketPath) {
    connect(this, &SingleInstance::activationRequested, this, &SingleInstance::bringToFront);
    // Two starts at the same moment: the lock lets one of them look and listen before the other
    // looks. A lock that cannot be had in time is no reason not to start.
    QLockFile lock(socketPath_ + QStringLiteral(".lock"));
    lock.tryLock(2 * kAnswerWaitMs);
    if (askRunningCopy()) return;
    listen();
}

SingleInstance::~SingleInstance() = default;

// A copy that accepts the connection is running, whether or not it answers in time (it may be
// busy saving): this start ends either way.
bool SingleInstance::askRunningCopy() {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    if (!socket.waitForConnected(kAnswerWaitMs)) return false;
    socket.write(kRequest.data(), kRequest.size());
    socket.waitForBytesWritten(kAnswerWaitMs);
    const bool answered = socket.waitForReadyRead(kAnswerWaitMs) && socket.readAll().startsWith(kAnswer.data());
    std::fprintf(stderr, "selvioplayer: already running for this user; %s\n",
                 answered ? "brought its window to the front" : "it did not answer");
    return true;
}

void SingleInstance::listen() {
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nothing answered, so a socket file there is one a copy that died left behind.
    QLocalServer::removeServer(socketPath_);
    if (!server->listen(socketPath_)) {
        std::fprintf(stderr, "selvioplayer: cannot watch for a second start at %s: %s\n", qPrintable(socketPath_),
                     qPrintable(server->errorString()));
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    server_ = server;
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto serve = [this, socket] {
            if (!socket->readAll().contains(kRequest.data())) return;
            emit activationRequested();
            socket->write(kAnswer.data(), kAnswer.size());
        };
        connect(socket, &QLocalSocket::readyRead, this, serve);
        // The request may have come with the connection.
        if (socket->bytesAvailable() > 0) serve();
    }
}

// The window comes to the front as it is; a dialog open over it stays on top of it.
void SingleInstance::bringToFront() {
    if (window_.isNull()) return;
    window_->raise();
    window_->activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

}  // namespace selvio
