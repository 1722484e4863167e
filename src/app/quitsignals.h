#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the event loop (the handler only
// writes a byte into a pipe), so that the program closes as Quit does. A signal that
// was ignored when the program started (nohup) is left ignored.
class QuitSignals final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitSignals)

public:
    // Installs the handlers once; later calls return the same object. Null when the
    // pipe cannot be made.
    static QuitSignals *install();

Q_SIGNALS:
    void terminationRequested();

private:
    QuitSignals();
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
