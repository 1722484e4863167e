#pragma once

#include <QDialog>

class CURLLinkButton;
class QLabel;
class QPushButton;

// The notice that a newer release of the program exists: both version numbers and
// a link to the maker's site. Made afresh for every notice, closed by OK.
class updateDlog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(updateDlog)

public:
    // The open notice, or a new one built from the release number the default
    // window holds now.
    static updateDlog *instance();
    ~updateDlog() override;

    // Shows the notice modally; it is gone when this returns.
    void ShowModal();

    QLabel *newversion;
    QLabel *StaticText1;
    QLabel *StaticText3;
    QLabel *StaticText4;
    QLabel *StaticText2;
    CURLLinkButton *Canvas2;
    QPushButton *PushButton1;

private:
    updateDlog();

    void StaticText3_Open();
    void StaticText4_Open();
    void Canvas2_Open();
    void PushButton1_Action();
};
