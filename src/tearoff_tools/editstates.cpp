/*
 * Builds and runs the single Edit/Save State window. It holds a file list of the states folder, a
 * name field and buttons that act on the selected state, and a field and button that save a new
 * one. Selecting a file lying directly in the states folder sets currentState and enables the
 * buttons; any other selection clears it through statesList_NoneSelected. Timer1 polls the
 * modifier keys every 200 ms to choose what the Set button does and how it reads. Timer2 lists the
 * folder again 300 ms after a new state is saved. Actions that ask a question or call into States
 * guard the window with a QPointer, since it deletes itself on close and may be gone when they
 * return.
 */
#include "tearoff_tools/editstates.h"

#include <algorithm>

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include "app/alerta.h"
#include "app/app.h"
#include "app/menubar.h"
#include "app/menuitem.h"
#include "app/pictures.h"
#include "app/prefwindow.h"
#include "app/utilidades.h"
#include "browser/cfilelist.h"
#include "browser/libraryfiles.h"
#include "controls/accessiblecontrols.h"
#include "controls/characterlimit.h"
#include "controls/edgelocks.h"
#include "controls/gradientcanvas.h"
#include "controls/macfont.h"
#include "runtime/keyboard.h"
#include "runtime/nativename.h"
#include "tearoff_tools/states.h"

namespace {

// The one open editor. instance() sets it and the destructor clears it, so exists() tells whether
// a window is open without creating one.
editStates *g_editStates = nullptr;

// The starting size, for which every pixel position given in makeControls is laid out.
constexpr int kWidth = 394;
constexpr int kHeight = 400;

// Places a control at its pixel bounds and hands EdgeLocks the edges it is locked to.
void place(QWidget *control, int left, int top, int width, int height, EdgeLocks::Locks locks)
{
    control->setGeometry(left, top, width, height);
    EdgeLocks::set(control, locks);
}

//                                    left   top    right  bottom
constexpr EdgeLocks::Locks kLeftRight{true, false, true, false};
constexpr EdgeLocks::Locks kLeftTop{true, true, false, false};
constexpr EdgeLocks::Locks kLeftTopRight{true, true, true, false};
constexpr EdgeLocks::Locks kAll{true, true, true, true};
constexpr EdgeLocks::Locks kLeftRightBottom{true, false, true, true};
constexpr EdgeLocks::Locks kRightBottom{false, false, true, true};
constexpr EdgeLocks::Locks kTopRight{false, true, true, false};

QFont systemFont(int points, bool bold)
{
    QFont font = MacFont::font(QStringLiteral("System"), points);
    font.setBold(bold);
    return font;
}

QPushButton *button(const QString &caption, const QString &helpTag, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setFont(systemFont(10, true));
    b->setToolTip(helpTag);
    // Return and Escape press no button here, and a click leaves the focus where it
    // was (a button disabled under the focus would hand it on to another field).
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::TabFocus);
    // Every button starts disabled. Selecting a state or typing a name is what enables them.
    b->setEnabled(false);
    return b;
}

// Both fields share the name limit, and draw black text on white whatever palette the style would
// give.
QLineEdit *field(int points, QWidget *parent)
{
    auto *f = new QLineEdit(parent);
    f->setFont(systemFont(points, false));
    CharacterLimit::install(f, editStates::kMaxNameChars);
    QPalette palette = f->palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    f->setPalette(palette);
    return f;
}

// The height, at least the given one, at which the field's text area holds its font's
// ascent and descent: the field clips its text to that area.
int heightShowingWhole(const QLineEdit &edit, int height)
{
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.rect = QRect(0, 0, edit.width(), height);
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    const QRect text =
        edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit).marginsRemoved(edit.textMargins());
    // For example, if the frame and margins leave a 14 px text area and the font needs 22 px, a
    // field asked for 20 px grows to 28. When the text already fits, max keeps the given height.
    return height + std::max(0, edit.fontMetrics().height() - text.height());
}

// The state's name as the user reads it; its file keeps the bytes it has.
QString shownName(const QString &state)
{
    return Runtime::NativeName::shown(QFileInfo(state).fileName());
}

} // namespace

// Created on the first call only. The constructor shows the window and starts the listing; later
// calls return the same window without showing it again.
editStates *editStates::instance()
{
    if (!g_editStates)
        g_editStates = new editStates;
    return g_editStates;
}

