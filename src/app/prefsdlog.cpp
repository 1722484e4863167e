/*
 * Builds the preferences dialog from widgets at fixed positions on three stacked pages, chosen
 * through a toolbar of exclusive, checkable actions, and fills every control from REALEasyPrefs
 * when it is made. OK checks the proxy server first, then stores each control back, applies what
 * acts on running windows and writes the preferences file; Cancel only closes. A guarded pointer
 * tracks the single open dialog and finish clears it, stores the window's place and schedules
 * deletion. Handlers keep dependent controls enabled with their check boxes, and proxyChanged is
 * set only by the user's own edits, so OK restarts the web service link only after one.
 */
#include "app/prefsdlog.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/alerta.h"
#include "app/app.h"
#include "app/appparts.h"
#include "app/hostvalidator.h"
#include "app/pictures.h"
#include "app/prefwindow.h"
#include "app/portvalidator.h"
#include "app/soundplayer.h"
#include "app/tornoffwindow.h"
#include "app/utilidades.h"
#include "controls/accessiblecontrols.h"
#include "controls/ccolorselector.h"
#include "controls/labelledcombobox.h"
#include "controls/macfont.h"
#include "controls/pictureextensions.h"
#include "runtime/dialogseam.h"
#include "shared/downloadproxy.h"
#include "shared/realeasyprefs.h"

namespace {

// QPointer turns null by itself when the dialog is deleted, so instance() then makes a new one.
QPointer<PrefsDlog> g_open;

// A function-local static, so the override starts empty and soundsFolder() falls back to
// kSoundsFolder until setSoundsFolder gives a path.
QString &soundsFolderOverride()
{
    static QString folder;
    return folder;
}

// Where the dialog was left, in the preferences.
constexpr const char *kBoundsKey = "PrefsDlog";
// The area under the toolbar that holds the stacked pages and the two buttons; fitCaption stops
// captions 12 pixels short of its right edge.
constexpr int kContentWidth = 388;
constexpr int kContentHeight = 295;
// The spacing slider's range; setValue clamps a stored spacing outside 3 to 20 to the nearer end.
constexpr int kSpacingMin = 3;
constexpr int kSpacingMax = 20;

// One point below the default font, never under 1, so a default of 2 points or less, or -1 when
// the size is set in pixels, gives 1.
QFont smallFont()
{
    return MacFont::font(QStringLiteral("System"), std::max(1, QFont().pointSize() - 1));
}

// Names a widget, puts it at a fixed position in its parent, optionally in the small font, and
// returns it with its own type, so each control is made in one expression.
template <typename W>
W *place(W *widget, const char *name, int left, int top, int width, int height, bool small = false)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    if (small)
        widget->setFont(smallFont());
    return widget;
}

// Captions are wider in the desktop's fonts than in the layout: a control grows to
// show its whole caption, as far as the dialog's right margin.
template <typename W>
W *fitCaption(W *widget)
{
    // Example: a check box at x 52 may grow to 388 - 12 - 52 = 324 pixels; a hint of 340 makes it
    // 324, a hint of 250 over a width of 225 makes it 250, and one already wide enough is left
    // alone.
    const int room = kContentWidth - 12 - widget->x();
    if (widget->sizeHint().width() > widget->width())
        widget->resize(std::min(widget->sizeHint().width(), room), widget->height());
    return widget;
}

QCheckBox *checkBox(QWidget *page, const char *name, const QString &caption, int left, int top, int width,
                    int height, bool small = false)
{
    return fitCaption(place(new QCheckBox(caption, page), name, left, top, width, height, small));
}

QLabel *label(QWidget *page, const char *name, const QString &caption, int left, int top, int width, int height,
              bool small = false)
{
    return fitCaption(place(new QLabel(caption, page), name, left, top, width, height, small));
}

