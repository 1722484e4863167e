/*
 * Builds the about box as a fixed-size white window with every part placed at absolute
 * coordinates: the program's picture, its name followed by the running version, read-only centred
 * credits and two link buttons. The link addresses come from preferences, falling back to built-in
 * defaults. instance() keeps at most one box alive through a guarded pointer, and present() shows
 * that box and brings it to the front. Each link button's Open handler is connected before that
 * button's open() is called, so the handler sets its title and address while the box is being
 * built.
 */
#include "app/aboutdlog.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>

#include "app/linkopener.h"
#include "app/pictures.h"
#include "controls/accessiblecontrols.h"
#include "controls/curllinkbutton.h"
#include "controls/macfont.h"
#include "shared/realeasyprefs.h"

namespace {

// QPointer turns null when the box, deleted on close, is destroyed, so the next instance() builds
// a fresh one instead of returning a dangling pointer.
QPointer<AboutDlog> g_open;

constexpr int kWidth = 327;
constexpr int kHeight = 394;

// The layout's sizes are the old screen's points, one pixel each.
QFont systemFont(int size)
{
    QFont font = MacFont::font(QStringLiteral("System"), size);
    font.setPixelSize(size);
    return font;
}

constexpr int kLinkLeft = 91;
constexpr int kLinkWidth = 148;

// A link sizes itself to its text; it stays centred where the layout put it.
void centreLink(CURLLinkButton *link)
{
    // Keeps the link centred on its slot, whose centre is 91 + 148 / 2 = 165; a link resized to
    // 100 pixels wide moves to 91 + (148 - 100) / 2 = 115, keeping its centre at 165.
    link->move(kLinkLeft + (kLinkWidth - link->width()) / 2, link->y());
}

} // namespace

AboutDlog *AboutDlog::instance()
{
    if (!g_open)
        g_open = new AboutDlog;
    return g_open;
}

AboutDlog *AboutDlog::present()
{
    AboutDlog *about = instance();
    about->show();
    about->raise();
    about->activateWindow();
    return about;
}

QString AboutDlog::webSite()
{
    // Trimmed so that stray spaces in a stored setting reach neither the link's title nor its
    // address.
    return REALEasyPrefs::GetPrefString(QLatin1String(kWebSiteKey), QLatin1String(kDefaultWebSite)).trimmed();
}

QString AboutDlog::supportEmail()
{
    return REALEasyPrefs::GetPrefString(QLatin1String(kSupportEmailKey), QLatin1String(kDefaultSupportEmail))
        .trimmed();
}

AboutDlog::AboutDlog()
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                           | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("AboutDlog"));
    // Closing deletes the window, which is what clears g_open.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("About Oculora"));
    AccessibleControls::setRole(this, QAccessible::Window);
    setFixedSize(kWidth, kHeight);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    setPalette(white);

    StaticText3 = new QLabel(this);
    StaticText3->setObjectName(QStringLiteral("StaticText3"));
    StaticText3->setGeometry(20, 156, 289, 33);
    StaticText3->setFont(systemFont(12));
    StaticText3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    StaticText3->setText(tr("Written by the Oculora developers\nfor the Oculora project"));

    Canvas2 = new CURLLinkButton(this);
    Canvas2->setObjectName(QStringLiteral("Canvas2"));
    Canvas2->setGeometry(kLinkLeft, 300, kLinkWidth, 17);
    Canvas2->setUrlOpener([this](const QUrl &url) { return LinkOpener::open(url, this); });
    connect(Canvas2, &CURLLinkButton::Open, this, &AboutDlog::Canvas2_Open);
    // The Open connection above is made first, so Canvas2_Open fills in the centring and title as
    // part of this call.
    Canvas2->open();

    Canvas3 = new CURLLinkButton(this);
    Canvas3->setObjectName(QStringLiteral("Canvas3"));
    Canvas3->setGeometry(kLinkLeft, 283, kLinkWidth, 17);
    Canvas3->setUrlOpener([this](const QUrl &url) { return LinkOpener::open(url, this); });
    connect(Canvas3, &CURLLinkButton::Open, this, &AboutDlog::Canvas3_Open);
    Canvas3->open();

    Canvas1 = new QLabel(this);
    Canvas1->setObjectName(QStringLiteral("Canvas1"));
    Canvas1->setGeometry(96, 3, 135, 126);
    Canvas1->setAlignment(Qt::AlignCenter);
    Canvas1->setPixmap(Pictures::icononuevo());

    StaticText5 = new QLabel(tr("Oculora "), this);
    StaticText5->setObjectName(QStringLiteral("StaticText5"));
    StaticText5->setGeometry(20, 134, 289, 16);
    StaticText5->setFont(systemFont(12));
    StaticText5->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Appends the version to the label's current text, so it must run exactly once; a second call
    // would repeat the version.
    StaticText5_Open();

    EditField1 = new QTextEdit(this);
    EditField1->setObjectName(QStringLiteral("EditField1"));
    EditField1->setGeometry(35, 209, 259, 55);
    EditField1->setFont(systemFont(9));
    EditField1->setReadOnly(true);
    EditField1->setFrameShape(QFrame::NoFrame);
    EditField1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    EditField1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EditField1->setPalette(white);
    EditField1->setPlainText(tr("CustomTabPanelTabs, the tab strip:\n"
                                "drawn tabs with close boxes,\n"
                                "by the Oculora developers.\n"
                                "Thanks to all early testers."));
    // setPlainText gives the text no alignment, so the whole document is selected and given a
    // centred block format; this must come after the text is set.
    QTextCursor everything(EditField1->document());
    everything.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    everything.mergeBlockFormat(centred);

    // Centres the box on the primary screen's free area; with no screen it stays at its default
    // position.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect bounds(QPoint(), size());
        bounds.moveCenter(screen->availableGeometry().center());
        move(bounds.topLeft());
    }
}

AboutDlog::~AboutDlog() = default;

// Close Window closes it; its credits are no field of the window's own.
void AboutDlog::EnableMenuItems()
{
    // No field is passed, since the credits belong to no editable field of this window.
    FieldWindowItems::Enable(nullptr);
}

bool AboutDlog::MenuAction(const QString &name, int index)
{
    Q_UNUSED(index)
    return FieldWindowItems::Action(name, nullptr, this);
}

void AboutDlog::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the about box as it closes the program's dialogs.
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AboutDlog::StaticText5_Open()
{
    // "Oculora " plus a version of 2.1 reads "Oculora 2.1"; an empty version leaves just the name.
    StaticText5->setText(StaticText5->text() + QCoreApplication::applicationVersion());
}

void AboutDlog::Canvas2_Open()
{
    Canvas2->SetCentered(true);
    Canvas2->SetTitle(webSite());
    centreLink(Canvas2);
}

void AboutDlog::Canvas3_Open()
{
    Canvas3->SetCentered(true);
    // The address gets the mailto: scheme for the link, while the title shows the bare address.
    Canvas3->SetURL(QStringLiteral("mailto:") + supportEmail());
    Canvas3->SetTitle(supportEmail());
    centreLink(Canvas3);
}
