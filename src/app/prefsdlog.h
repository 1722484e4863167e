#pragma once

#include <QColor>
#include <QDialog>
#include <QStringList>

class CColorSelector;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolBar;

// The preferences dialog: the program's settings on three pages, "General",
// "Windows" and "Connection", each control filled from the preferences store when
// the dialog is made. OK stores every setting, writes the preferences file at once
// and applies what acts on open windows (the torn-off windows' background, the
// browser's live resizing, the notification sound, the link to the maker's server
// when a proxy control was touched); Cancel changes nothing. At most one exists,
// reached through instance(); it is deleted when it closes.
class PrefsDlog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrefsDlog)

public:
    // The sounds listed after "System": the freedesktop sound theme.
    static constexpr const char *kSoundsFolder = "/usr/share/sounds/freedesktop/stereo";
    static constexpr int kSystemRow = 0;
    static constexpr int kFirstSoundRow = 2; // after "System" and the separator

    // The open dialog, else a new one filled from the store and still hidden, belonging
    // to parent (the window it is opened from).
    static PrefsDlog *instance(QWidget *parent = nullptr);
    // Whether one is open (instance() would not make one).
    static bool exists();
    // Where the sound menu finds its sounds; an empty path restores the theme folder.
    static void setSoundsFolder(const QString &folder);
    static QString soundsFolder();

    ~PrefsDlog() override;

    // Shows the dialog modally and returns when it has closed.
    void ShowModal();
    // Shows page index and marks its page item as the selected one.
    void SelectTab(int index);

    // Escape and the window manager's close act as Cancel.
    void reject() override;

    QAction *prefSelector(int index) const;
    // The files of the sound menu: row r from kFirstSoundRow on stands for entry r - 2.
    QStringList soundFiles() const { return sounds; }
    bool proxyWasChanged() const { return proxyChanged; }

private:
    explicit PrefsDlog(QWidget *parent);

    void buildLayout();
    void fillFromStore();
    QWidget *generalPage();
    QWidget *windowsPage();
    QWidget *connectionPage();

    void okBut_Action();
    void canBut_Action();
    void panel_Change(int page);
    void prefSelector_Action(int index);
    void soundMenu_Open();
    void soundMenu_Change(int row);
    void snapCheck_Action();
    void spaceSlider_ValueChanged(int value);
    void useProxyCheck_Action();
    void serverField_TextChange();
    void portField_TextChange();
    void doTimeOutCheck_Action();

    void finish(int result);
    void storeSound();
    void applyBackColor();
    void writePrefsFile();

    QStringList sounds;
    bool proxyChanged = false;
    bool initBackColEnabled = false;
    QColor initBackCol;
    bool soundsReady = false;

    QToolBar *m_toolbar = nullptr;
    QList<QAction *> m_prefSelector;
    QStackedWidget *panel = nullptr;
    QPushButton *okBut = nullptr;
    QPushButton *canBut = nullptr;

    QLabel *StaticText5 = nullptr;
    QComboBox *dateMenu = nullptr;
    QCheckBox *AutoAdd = nullptr;
    QCheckBox *NotifyMe = nullptr;
    QCheckBox *NotifyTop = nullptr;
    QLabel *StaticText1 = nullptr;
    QComboBox *soundMenu = nullptr;

    QCheckBox *BackColCheck = nullptr;
    CColorSelector *BackCol = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QCheckBox *snapCheck = nullptr;
    QCheckBox *invisCheck = nullptr;
    QCheckBox *browsCheck = nullptr;
    QLabel *StaticText7 = nullptr;
    QSlider *spaceSlider = nullptr;
    QLineEdit *spaceEdit = nullptr;
    QLabel *StaticText2 = nullptr;
    QCheckBox *doLiveResizeCheck = nullptr;

    QCheckBox *doTimeOutCheck = nullptr;
    QComboBox *timeOutMenu = nullptr;
    QLabel *StaticText6 = nullptr;
    QGroupBox *GroupBox3 = nullptr;
    QCheckBox *useProxyCheck = nullptr;
    QLabel *StaticText3 = nullptr;
    QLineEdit *serverField = nullptr;
    QLabel *StaticText4 = nullptr;
    QLineEdit *portField = nullptr;
};