// A row of a pop-up menu read from the store: a row the menu lacks shows the default.
int rowOrDefault(const QComboBox *menu, int row, int def)
{
    // Example: the time-out menu has four rows, so a stored 7 or -1 gives the default 1, while a
    // stored 3 stays 3.
    return row >= 0 && row < menu->count() ? row : def;
}

// The Windows and Connection items' pictures pass through PictureExtensions::GetPictureAndMask as
// images before they become icons; the General item's picture is used as it is.
QPixmap pageImage(const QPixmap &imageAndMask)
{
    return QPixmap::fromImage(PictureExtensions::GetPictureAndMask(imageAndMask.toImage()));
}

} // namespace

PrefsDlog *PrefsDlog::instance(QWidget *parent)
{
    // Made on the first call and after the last dialog closed; while one is open, a later call
    // returns it and its parent argument is ignored.
    if (!g_open)
        g_open = new PrefsDlog(parent);
    return g_open;
}

bool PrefsDlog::exists()
{
    return !g_open.isNull();
}

void PrefsDlog::setSoundsFolder(const QString &folder)
{
    soundsFolderOverride() = folder;
}

QString PrefsDlog::soundsFolder()
{
    return soundsFolderOverride().isEmpty() ? QString::fromLatin1(kSoundsFolder) : soundsFolderOverride();
}

PrefsDlog::PrefsDlog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("PrefsDlog"));
    setWindowTitle(tr("Oculora Preferences"));
    setModal(true);
    buildLayout();
    fillFromStore();
    // Checks page 0's item as well as showing the page, since the exclusive group starts with no
    // item checked.
    SelectTab(0);
    // Laid out first: a place stored before is of the dialog at its own size.
    adjustSize();
    REALEasyPrefs::GetPrefWindow(QLatin1String(kBoundsKey), this);
}

PrefsDlog::~PrefsDlog() = default;

void PrefsDlog::buildLayout()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // SetFixedSize holds the dialog at the layout's size hint, so the user cannot resize it and
    // the toolbar plus the fixed content decide its size.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(32, 32));
    // Expanding blank widgets on both sides of the page items center them in the toolbar.
    auto spacer = [this] {
        auto *space = new QWidget(m_toolbar);
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return space;
    };
    m_toolbar->addWidget(spacer());
    auto *items = new QActionGroup(this);
    // Checking one page item unchecks the others, which is what lets SelectTab mark a page by
    // checking only its own item.
    items->setExclusive(true);
    const QStringList captions{tr("&General"), tr("&Windows"), tr("Co&nnection")};
    for (int index = 0; index < captions.size(); ++index) {
        // The page's button shows its marked letter, and Alt and that letter chooses it.
        QAction *item = m_toolbar->addAction(QString(captions.at(index)).remove(u'&'));
        item->setIconText(captions.at(index));
        item->setObjectName(QStringLiteral("prefSelector%1").arg(index));
        item->setCheckable(true);
        items->addAction(item);
        // Each item passes its own index; the captions' order must match the order the pages are
        // added to panel, as SelectTab uses one index for both.
        connect(item, &QAction::triggered, this, [this, index] { prefSelector_Action(index); });
        // Reached by Tab and pressed with the space bar, so every page is in reach; a
        // screen reader's press is a click, as the page follows clicks.
        m_toolbar->widgetForAction(item)->setFocusPolicy(Qt::TabFocus);
        AccessibleControls::setRole(m_toolbar->widgetForAction(item), QAccessible::PageTab);
        m_prefSelector.append(item);
    }
    // prefSelector_Open: the page items' pictures.
    m_prefSelector.at(0)->setIcon(QIcon(Pictures::minipref()));
    m_prefSelector.at(1)->setIcon(QIcon(pageImage(Pictures::Windowsmall())));
    m_prefSelector.at(2)->setIcon(QIcon(pageImage(Pictures::ctlTCPSocket())));
    m_toolbar->addWidget(spacer());
    layout->addWidget(m_toolbar);

    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    content->setFixedSize(kContentWidth, kContentHeight);
    layout->addWidget(content);

    // The stack fills the top 241 pixels of the content; the buttons sit below it at y 255.
    panel = place(new QStackedWidget(content), "panel", 0, 0, kContentWidth, 241);
    panel->addWidget(generalPage());
    panel->addWidget(windowsPage());
    panel->addWidget(connectionPage());
    // Moves focus to a control of the newly shown page each time the page changes.
    connect(panel, &QStackedWidget::currentChanged, this, &PrefsDlog::panel_Change);

    okBut = place(new QPushButton(tr("OK"), content), "okBut", 288, 255, 80, 20);
    // OK is the default button, so Return presses it; Cancel is not auto-default, so giving it
    // focus does not take Return from OK.
    okBut->setDefault(true);
    okBut->setAutoDefault(true);
    connect(okBut, &QPushButton::clicked, this, &PrefsDlog::okBut_Action);
    canBut = place(new QPushButton(tr("Cancel"), content), "canBut", 196, 255, 80, 20);
    canBut->setAutoDefault(false);
    connect(canBut, &QPushButton::clicked, this, &PrefsDlog::canBut_Action);
}

