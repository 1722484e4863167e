#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The program's own modal alert: a stop, note or caution icon, a message of several
// lines and one to three buttons. Each alert is shown once. Escape and the title bar's
// close box answer as its Cancel button, or as its only button.
class Alerta final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Alerta)

public:
    enum Icon { NoIcon = 0, Stop = 1, Note = 2, Caution = 3 };

    explicit Alerta(QWidget *parent = nullptr);

    // The stop icon, the message and a single "OK" button.
    void showStop(const QString &message);
    // Returns 1 for the default button, 2 for the second, 3 for the third. An empty
    // second or third caption leaves that button hidden.
    int showQuestion(int iconMode, const QString &message, const QString &defaultCaption,
                     const QString &secondCaption, const QString &thirdCaption);

    int iconMode() const { return m_iconMode; }
    int reply() const { return m_reply; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void defBut_Action();
    void but1_Action();
    void but2_Action();
    void answer(int reply);
    // The reply that Escape and the close box give: the button reading Cancel's, else
    // the one button's of an alert that has no other; 0 where neither is.
    int cancelReply() const;
    void setIcon(int iconMode);
    void fitHeightToMessage();
    int run();

    QLabel *m_icono;
    QPushButton *m_defBut;
    QLabel *m_msgText;
    QPushButton *m_but1;
    QPushButton *m_but2;
    int m_iconMode = 0;
    int m_reply = 0;
    bool m_answered = false;
};
