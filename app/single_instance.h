#pragma once
// One running copy of the player per settings file: a second start hands its turn to the copy that
// runs (which brings its window to the front) and ends, so that two copies never write the same
// user buttons over each other. The copies meet at a local socket in the user's own runtime folder
// ($XDG_RUNTIME_DIR, which only the user can enter), named after the settings file's path. Plain
// POSIX sockets: Qt's network module would cost every start the loading of it and its libraries.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace selvio {

class SingleInstance : public QObject {
    Q_OBJECT
public:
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

    // The listening socket and the connections of later starts (single_instance.cpp).
    class Listener;
    class Connection;

signals:
    // A later start asked for this copy's window.
    void activationRequested();

private:
    bool askRunningCopy();
    void listen();
    void bringToFront();

    QString socketPath_;
    Listener* listener_ = nullptr;
    QPointer<QWidget> window_;
};

}  // namespace selvio