QWidget *PrefsDlog::generalPage()
{
    // Made without a parent; addWidget in buildLayout puts it into the stack, which then owns it.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("General"));
    StaticText5 = label(page, "StaticText5", tr("Modification &Date Format"), 52, 49, 163, 18);
    dateMenu = place(new LabelledComboBox(page), "dateMenu", 221, 48, 121, 20);
    // Row 0 is Local Time and row 1 GMT; DateFormat stores the row index itself.
    dateMenu->addItems({tr("Local Time"), tr("GMT")});
    AutoAdd = checkBox(page, "AutoAdd", tr("Automatically &Add Dropped WebCams"), 52, 79, 278, 20);
    NotifyMe = checkBox(page, "NotifyMe", tr("Notify &me when new cams are available"), 52, 105, 278, 20);
    NotifyTop = checkBox(page, "NotifyTop", tr("Notify me changes in &TopCams"), 52, 131, 225, 20);
    StaticText1 = label(page, "StaticText1", tr("Notification &Sound"), 52, 166, 124, 16);
    soundMenu = place(new LabelledComboBox(page), "soundMenu", 177, 164, 165, 20);
    soundMenu->setToolTip(tr("Notification sound when changes in NewCams or TopCams."));
    // A label's buddy takes the focus when Alt and the label's marked letter are pressed.
    StaticText5->setBuddy(dateMenu);
    StaticText1->setBuddy(soundMenu);
    return page;
}

