#pragma once

#include <functional>

#include <QObject>
#include <QString>

class QLocalServer;

// One program per user. The program that runs holds a lock on a file in its settings
// folder and listens on a local socket beside it; a later start finds the lock held,
// asks the running program through the socket to bring its browser forward, and ends.
// The kernel lets go of the lock when its holder ends, however it ends, so a program
// killed leaves nothing that keeps the next start out: that start takes the lock and
// replaces the dead socket.
class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    // In the settings folder, made owner-only when it is missing.
    explicit SingleInstance(const QString &folder, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock unless another program holds it; true when this one is the program.
    // Cheap enough for the first thing a start does.
    bool claim();
    // The program that holds the lock listens: each later start that reaches it calls
    // comeForward. False when the socket cannot be made (the program runs on; later
    // starts then cannot reach it).
    bool listen(std::function<void()> comeForward);
    // Stops listening, before the QApplication ends; the lock stays until the process
    // ends, so a start meanwhile waits for it.
    void stopListening();

    // For a start that found the lock held: asks the running program to come forward,
    // trying until it listens (it may be starting) for up to timeoutMs. Answered, it
    // returns Answered; when the lock came free meanwhile (the program ended) this start
    // has taken it and returns Claimed; otherwise NoAnswer.
    enum class Ask { Answered, Claimed, NoAnswer };
    Ask askRunning(int timeoutMs);

    QString lockPath() const;
    QString socketPath() const;

private:
    // One try: connects, asks, and reads the answer.
    bool askOnce() const;

    QString m_folder;
    int m_lock = -1;
    QLocalServer *m_server = nullptr;
};
