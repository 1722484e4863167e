#pragma once

#include <QString>
#include <QWidget>

#include "app/menuwindow.h"
#include "app/stateuse.h"

class CFileList;
class GradientCanvas;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// "Edit/Save State": the named window states in one window. A new state saves where
// the shown torn-off windows stand; a selected one is set, appended or hidden (as the
// modifier keys name it on its button), saved again, renamed or deleted. The list shows
// the states folder as it is on disk. One window at most; it keeps its bounds under
// "StatesWin".
class editStates final : public QWidget, public MenuWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(editStates)

public:
    // The longest name either field takes.
    static constexpr int kMaxNameChars = 31;

    // The open editor, or a new one, shown, with the states folder listed.
    static editStates *instance();
    static bool exists();

    ~editStates() override;

    // Shows the window and brings it to the front.
    void Show();
    // Saves the shown windows under the typed name; the list follows 300 ms later.
    void DoNewState();

    void EnableMenuItems() override;
    bool MenuAction(const QString &name, int index) override;

    // Properties.
    // The selected state's file; empty when no state is selected.
    QString currentState;
    QLineEdit *FocusEditField = nullptr;

    // Controls, in creation order.
    GradientCanvas *CPattern1;
    QLabel *icono;
    QLabel *titleText;
    QGroupBox *GroupBox1;
    QGroupBox *GroupBox2;
    QLineEdit *nameField;
    CFileList *statesList;
    QPushButton *renamBut;
    QPushButton *restoreBut;
    QPushButton *modifyBut;
    QTimer *Timer1;
    QPushButton *delBut;
    QLineEdit *newStateField;
    QPushButton *newStateBut;
    QTimer *Timer2;
    QFrame *Line1;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    editStates();

    void makeControls();
    // The state file of a list item: empty for a folder or anything not lying
    // directly in the states folder.
    QString stateOf(const QString &item) const;
    QString statesFolder() const;

    // What the Set button's caption names, which is what pressing it does: the keys
    // held as it is pressed may not be the ones the caption was last set from.
    StateUse m_restoreUse = StateUse::Set;
    // Sets, appends or hides the selected state, and brings the editor back in front.
    void restore(StateUse use);
    void setRestoreCaption(const QString &caption);

    // Handlers, in the order of the controls.
    void icono_Open();
    void statesList_Open();
    void statesList_InitializeEvent();
    void statesList_FileSelected(const QString &item);
    void statesList_NoneSelected();
    void nameField_TextChange(const QString &text);
    void renamBut_Action();
    void restoreBut_Action();
    void modifyBut_Action();
    void Timer1_Action();
    void delBut_Action();
    void newStateField_TextChange(const QString &text);
    void newStateBut_Action();
    void Timer2_Action();

};