QWidget *PrefsDlog::windowsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Windows"));
    BackColCheck = checkBox(page, "BackColCheck", tr("&Back Color in torn off cams"), 65, 23, 199, 20);
    BackCol = place(new CColorSelector(page), "BackCol", 270, 25, 63, 18);
    BackCol->setCursor(Qt::PointingHandCursor);
    // The selector asks for a color through this; an invalid color from the dialog returns false
    // and leaves color as it was, otherwise the choice is stored as RGB.
    BackCol->setColorPicker([this](QColor &color, const QString &prompt) {
        const QColor chosen = Runtime::DialogSeam::getColor(color, this, prompt);
        if (!chosen.isValid())
            return false;
        color = chosen.toRgb();
        return true;
    });

    // The check box sits on the group's top edge, as its caption.
    GroupBox1 = place(new QGroupBox(page), "GroupBox1", 65, 69, 268, 120);
    snapCheck = checkBox(page, "snapCheck", tr("A&utoSnap Torn Off Cams"), 75, 59, 189, 20);
    // The box spans y 59 to 79 across the group's top edge at 69; its filled background hides the
    // frame line behind the caption.
    snapCheck->setAutoFillBackground(true);
    snapCheck->adjustSize();
    // Four pixels wider than its natural width, so the filled area ends a little past the
    // caption's text.
    snapCheck->resize(snapCheck->width() + 4, 20);
    invisCheck = checkBox(page, "invisCheck", tr("Include &Invisible Windows"), 85, 91, 158, 20, true);
    browsCheck = checkBox(page, "browsCheck", tr("Include B&rowser Window"), 85, 120, 143, 20, true);
    StaticText7 = label(page, "StaticText7", tr("S&pacing:"), 85, 152, 47, 20, true);
    spaceSlider = place(new QSlider(Qt::Horizontal, page), "spaceSlider", 135, 155, 100, 16);
    spaceSlider->setRange(kSpacingMin, kSpacingMax);
    spaceSlider->setValue(kSpacingMin);
    spaceSlider->setSingleStep(1);
    spaceSlider->setPageStep(10);
    // With tracking on, valueChanged and so the edit beside the slider follow every step of a
    // drag, not only the release.
    spaceSlider->setTracking(true);
    spaceEdit = place(new QLineEdit(page), "spaceEdit", 241, 152, 35, 19, true);
    // It only mirrors the slider through spaceSlider_ValueChanged.
    spaceEdit->setReadOnly(true);
    StaticText2 = label(page, "StaticText2", tr("Pixels"), 284, 153, 34, 17, true);
    doLiveResizeCheck = checkBox(page, "doLiveResizeCheck", tr("Use &Live Resize in the Browser"), 73, 205, 220, 20);
    // A screen reader names each by what stands beside it.
    GroupBox1->setAccessibleName(QString(snapCheck->text()).remove(u'&'));
    AccessibleControls::setRole(BackCol, QAccessible::Button);
    BackCol->setAccessibleName(tr("Back Color"));
    StaticText7->setBuddy(spaceSlider);
    spaceEdit->setAccessibleName(tr("Spacing in Pixels"));

    // toggled fires only when the state changes, so fillFromStore also calls snapCheck_Action
    // itself for a stored value equal to the starting unchecked state.
    connect(snapCheck, &QCheckBox::toggled, this, &PrefsDlog::snapCheck_Action);
    connect(spaceSlider, &QSlider::valueChanged, this, &PrefsDlog::spaceSlider_ValueChanged);
    return page;
}

