#pragma once

#include <QDialog>

class QLabel;

// The message dialog for a webcam owner's ICQ number, one at a time. For now it
// names the contact and tells that the pager cannot be reached from here; the
// web-service change gives it the pager's form and the contact's online state.
class icqDlog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(icqDlog)

public:
    // The open dialog, or a new one.
    static icqDlog *instance();
    ~icqDlog() override;

    // Takes the contact's number and shows the dialog modally.
    void SendICQMessage(const QString &icqNumber);
    QString icqNumber() const { return m_icqNumber; }

private:
    icqDlog();

    QString m_icqNumber;
    QLabel *m_numberText;
};
