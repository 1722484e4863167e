#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the user name and password of a webcam whose server wants a login.
class winPassword final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(winPassword)

public:
    explicit winPassword(QWidget *parent = nullptr);

    // Shows the prompt modally. OK gives "user:password" (empty when both fields
    // are empty); a user name with a colon is refused with a stop alert and the
    // prompt stays. Cancel gives the credentials passed in, unchanged. An empty
    // message keeps the default sentence.
    QString AskPassword(const QString &message, const QString &credentials);

    bool okPressed() const { return m_okPressed; }

private:
    void PushButton1_Action();
    void PushButton2_Action();

    QLabel *m_staticText3;
    QLineEdit *m_editField1;
    QLineEdit *m_editField2;
    bool m_okPressed = false;
};