QWidget *PrefsDlog::connectionPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Connection"));
    doTimeOutCheck = checkBox(page, "doTimeOutCheck", tr("Time out &Connections in"), 36, 55, 180, 21);
    timeOutMenu = place(new LabelledComboBox(page), "timeOutMenu", 221, 55, 65, 18);
    // Rows 0 to 3 stand for 10, 30, 60 and 120 seconds; TimeOut stores the row, so the default 1
    // means 30 seconds.
    timeOutMenu->addItems({QStringLiteral("10"), QStringLiteral("30"), QStringLiteral("60"), QStringLiteral("120")});
    // Stays off until doTimeOutCheck_Action enables it from the stored check state.
    timeOutMenu->setEnabled(false);
    StaticText6 = label(page, "StaticText6", tr("seconds."), 292, 57, 60, 18);

    GroupBox3 = place(new QGroupBox(page), "GroupBox3", 36, 102, 316, 83);
    useProxyCheck = checkBox(page, "useProxyCheck", tr("Use Pro&xy Server"), 47, 93, 137, 20);
    useProxyCheck->setAutoFillBackground(true);
    // As with snapCheck, the filled box covers the group's top edge at y 102, four pixels wider
    // than its caption needs.
    useProxyCheck->resize(useProxyCheck->sizeHint().width() + 4, 20);
    StaticText3 = label(page, "StaticText3", tr("Ser&ver:"), 64, 123, 49, 18, true);
    StaticText3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    serverField = place(new QLineEdit(page), "serverField", 125, 122, 174, 19, true);
    // A key or paste that HostValidator refuses never reaches the field and sounds the beep
    // through inputRejected below.
    serverField->setValidator(new HostValidator(serverField));
    StaticText4 = label(page, "StaticText4", tr("P&ort:"), 64, 148, 48, 16, true);
    StaticText4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    portField = place(new QLineEdit(page), "portField", 125, 147, 50, 19, true);
    // The validator holds it to five digits; a length limit would cut pasted blanks
    // before they could be dropped.
    portField->setValidator(new PortValidator(portField));
    // Example: the menu's accessible name becomes "Time out Connections in seconds.".
    timeOutMenu->setAccessibleName(QString(doTimeOutCheck->text()).remove(u'&') + u' ' + StaticText6->text());
    GroupBox3->setAccessibleName(QString(useProxyCheck->text()).remove(u'&'));
    StaticText3->setBuddy(serverField);
    StaticText4->setBuddy(portField);

    connect(doTimeOutCheck, &QCheckBox::toggled, this, &PrefsDlog::doTimeOutCheck_Action);
    // Only the user's own changes count as a change of the proxy.
    connect(useProxyCheck, &QCheckBox::clicked, this, &PrefsDlog::useProxyCheck_Action);
    // textEdited, unlike textChanged, is not emitted by setText, so filling the fields from the
    // store does not count as a change of the proxy.
    connect(serverField, &QLineEdit::textEdited, this, &PrefsDlog::serverField_TextChange);
    connect(portField, &QLineEdit::textEdited, this, &PrefsDlog::portField_TextChange);
    // A refused key or paste (a letter, a port out of range) sounds the beep.
    connect(portField, &QLineEdit::inputRejected, this, [] { Runtime::DialogSeam::beep(); });
    connect(serverField, &QLineEdit::inputRejected, this, [] { Runtime::DialogSeam::beep(); });
    return page;
}

// The Open handlers of the controls, in the order the layout makes them.
void PrefsDlog::fillFromStore()
{
    using namespace REALEasyPrefs;
    AutoAdd->setChecked(GetPrefBoolean(QStringLiteral("AutoAdd"), false));
    NotifyMe->setChecked(GetPrefBoolean(QStringLiteral("NotifyMe"), true));
    // Lists the sound files and selects the stored sound before the menu's change handler is
    // connected, so filling it plays nothing.
    soundMenu_Open();
    snapCheck->setChecked(GetPrefBoolean(QStringLiteral("AutoSnap"), true));
    snapCheck_Action();
    invisCheck->setChecked(GetPrefBoolean(QStringLiteral("incInvisible"), false));
    browsCheck->setChecked(GetPrefBoolean(QStringLiteral("incBrowser"), true));
    const int spacing = GetPrefNumber(QStringLiteral("SnapSpacing"), kSpacingMin);
    spaceSlider->setValue(spacing);
    // The edit shows the slider's clamped value, so a stored 50 shows as 20 in both.
    spaceEdit->setText(QString::number(spaceSlider->value()));
    // What the downloads will use, by the same reading of the stored values.
    const DownloadProxy::Setting proxy = DownloadProxy::stored();
    useProxyCheck->setChecked(proxy.use);
    serverField->setText(proxy.server);
    portField->setText(QString::number(proxy.port));
    BackColCheck->setChecked(GetPrefBoolean(QStringLiteral("BackColEnabled"), false));
    // The starting background is kept so applyBackColor can leave the torn-off windows alone when
    // OK does not change it.
    initBackColEnabled = BackColCheck->isChecked();
    BackCol->SetItsColor(GetPrefColor(QStringLiteral("BackCol"), QColor(255, 255, 255)));
    initBackCol = BackCol->GetItsColor();
    NotifyTop->setChecked(GetPrefBoolean(QStringLiteral("NotifyTop"), true));
    timeOutMenu->setCurrentIndex(rowOrDefault(timeOutMenu, GetPrefNumber(QStringLiteral("TimeOut"), 1), 1));
    doTimeOutCheck->setChecked(GetPrefBoolean(QStringLiteral("DoTimeOut"), true));
    doTimeOutCheck_Action();
    dateMenu->setCurrentIndex(rowOrDefault(dateMenu, GetPrefNumber(QStringLiteral("DateFormat"), 0), 0));
    doLiveResizeCheck->setChecked(GetPrefBoolean(QStringLiteral("UseLiveResize"), true));
    // Cleared last, so nothing done while filling counts as a change; only the user's clicks and
    // edits set it afterwards.
    proxyChanged = false;
}