bool editStates::exists()
{
    return g_editStates != nullptr;
}

editStates::editStates()
    : QWidget(nullptr, Qt::Window)
{
    // Closing deletes the window, and the destructor then clears g_editStates, so the next
    // instance() builds a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("editStates"));
    setWindowTitle(tr("Edit/Save State"));
    AccessibleControls::setRole(this, QAccessible::Window);
    resize(kWidth, kHeight);
    setMinimumSize(300, 300);
    setMaximumSize(32000, 32000);
    makeControls();

    // Open: centred on the main screen unless bounds are stored.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Called after centring, so any bounds it applies from "StatesWin" replace the centred
    // position.
    REALEasyPrefs::GetPrefWindow(QStringLiteral("StatesWin"), this);
    show();
    // Started only after the window is shown and every control exists.
    statesList->Initialize();
}

editStates::~editStates()
{
    // Clears the pointer only when it names this window.
    if (g_editStates == this)
        g_editStates = nullptr;
}

void editStates::makeControls()
{
    CPattern1 = new GradientCanvas(this);
    // Starts one pixel outside the top-left corner, so the band shows no edge there.
    place(CPattern1, -1, -1, 396, 27, kLeftRight);

    icono = new QLabel(this);
    icono->setObjectName(QStringLiteral("icono"));
    icono->setAccessibleName(tr("Edit/Save Windows State"));
    place(icono, 11, 4, 16, 16, kLeftTop);
    icono_Open();

    titleText = new QLabel(tr("Edit/Save Windows State"), this);
    titleText->setObjectName(QStringLiteral("titleText"));
    QFont title(QStringLiteral("Helvetica"), 16);
    title.setBold(true);
    titleText->setFont(title);
    QPalette black = titleText->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    titleText->setPalette(black);
    titleText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    place(titleText, 34, 6, 319, 16, kLeftTopRight);
    MacFont::fitText(*titleText);

    GroupBox1 = new QGroupBox(tr("New Windows State"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFont(systemFont(10, true));
    place(GroupBox1, 8, 33, 379, 47, kLeftTopRight);

    GroupBox2 = new QGroupBox(tr("Saved States"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setFont(systemFont(10, true));
    place(GroupBox2, 8, 84, 379, 294, kAll);

    nameField = field(10, this);
    nameField->setObjectName(QStringLiteral("nameField"));
    nameField->setAccessibleName(tr("Name of the Selected State"));
    // Stays disabled until a state is selected; statesList_FileSelected enables it.
    nameField->setEnabled(false);
    place(nameField, 20, 350, 292, 20, kLeftRightBottom);
    // The filter tracks which of the two fields has focus, for the edit menu items.
    nameField->installEventFilter(this);
    connect(nameField, &QLineEdit::textChanged, this, &editStates::nameField_TextChange);

    statesList = new CFileList(this);
    statesList->setObjectName(QStringLiteral("statesList"));
    statesList->setAccessibleName(tr("Saved States"));
    statesList->setFont(systemFont(10, false));
    place(statesList, 20, 112, 292, 225, kAll);
    statesList_Open();
    // The list's InitializeEvent is answered by exploring the states folder.
    connect(statesList, &CFileList::InitializeEvent, this, &editStates::statesList_InitializeEvent);
    connect(statesList, &CFileList::FileSelected, this, &editStates::statesList_FileSelected);
    connect(statesList, &CFileList::NoneSelected, this, &editStates::statesList_NoneSelected);
    // A folder is not a state.
    connect(statesList, &CFileList::FolderSelected, this, &editStates::statesList_NoneSelected);

    renamBut = button(tr("&Rename"), tr("Rename the selected Windows State."), this);
    renamBut->setObjectName(QStringLiteral("renamBut"));
    place(renamBut, 321, 349, 58, 18, kRightBottom);
    MacFont::fitText(*renamBut);
    connect(renamBut, &QPushButton::clicked, this, &editStates::renamBut_Action);

    // Alt held turns it into Append, whose letter is then the one marked; with Ctrl
    // too it reads Hide, which no Alt and letter alone can reach, so it marks none.
    restoreBut = button(QString(), tr("Set the selected Windows State."), this);
    restoreBut->setObjectName(QStringLiteral("restoreBut"));
    // Set through setRestoreCaption, which also drops the shortcut the & would otherwise create.
    setRestoreCaption(tr("&Set"));
    place(restoreBut, 321, 112, 58, 18, kTopRight);
    connect(restoreBut, &QPushButton::clicked, this, &editStates::restoreBut_Action);
    // Alt+S sets and Alt+A appends, whatever the caption reads: it reads Append as soon
    // as Alt has been held a moment, before the letter comes.
    const struct
    {
        const char *name;
        Qt::Key letter;
        StateUse use;
    } restoreKeys[] = {{"setKey", Qt::Key_S, StateUse::Set}, {"appendKey", Qt::Key_A, StateUse::Append}};
    for (const auto &key : restoreKeys) {
        // Each shortcut uses its own letter's StateUse, not m_restoreUse, and does nothing while
        // restoreBut is disabled.
        auto *shortcut = new QShortcut(QKeySequence(Qt::AltModifier | key.letter), this);
        shortcut->setObjectName(QLatin1String(key.name));
        connect(shortcut, &QShortcut::activated, this, [this, use = key.use] {
            if (restoreBut->isEnabled())
                restore(use);
        });
    }

    modifyBut = button(tr("&Modify"), tr("Modify the selected Windows State with the current windows positions."), this);
    modifyBut->setObjectName(QStringLiteral("modifyBut"));
    place(modifyBut, 321, 295, 58, 18, kRightBottom);
    connect(modifyBut, &QPushButton::clicked, this, &editStates::modifyBut_Action);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, &editStates::Timer1_Action);
    // Runs every 200 ms for the window's whole life, polling the modifier keys.
    Timer1->start();

    delBut = button(tr("&Delete"), tr("Delete the selected Windows State."), this);
    delBut->setObjectName(QStringLiteral("delBut"));
    place(delBut, 321, 319, 58, 18, kRightBottom);
    connect(delBut, &QPushButton::clicked, this, &editStates::delBut_Action);

    newStateField = field(19, this);
    newStateField->setObjectName(QStringLiteral("newStateField"));
    newStateField->setAccessibleName(tr("New Windows State"));
    // Its large font in pixels, as the layout was drawn where a point was a pixel, and
    // the field as high as that font needs to show typed text whole.
    QFont large = newStateField->font();
    large.setPixelSize(19);
    newStateField->setFont(large);
    place(newStateField, 20, 52, 292, heightShowingWhole(*newStateField, 20), kLeftTopRight);
    newStateField->installEventFilter(this);
    connect(newStateField, &QLineEdit::textChanged, this, &editStates::newStateField_TextChange);

    newStateBut = button(tr("New"), tr("Create a New Windows State"), this);
    newStateBut->setObjectName(QStringLiteral("newStateBut"));
    place(newStateBut, 321, 52, 58, 18, kTopRight);
    connect(newStateBut, &QPushButton::clicked, this, &editStates::newStateBut_Action);

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    // Single shot: a save made while it is waiting restarts the 300 ms, so quick saves lead to one
    // listing.
    Timer2->setSingleShot(true);
    Timer2->setInterval(300);
    connect(Timer2, &QTimer::timeout, this, &editStates::Timer2_Action);

    // A grey rule along the band's lower edge, long enough for any width.
    Line1 = new QFrame(this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setAutoFillBackground(true);
    QPalette grey = Line1->palette();
    grey.setColor(QPalette::Window, QColor(191, 191, 191));
    Line1->setPalette(grey);
    Line1->setGeometry(-2, 25, 3002, 1);
}

void editStates::Show()
{
    show();
    raise();
    activateWindow();
}

QString editStates::statesFolder() const
{
    const App *app = App::instance();
    // Empty when no App exists, and stateOf then rejects every item.
    return app ? app->statesFolder : QString();
}

QString editStates::stateOf(const QString &item) const
{
    // An empty item, one ending in a slash (a folder path) or an empty states folder gives no
    // state.
    if (item.isEmpty() || item.endsWith(u'/') || statesFolder().isEmpty())
        return {};
    const QFileInfo info(item);
    // Compares cleaned absolute parent paths. A file such as states/old/a has the parent
    // states/old, so it is not a state.
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(statesFolder()))
        return {};
    // A folder whose path lacks the trailing slash is still rejected here.
    return LibraryFiles::isFolder(item) ? QString() : item;
}

void editStates::closeEvent(QCloseEvent *event)
{
    // Bounds are stored on every close, before the close deletes the window.
    REALEasyPrefs::SetPrefWindow(QStringLiteral("StatesWin"), this);
    event->accept();
}

void editStates::keyPressEvent(QKeyEvent *event)
{
    // It has no Cancel button: Escape closes it, as its close box does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Only Escape with no modifiers closes the window; anything else goes to QWidget.
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool editStates::eventFilter(QObject *watched, QEvent *event)
{
    // FocusIn records the field. FocusOut clears it only while it still names that field, so when
    // focus moves between the two fields, the field that gains it stays recorded.
    if (watched == nameField || watched == newStateField) {
        if (event->type() == QEvent::FocusIn)
            FocusEditField = static_cast<QLineEdit *>(watched);
        else if (event->type() == QEvent::FocusOut && FocusEditField == watched)
            FocusEditField = nullptr;
    }
    // Returns the base result, so the watched fields still get their events.
    return QWidget::eventFilter(watched, event);
}

void editStates::EnableMenuItems()
{
    // The edit menu items follow whichever field has focus, or none.
    FieldWindowItems::Enable(FocusEditField);
}

bool editStates::MenuAction(const QString &name, int)
{
    return FieldWindowItems::Action(name, FocusEditField, this);
}

void editStates::icono_Open()
{
    icono->setPixmap(QPixmap::fromImage(Pictures::colorIcon(401)));
}

void editStates::statesList_Open()
{
    // The list shows files of these types; text files get the same icon as the window's own.
    statesList->AddType(QStringLiteral("text"));
    statesList->AddType(QStringLiteral("application/text"));
    statesList->AddType(QStringLiteral("text/plain"));
    statesList->AddFileIconByType(QStringLiteral("text"), QIcon(QPixmap::fromImage(Pictures::colorIcon(401))));
}

void editStates::statesList_InitializeEvent()
{
    statesList->Explore(statesFolder());
}

void editStates::statesList_FileSelected(const QString &item)
{
    const QString state = stateOf(item);
    // A file inside a folder of the states folder is no state either.
    if (state.isEmpty()) {
        statesList_NoneSelected();
        return;
    }
    // currentState keeps the full path, while the field shows only the shown name. Rename is not
    // enabled here; only a changed name in nameField_TextChange enables it.
    currentState = state;
    // A state named longer elsewhere still shows whole; typing stays within the limit.
    CharacterLimit::of(nameField)->setTextWhole(shownName(state));
    nameField->setEnabled(true);
    restoreBut->setEnabled(true);
    modifyBut->setEnabled(true);
    delBut->setEnabled(true);
}

void editStates::statesList_NoneSelected()
{
    // Cleared first, so the textChanged that setText may send finds no state and
    // nameField_TextChange returns early.
    currentState.clear();
    nameField->setText(QString());
    nameField->setEnabled(false);
    renamBut->setEnabled(false);
    restoreBut->setEnabled(false);
    modifyBut->setEnabled(false);
    delBut->setEnabled(false);
}

void editStates::nameField_TextChange(const QString &text)
{
    if (currentState.isEmpty())
        return;
    // The comparison ignores case. Renaming "Work" to "work" leaves Rename disabled, and so does
    // an empty name.
    renamBut->setEnabled(!text.isEmpty() && text.compare(shownName(currentState), Qt::CaseInsensitive) != 0);
}

void editStates::renamBut_Action()
{
    const QString newName = nameField->text();
    if (currentState.isEmpty())
        return;
    const QString old = currentState;
    // RenameState takes bare file names. On success, the list is read again and the new name is
    // selected by its path in the folder.
    if (States::RenameState(QFileInfo(old).fileName(), newName)) {
        statesList->Explore(statesFolder());
        statesList->SelectFolderItem(QDir(statesFolder()).filePath(newName));
    } else if (!Runtime::NativeName::exists(old)) {
        // The state went behind the editor's back: show what is on disk.
        statesList->Explore(statesFolder());
    }
}

void editStates::restoreBut_Action()
{
    restore(m_restoreUse);
}

void editStates::restore(StateUse use)
{
    // Reads the list's selection at the moment of the click or shortcut, not currentState.
    const QString state = stateOf(statesList->GetSelectedItem());
    if (state.isEmpty())
        return;
    QPointer<editStates> self(this);
    // RestoreState can show and hide windows, and this editor may be gone when it returns; the
    // QPointer tells whether it survived.
    States::RestoreState(QFileInfo(state).fileName(), use);
    // Back in front of the windows the state has just shown.
    if (self)
        Show();
}

void editStates::modifyBut_Action()
{
    if (currentState.isEmpty())
        return;
    // The state is rewritten under its own name, byte for byte.
    const QString name = QFileInfo(currentState).fileName();
    const QString message = tr("Are you sure you want to modify the windows state named ")
                            + App::GetQuoted(shownName(currentState)) + tr(" with the current windows state ?");
    QPointer<editStates> self(this);
    Alerta alert(this);
    // Any result but 2, or a window closed while the question was up, leaves the state as it was.
    if (alert.showQuestion(Alerta::Note, message, tr("Cancel"), tr("&Modify"), QString()) != 2 || !self)
        return;
    // The new content replaces the old at once; a failed save keeps the old state.
    if (!States::SaveState(name, true).isEmpty() && self) {
        // A non-empty return from SaveState is taken as a save. currentState then follows the
        // list's selection if that still names a state.
        const QString selected = stateOf(statesList->GetSelectedItem());
        if (!selected.isEmpty())
            currentState = selected;
    }
}

void editStates::Timer1_Action()
{
    // While no state is selected, the caption stays as it was last set.
    if (!restoreBut->isEnabled())
        return;
    // Each tick reads the keys held now. The caption and m_restoreUse change together, so a click
    // does what the caption reads.
    m_restoreUse = stateUseFor(Runtime::Keyboard::modifiers());
    switch (m_restoreUse) {
    case StateUse::Hide:
        setRestoreCaption(tr("Hide"));
        break;
    case StateUse::Append:
        setRestoreCaption(tr("&Append"));
        break;
    case StateUse::Set:
        setRestoreCaption(tr("&Set"));
        break;
    }
}

void editStates::setRestoreCaption(const QString &caption)
{
    restoreBut->setText(caption);
    // The letter it marks is one of the window's own keys, not the caption's.
    restoreBut->setShortcut(QKeySequence());
}

void editStates::delBut_Action()
{
    if (currentState.isEmpty())
        return;
    // Copied before the question, since currentState can change while the question is up.
    const QString state = currentState;
    const QString name = QFileInfo(state).fileName();
    const QString message =
        tr("Are you sure you want to delete the windows state named ") + App::GetQuoted(shownName(state)) + tr("?");
    QPointer<editStates> self(this);
    Alerta alert(this);
    // Any result but 2, or a window closed while the question was up, deletes nothing.
    if (alert.showQuestion(Alerta::Note, message, tr("Cancel"), tr("&Delete"), QString()) != 2 || !self)
        return;
    const bool deleted = States::DeleteState(name);
    if (!self)
        return;
    if (deleted) {
        // When the selected row still shows this state, it is removed in place; otherwise the
        // folder is read again from disk.
        const int row = statesList->GetSelection();
        if (row >= 0 && statesList->rowPath(row) == state)
            statesList->RemoveRow(row);
        else
            statesList->Explore(statesFolder());
        statesList->SelectNone();
        statesList_NoneSelected();
    } else {
        // What is on disk, with the state still selected when it is still there.
        statesList->Explore(statesFolder());
        statesList->SelectFolderItem(state);
    }
    // The menus are refreshed after either outcome, but only while an App exists.
    if (App::instance())
        Menu()->updateMenus();
}

void editStates::newStateField_TextChange(const QString &text)
{
    // New is enabled for any non-empty text; the field's character limit holds its length.
    newStateBut->setEnabled(!text.isEmpty());
}

void editStates::newStateBut_Action()
{
    DoNewState();
}

void editStates::DoNewState()
{
    // currentState takes SaveState's result, which Timer2 selects once the folder has been listed
    // again.
    currentState = States::SaveState(newStateField->text());
    Timer2->start();
}

void editStates::Timer2_Action()
{
    // Listing again deselects, which clears currentState: keep the saved file first.
    const QString saved = currentState;
    statesList->Initialize();
    statesList->SelectFolderItem(saved);
    // Only with an App: the states menu is set up again and the menus are updated.
    if (App *app = App::instance()) {
        app->SetupStatesMenu();
        Menu()->updateMenus();
    }
}
