/*
 * Builds the three group boxes the desktop webcam windows share and reports the user's clicks in
 * them as signals. Each make call fills the public lists and pointers and keeps a QButtonGroup for
 * its row of buttons. So the make calls must come before pressMonitor, pressPosition or
 * enablePositions, which use what they made. Buttons start disabled: monitor buttons are enabled
 * by the screen count, position buttons only by enablePositions.
 */
#include "desktop/deskcamcontrols.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include "controls/accessiblecontrols.h"
#include "controls/controlresources.h"
#include "controls/cpictscroller.h"
#include "controls/labelledcombobox.h"
#include "desktop/deskcamrules.h"
#include "desktop/deskcams.h"

namespace {

// Passed to ControlResources::colorIcon; position i asks for kFirstPositionIcon + i.
constexpr int kMonitorIcon = 144;
constexpr int kFirstPositionIcon = 300;
// Indexed by position code 0 to 3, in the order of the modes tile, cntr, scal and fill.
constexpr const char *kPositionCaptions[] = {QT_TRANSLATE_NOOP("DeskCamControls", "&Tile"),
                                             QT_TRANSLATE_NOOP("DeskCamControls", "&Center"),
                                             QT_TRANSLATE_NOOP("DeskCamControls", "&Scaled"),
                                             QT_TRANSLATE_NOOP("DeskCamControls", "&Fill")};
// Rows 0 to 6 of the rate menu, the same rows DeskCamRules::periodMs gives periods for.
constexpr const char *kRates[] = {
    QT_TRANSLATE_NOOP("DeskCamControls", "15 Seconds"), QT_TRANSLATE_NOOP("DeskCamControls", "30 Seconds"),
    QT_TRANSLATE_NOOP("DeskCamControls", "1 Minute"),   QT_TRANSLATE_NOOP("DeskCamControls", "2 Minutes"),
    QT_TRANSLATE_NOOP("DeskCamControls", "5 Minutes"),  QT_TRANSLATE_NOOP("DeskCamControls", "15 Minutes"),
    QT_TRANSLATE_NOOP("DeskCamControls", "30 Minutes")};

// A bold caption over controls in the ordinary font.
QGroupBox *groupBox(const QString &title, QWidget *parent, const QRect &bounds, bool bold)
{
    auto *box = new QGroupBox(title, parent);
    box->setGeometry(bounds);
    // Set either way: a group inside a bold group would take its boldness.
    QFont font = box->font();
    font.setBold(bold);
    box->setFont(font);
    return box;
}

// Children take the group's font; they keep the ordinary one.
void plainChildren(QGroupBox *box)
{
    QFont plain = box->font();
    plain.setBold(false);
    // Only direct children are set; their own children then inherit the plain font from them.
    for (QWidget *child : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->setFont(plain);
}

// A screen with a small picture placed on it as the mode places it: what a position
// button shows when the resources have no icon of their own.
QIcon drawnPositionIcon(int position)
{
    // A 10 x 8 sample, blue over three green rows, so that where it is placed and how it is
    // stretched both show.
    const QString mode = DeskCamRules::modeForPosition(position);
    QImage sample(10, 8, QImage::Format_RGB32);
    sample.fill(QColor(70, 130, 180));
    QPainter(&sample).fillRect(0, 5, 10, 3, QColor(60, 140, 60));
    QImage icon(32, 26, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.fillRect(0, 0, 32, 22, QColor(90, 90, 90));
    painter.fillRect(13, 22, 6, 4, QColor(90, 90, 90));
    const QRect screen(2, 2, 28, 18);
    painter.fillRect(screen, QColor(235, 235, 235));
    // scal keeps the bounds it is given, so it gets a 20 x 14 rectangle at (4, 2) to show
    // stretching; the other modes place the 10 x 8 sample.
    const QSize picture = mode == u"scal" ? QSize(20, 14) : sample.size();
    // On the 28 x 18 screen: tile and fill give all of it, cntr gives (9, 5, 10, 8) from 14 - 5
    // and 9 - 4, and scal keeps (4, 2, 20, 14).
    QRect bounds = DeskCamRules::placement(mode, QRect(QPoint(0, 0), screen.size()), picture,
                                           QRect(QPoint(4, 2), picture));
    // The viewport is the placed bounds moved into the screen area and the window is their own
    // size, so paint draws from (0, 0) as into a real window, with the clip keeping tiles inside.
    painter.setViewport(bounds.translated(screen.topLeft()));
    painter.setWindow(QRect(QPoint(0, 0), bounds.size()));
    painter.setClipRect(QRect(QPoint(0, 0), bounds.size()));
    DeskCamRules::paint(painter, mode, sample, bounds.size());
    return QIcon(QPixmap::fromImage(icon));
}

QIcon resourceIcon(int id, const QIcon &fallback)
{
    const QImage image = ControlResources::colorIcon(id);
    return image.isNull() ? fallback : QIcon(QPixmap::fromImage(image));
}

QToolButton *stickyButton(QWidget *parent, const QString &caption, const QIcon &icon)
{
    auto *button = new QToolButton(parent);
    button->setCheckable(true);
    button->setText(caption);
    button->setIcon(icon);
    button->setCursor(Qt::PointingHandCursor);
    // Disabled until the caller decides, by the monitor count or the automatic-position box.
    button->setEnabled(false);
    // One choice of several; a screen reader's press is a click, which the window follows.
    AccessibleControls::setRole(button, QAccessible::RadioButton);
    return button;
}

} // namespace

DeskCamControls::DeskCamControls(QObject *parent)
    : QObject(parent)
{
}

QGroupBox *DeskCamControls::makeMonitorGroup(QWidget *parent, const QRect &bounds)
{
    QGroupBox *box = groupBox(tr("Monitor"), parent, bounds, true);
    box->setObjectName(QStringLiteral("GroupBox1"));
    m_monitors = new QButtonGroup(this);
    m_monitors->setExclusive(true);
    // Resource icon first, then the theme's display icon, then the style's computer icon.
    const QIcon icon = resourceIcon(kMonitorIcon, QIcon::fromTheme(QStringLiteral("video-display"),
                                                                   QApplication::style()->standardIcon(QStyle::SP_ComputerIcon)));
    const qsizetype screens = DeskCams::monitors().size();
    // The row is split into five equal cells with each button centred: at 275 wide, step is 255 /
    // 5 = 51, and button 0 sits at 10 + 5 = 15.
    const int step = (bounds.width() - 20) / DeskCams::kMaxMonitors;
    for (int i = 0; i < DeskCams::kMaxMonitors; ++i) {
        QToolButton *button = stickyButton(box, QString::number(i + 1), icon);
        button->setObjectName(QStringLiteral("monBut%1").arg(i));
        button->setAccessibleName(tr("Monitor %1").arg(i + 1));
        button->setIconSize(QSize(16, 16));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setGeometry(10 + i * step + (step - 40) / 2, 24, 40, 24);
        // With two screens, buttons 1 and 2 are enabled and 3 to 5 are not.
        button->setEnabled(i + 1 <= screens);
        m_monitors->addButton(button, i);
        monBut.append(button);
    }
    plainChildren(box);
    connect(m_monitors, &QButtonGroup::idClicked, this, &DeskCamControls::monitorClicked);
    return box;
}

QGroupBox *DeskCamControls::makePositionGroup(QWidget *parent, const QRect &bounds)
{
    // Its title's place holds the Automatic Position box; a screen reader reads a name.
    QGroupBox *box = groupBox(QStringLiteral(" "), parent, bounds, false);
    box->setObjectName(QStringLiteral("GroupBox2"));
    box->setAccessibleName(tr("Position"));
    // A child of the parent, not of the box, so it can sit over the box's top edge; its filled
    // background hides the frame line behind it.
    autoPos = new QCheckBox(tr("&Automatic Position"), parent);
    autoPos->setObjectName(QStringLiteral("autoPos"));
    QFont plain = parent->font();
    plain.setBold(false);
    autoPos->setFont(plain);
    autoPos->adjustSize();
    autoPos->move(bounds.left() + 10, bounds.top() - 2);
    autoPos->setAutoFillBackground(true);
    // Forwarded without the checked state; the receiver reads autoPos itself.
    connect(autoPos, &QCheckBox::clicked, this, [this] { Q_EMIT autoPosClicked(); });

    m_positions = new QButtonGroup(this);
    m_positions->setExclusive(true);
    constexpr int kWidth = 52;
    // Four buttons 52 wide with three equal gaps: at 255 wide, (255 - 20 - 208) / 3 = 9, so the
    // buttons sit at 10, 71, 132 and 193.
    const int gap = (bounds.width() - 20 - 4 * kWidth) / 3;
    for (int i = 0; i < 4; ++i) {
        QToolButton *button = stickyButton(box, tr(kPositionCaptions[i]),
                                           resourceIcon(kFirstPositionIcon + i, drawnPositionIcon(i)));
        button->setObjectName(QStringLiteral("posBut%1").arg(i));
        button->setIconSize(QSize(32, 26));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setGeometry(10 + i * (kWidth + gap), 26, kWidth, 48);
        m_positions->addButton(button, i);
        posBut.append(button);
    }
    connect(m_positions, &QButtonGroup::idClicked, this, &DeskCamControls::positionClicked);
    return box;
}

QGroupBox *DeskCamControls::makePictureGroup(QWidget *parent, const QRect &bounds, const QString &title)
{
    QGroupBox *box = groupBox(title, parent, bounds, true);
    box->setObjectName(QStringLiteral("GroupBox3"));
    preview = new CPictScroller(box);
    preview->setObjectName(QStringLiteral("preview"));
    preview->setGeometry(10, 24, bounds.width() - 20, bounds.height() - 62);
    preview->open(); // now, so that its first showing does not clear the picture
    preview->SetFitPicture(true);
    preview->setFrameRoom(true);
    preview->setCursor(Qt::ArrowCursor);

    auto *label = new QLabel(tr("&Update:"), box);
    label->setObjectName(QStringLiteral("StaticText4"));
    label->setGeometry(10, bounds.height() - 32, 60, 22);
    rateMenu = new LabelledComboBox(box);
    rateMenu->setObjectName(QStringLiteral("rateMenu"));
    label->setBuddy(rateMenu);
    rateMenu->setGeometry(72, bounds.height() - 34, bounds.width() - 82, 24);
    for (const char *rate : kRates)
        rateMenu->addItem(tr(rate));
    // Inserted after the seven periods, so the separator becomes row 7 and Stopped row 8, as
    // kSeparatorRate and kStoppedRate say.
    rateMenu->insertSeparator(DeskCamRules::kSeparatorRate);
    rateMenu->addItem(tr("Stopped"));
    plainChildren(box);
    // activated fires only on the user's choice, not when code calls setCurrentIndex.
    connect(rateMenu, &QComboBox::activated, this, &DeskCamControls::rateChosen);
    return box;
}

void DeskCamControls::pressMonitor(int index)
{
    // Before makeMonitorGroup there is no group and nothing happens, and an index with no button
    // is ignored. Checking a button from code emits no idClicked.
    if (QAbstractButton *button = m_monitors ? m_monitors->button(index) : nullptr)
        button->setChecked(true);
}

void DeskCamControls::pressPosition(int index)
{
    if (QAbstractButton *button = m_positions ? m_positions->button(index) : nullptr)
        button->setChecked(true);
}

void DeskCamControls::enablePositions()
{
    // Reads autoPos, so makePositionGroup must have run first.
    for (QToolButton *button : std::as_const(posBut))
        button->setEnabled(!autoPos->isChecked());
}