void PrefsDlog::ShowModal()
{
    Runtime::DialogSeam::showModal(*this);
}

void PrefsDlog::SelectTab(int index)
{
    // An index outside the three pages is ignored and the shown page stays as it was.
    if (index < 0 || index >= m_prefSelector.size())
        return;
    m_prefSelector.at(index)->setChecked(true);
    panel->setCurrentIndex(index);
}

QAction *PrefsDlog::prefSelector(int index) const
{
    // QList::value gives null for an index outside the list instead of asserting.
    return m_prefSelector.value(index);
}

void PrefsDlog::okBut_Action()
{
    using namespace REALEasyPrefs;
    // A proxy the downloads could not use is said now, before anything is stored.
    const DownloadProxy::TypedServer typedServer = DownloadProxy::parseServer(serverField->text());
    // A bad server blocks OK only while the proxy is in use; nothing has been stored yet, so the
    // dialog stays open on the Connection page with the server field focused.
    if (useProxyCheck->isChecked() && !typedServer.problem.isEmpty()) {
        SelectTab(2);
        Alerta alert(this);
        alert.showStop(typedServer.problem);
        serverField->setFocus();
        return;
    }
    SetPrefBoolean(QStringLiteral("AutoAdd"), AutoAdd->isChecked());
    SetPrefBoolean(QStringLiteral("NotifyMe"), NotifyMe->isChecked());
    SetPrefBoolean(QStringLiteral("NotifyTop"), NotifyTop->isChecked());
    SetPrefBoolean(QStringLiteral("BackColEnabled"), BackColCheck->isChecked());
    SetPrefColor(QStringLiteral("BackCol"), BackCol->GetItsColor());
    storeSound();
    SetPrefNumber(QStringLiteral("DateFormat"), dateMenu->currentIndex());
    applyBackColor();
    SetPrefBoolean(QStringLiteral("AutoSnap"), snapCheck->isChecked());
    SetPrefBoolean(QStringLiteral("incInvisible"), invisCheck->isChecked());
    SetPrefBoolean(QStringLiteral("incBrowser"), browsCheck->isChecked());
    SetPrefNumber(QStringLiteral("SnapSpacing"), spaceSlider->value());
    // The proxy keys are in place before the link starts again: its socket reads them.
    // The server is stored as the host it names; a port typed after it is the port.
    DownloadProxy::Setting proxy;
    proxy.use = useProxyCheck->isChecked();
    // With the proxy off a server that does not parse is still kept, as HostValidator::cleanHost
    // makes it.
    proxy.server = typedServer.problem.isEmpty() ? typedServer.host : HostValidator::cleanHost(serverField->text());
    // A port carried in the server text wins over the port field; otherwise the field's number,
    // and kDefaultPort when the field is empty or out of range.
    proxy.port = typedServer.port.value_or(
        PortValidator::portNumber(portField->text()).value_or(DownloadProxy::kDefaultPort));
    DownloadProxy::store(proxy);
    App *app = App::instance();
    // Runs only when a proxy control was edited and an App exists; an edit that ends at the same
    // values still restarts the link.
    if (proxyChanged && app)
        app->parts().restartWebServiceLink();
    SetPrefBoolean(QStringLiteral("DoTimeOut"), doTimeOutCheck->isChecked());
    SetPrefNumber(QStringLiteral("TimeOut"), timeOutMenu->currentIndex());
    SetPrefBoolean(QStringLiteral("UseLiveResize"), doLiveResizeCheck->isChecked());
    if (app)
        app->parts().applyBrowserLiveResize(doLiveResizeCheck->isChecked());
    // The dialog closes before the file is written; deleteLater keeps the object alive until
    // control returns to the event loop, so writePrefsFile can still use parentWidget().
    finish(Accepted);
    writePrefsFile();
}

