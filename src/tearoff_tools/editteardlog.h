#pragma once

#include "tearoff_tools/toolsheet.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TearToolWindow;

// The dialog that edits a torn-off webcam: name, address, refresh rate, referer, info,
// contact and login, and renames its tear file after a new name. Each dialog serves
// one call of EditTearCam.
class EditTearDlog final : public ToolSheet
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditTearDlog)

public:
    // Sheet: the dialog of current systems, a sheet on the window. Older: the compact
    // form of older systems (EditTearDlog9), application-modal, which comes back where
    // it was last closed.
    enum class Style { Sheet, Older };

    static constexpr const char *kBoundsKey = "EditTearCamDlog";
    static constexpr int kNameLimit = 31;
    // The rows of the rate menu that can be chosen.
    static constexpr int kImmediately = 8;
    static constexpr int kStopped = 10;

    explicit EditTearDlog(QWidget *window, Style style = Style::Sheet);

    // Fills the dialog from the window, runs it and, after OK, writes the edited values
    // back into the window and renames its tear file when the name changed. True when
    // the user confirmed. A rename that fails is told; title and file then keep the
    // old name, and the other values are still taken.
    bool EditTearCam(TearToolWindow &w);

    Style style() const { return m_style; }
    bool okPressed() const { return m_okPressed; }
    QString oldName() const { return m_oldName; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void TabPanel1_Change(int index);
    void nameField_TextChange();
    void urlField_TextChange();
    void okbut_Action();
    void PushButton2_Action();
    void stopAlert(const QString &message);

    Style m_style;
    bool m_okPressed = false;
    bool m_boundsStored = false;
    QString m_oldName;
    QString m_ownTearFile;
    QTabWidget *m_tabPanel1;
    QPushButton *m_okbut;
    QComboBox *m_rateMenu;
    QLineEdit *m_nameField;
    QPlainTextEdit *m_urlField;
    QPlainTextEdit *m_infoField;
    QLineEdit *m_emailField;
    QLineEdit *m_icqField;
    QLineEdit *m_userNameField;
    QLineEdit *m_passwordField;
    QLineEdit *m_refField;
};
