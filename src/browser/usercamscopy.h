#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include "app/filetree.h"

class QTimer;
class QWidget;

// A copy into the user's library, made on a thread of the program's own so that every
// window goes on answering however large the copy is, with a window that shows how far
// it has gone and can stop it. The copy is placed whole or not at all; the program's
// quit stops it, and then nothing is placed.
class UserCamsCopy final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserCamsCopy)

public:
    using Done = std::function<void(const Utilidades::CopyOutcome &)>;

    // Copies item into folder; done is told the outcome on this thread, unless the
    // program ends or owner goes first (then nothing is told). window: the parent of
    // the progress window.
    static void start(const QString &item, const QString &folder, QWidget *window, QObject *owner, Done done);

private:
    struct Shared;

    UserCamsCopy(const QString &item, QWidget *window, QObject *owner, Done done);
    ~UserCamsCopy() override;
    void showProgress();
    void finish(const Utilidades::CopyOutcome &outcome);

    std::shared_ptr<Shared> m_shared;
    Done m_done;
    QPointer<QProgressDialog> m_progress;
    QTimer *m_poll;
};