void PrefsDlog::canBut_Action()
{
    finish(Rejected);
}

void PrefsDlog::reject()
{
    canBut_Action();
}

void PrefsDlog::finish(int result)
{
    // Cleared first, so exists() turns false and instance() makes a new dialog as soon as this one
    // starts closing.
    if (g_open == this)
        g_open = nullptr;
    // Where it was left, by OK as by Cancel.
    if (isVisible())
        REALEasyPrefs::SetPrefWindow(QLatin1String(kBoundsKey), this);
    done(result);
    // done ends the modal run with the result; deleteLater then frees the dialog, and the QPointer
    // forgets it.
    deleteLater();
}

void PrefsDlog::storeSound()
{
    App *app = App::instance();
    const int row = soundMenu->currentIndex();
    // Row 0 ("System"), the separator row 1 and any row past the list delete NotSound and clear
    // gNotSound. Example: with three files, rows 2 to 4 store sounds[0] to sounds[2].
    if (row < kFirstSoundRow || row - kFirstSoundRow >= sounds.size()) {
        REALEasyPrefs::DeletePref(QStringLiteral("NotSound"));
        if (app)
            app->gNotSound.clear();
        return;
    }
    const QString file = sounds.at(row - kFirstSoundRow);
    REALEasyPrefs::SetPrefFolderItem(QStringLiteral("NotSound"), file);
    if (app)
        app->gNotSound = file;
}

// Only a changed background reaches the torn-off windows, the newest first.
void PrefsDlog::applyBackColor()
{
    App *app = App::instance();
    const bool enabled = BackColCheck->isChecked();
    const QColor color = BackCol->GetItsColor();
    // rgb() compares only red, green and blue, so a color differing just in alpha counts as
    // unchanged.
    if (!app || (enabled == initBackColEnabled && color.rgb() == initBackCol.rgb()))
        return;
    // Both lists are walked from the end down to index 1, so index 0 is never reached, and null
    // entries are passed over.
    for (qsizetype i = app->CamWins.size() - 1; i >= 1; --i) {
        if (TornOffWindow *window = app->CamWins.at(i))
            window->applyBackColor(enabled, color);
    }
    for (qsizetype i = app->FCamWins.size() - 1; i >= 1; --i) {
        if (TornOffWindow *window = app->FCamWins.at(i))
            window->applyBackColor(enabled, color);
    }
}

// The settings are on disk at once, not only at quit, so a crash keeps them.
void PrefsDlog::writePrefsFile()
{
    // With no preferences file path nothing is written and no alert is shown.
    if (REALEasyPrefs::prefFile().isEmpty())
        return;
    QString error;
    if (REALEasyPrefs::WritePrefsFile(&error))
        return;
    // Told over the window the dialog was opened from: the dialog has closed.
    Alerta alert(App::dialogParent(parentWidget()));
    alert.showStop(tr("The preferences could not be saved in the file \"%1\" (%2). The changes hold until Oculora "
                      "quits.")
                       .arg(QDir::toNativeSeparators(REALEasyPrefs::prefFile()), error));
}

void PrefsDlog::panel_Change(int page)
{
    // OK takes focus on General, the spacing edit on Windows only while AutoSnap has it enabled,
    // and the server field on Connection.
    switch (page) {
    case 0:
        okBut->setFocus();
        break;
    case 1:
        if (spaceEdit->isEnabled())
            spaceEdit->setFocus();
        break;
    case 2:
        serverField->setFocus();
        break;
    default:
        break;
    }
}

void PrefsDlog::prefSelector_Action(int index)
{
    SelectTab(index);
}

void PrefsDlog::soundMenu_Open()
{
    // soundsReady stays false while the menu is rebuilt, so the index changes from clear and
    // addItem play no sound.
    soundsReady = false;
    soundMenu->clear();
    sounds.clear();
    // Row 0 is the system sound and row 1 a separator, matching kSystemRow and kFirstSoundRow;
    // sounds holds only the file rows, one for each row from 2.
    soundMenu->addItem(QString::fromUtf16(SoundPlayer::kSystemSound));
    soundMenu->insertSeparator(1);

    const QDir folder(soundsFolder());
    const QFileInfoList items =
        folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &item : items) {
        soundMenu->addItem(Utilidades::ShortName(item.fileName()));
        sounds.append(item.absoluteFilePath());
    }

    const App *app = App::instance();
    // The running app's current choice wins over the stored key, which is read only when there is
    // no App.
    const QString stored = app ? app->gNotSound
                               : REALEasyPrefs::GetPrefFolderItem(QStringLiteral("NotSound"), QString());
    int row = kSystemRow;
    if (!stored.isEmpty()) {
        const auto found = std::find_if(sounds.cbegin(), sounds.cend(), [&stored](const QString &file) {
            return Utilidades::IsEqualTo(file, stored);
        });
        if (found == sounds.cend()) {
            // A sound chosen elsewhere (or from a theme since removed) stays the
            // choice until the user picks another: it gets a row of its own.
            const QString name = Utilidades::ShortName(QFileInfo(stored).fileName());
            soundMenu->addItem(QFileInfo::exists(stored) ? name : tr("%1 (missing)").arg(name));
            sounds.append(stored);
            // Example: with four files listed, the stored sound becomes sounds[4] and is shown in
            // row 6.
            row = int(kFirstSoundRow + sounds.size() - 1);
        } else {
            // Example: a match at sounds[1] selects row 3.
            row = int(kFirstSoundRow + (found - sounds.cbegin()));
        }
    }
    soundMenu->setCurrentIndex(row);
    // UniqueConnection keeps a second fill of the menu from connecting the handler twice.
    connect(soundMenu, &QComboBox::currentIndexChanged, this, &PrefsDlog::soundMenu_Change, Qt::UniqueConnection);
    soundsReady = true;
}

void PrefsDlog::soundMenu_Change(int row)
{
    if (!soundsReady)
        return;
    // Plays the chosen row as a preview; the separator row and any row past the list play nothing.
    if (row == kSystemRow)
        SoundPlayer::play(QString::fromUtf16(SoundPlayer::kSystemSound));
    else if (row >= kFirstSoundRow && row - kFirstSoundRow < sounds.size())
        SoundPlayer::play(sounds.at(row - kFirstSoundRow));
}

void PrefsDlog::snapCheck_Action()
{
    const bool on = snapCheck->isChecked();
    // The options under AutoSnap are usable only while it is checked; the group box itself stays
    // enabled.
    invisCheck->setEnabled(on);
    browsCheck->setEnabled(on);
    spaceSlider->setEnabled(on);
    spaceEdit->setEnabled(on);
}

void PrefsDlog::spaceSlider_ValueChanged(int value)
{
    spaceEdit->setText(QString::number(value));
}

void PrefsDlog::useProxyCheck_Action()
{
    proxyChanged = true;
}

void PrefsDlog::serverField_TextChange()
{
    proxyChanged = true;
}

void PrefsDlog::portField_TextChange()
{
    proxyChanged = true;
}

void PrefsDlog::doTimeOutCheck_Action()
{
    timeOutMenu->setEnabled(doTimeOutCheck->isChecked());
}
