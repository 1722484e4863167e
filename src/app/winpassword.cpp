/*
 * Builds a fixed-size modal dialog, laid out by hand, that asks for a user name and a password.
 * AskPassword then fits the given message into the text label, fills both fields from a
 * credentials string and shows the dialog modally. After the dialog closes, it returns the fields
 * joined by Credentials::join, or the credentials it was given. OK checks the name with
 * Credentials::userNameProblem before it accepts. m_okPressed is set only there, and AskPassword
 * reads it to choose its result.
 */
#include "app/winpassword.h"

#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/alerta.h"
#include "controls/controlresources.h"
#include "controls/macfont.h"
#include "runtime/credentials.h"
#include "runtime/dialogseam.h"

namespace {

// Smaller than this, the message would be hard to read: it is shortened instead.
constexpr int kSmallestMessagePixels = 10;

QFont boldFont(const QFont &base)
{
    QFont font = base;
    font.setBold(true);
    return font;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, QRect bounds)
{
    auto *result = new QLabel(text, parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(bounds);
    result->setFont(boldFont(result->font()));
    return result;
}

} // namespace

winPassword::winPassword(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("winPassword"));
    setWindowTitle(tr("Authentication"));
    setModal(true);
    // Every child below is placed by hand within these 252 by 167 pixels, so a new size means
    // moving the widgets as well.
    setFixedSize(252, 167);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    QLabel *userLabel = label(this, "StaticText1", tr("&User Name:"), {12, 86, 80, 16});
    QLabel *passwordLabel = label(this, "StaticText2", tr("&Password:"), {12, 109, 80, 16});

    m_editField1 = new QLineEdit(this);
    m_editField1->setObjectName(QStringLiteral("EditField1"));
    m_editField1->setGeometry(93, 84, 148, 22);
    m_editField2 = new QLineEdit(this);
    m_editField2->setObjectName(QStringLiteral("EditField2"));
    m_editField2->setGeometry(93, 108, 148, 22);
    // Masked echo also makes Utilidades::RefusesSelectAll true for this field.
    m_editField2->setEchoMode(QLineEdit::Password);
    // Each label names its field to a screen reader.
    userLabel->setBuddy(m_editField1);
    passwordLabel->setBuddy(m_editField2);

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("PushButton1"));
    ok->setGeometry(179, 137, 60, 24);
    ok->setDefault(true);
    ok->setFont(boldFont(ok->font()));
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("PushButton2"));
    cancel->setGeometry(108, 137, 60, 24);
    // With auto-default off, giving Cancel the focus does not pass the default role to it, so
    // Return still presses OK.
    cancel->setAutoDefault(false);
    cancel->setFont(boldFont(cancel->font()));

    m_staticText3 = label(this, "StaticText3", tr("Please enter a name and password for this webcam."),
                          {11, 35, 232, 44});
    m_staticText3->setWordWrap(true);
    m_staticText3->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The header band with the dialog's title and a key icon.
    auto *band = new QFrame(this);
    band->setObjectName(QStringLiteral("CPattern1"));
    // The band runs from -1 to 253, one pixel past each side of the 252-pixel dialog, so its edges
    // fall outside the window.
    band->setGeometry(-1, -1, 254, 27);
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, QColor(0xdd, 0xe4, 0xee));
    band->setPalette(bandPalette);
    auto *title = new QLabel(tr("WebCam Authentication"), band);
    title->setObjectName(QStringLiteral("titleText"));
    title->setGeometry(35, 5, 206, 20);
    QFont titleFont = boldFont(title->font());
    titleFont.setPointSize(11);
    title->setFont(titleFont);
    auto *icon = new QLabel(band);
    icon->setObjectName(QStringLiteral("Canvas1"));
    icon->setAccessibleName(title->text());
    icon->setGeometry(11, 5, 16, 16);
    icon->setPixmap(ControlResources::colorIconOr(400, QIcon::fromTheme(QStringLiteral("dialog-password"))).pixmap(16, 16));
    auto *separator = new QFrame(this);
    separator->setObjectName(QStringLiteral("Separator1"));
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    separator->setGeometry(0, 24, 254, 4);

    connect(ok, &QPushButton::clicked, this, &winPassword::PushButton1_Action);
    connect(cancel, &QPushButton::clicked, this, &winPassword::PushButton2_Action);
}

QString winPassword::AskPassword(const QString &message, const QString &credentials)
{
    if (!message.isEmpty()) {
        // A name that ends in an ellipsis ends the sentence already.
        QString shown = message;
        // Example: "Cam...." loses one dot and becomes "Cam...", and "Cam…." becomes "Cam…".
        if (shown.endsWith(QLatin1String("....")) || shown.endsWith(QStringLiteral("\u2026.")))
            shown.chop(1);
        // A long message is drawn a little smaller, and what still does not fit ends in "…".
        const QSize room = m_staticText3->contentsRect().size();
        // The font is settled first because the elision below measures with it; its size never
        // drops below kSmallestMessagePixels.
        const QFont font = MacFont::fittedWrapped(m_staticText3->font(), shown, room, kSmallestMessagePixels);
        m_staticText3->setFont(font);
        m_staticText3->setText(MacFont::elidedWrapped(shown, font, room));
    }
    // An empty credentials string leaves both fields as they are.
    if (!credentials.isEmpty()) {
        m_editField1->setText(Credentials::user(credentials));
        m_editField2->setText(Credentials::password(credentials));
    }
    m_editField1->setFocus();
    // Returns once OK's accept, Cancel's reject or closing the window ends the modal run.
    Runtime::DialogSeam::showModal(*this);
    // Only an accepted OK sets m_okPressed, so Cancel or the close box returns the credentials
    // unchanged.
    const QString result = m_okPressed ? Credentials::join(m_editField1->text(), m_editField2->text())
                                       : credentials;
    close();
    return result;
}

void winPassword::PushButton1_Action()
{
    // A non-empty problem text is both the refusal and the message shown; the dialog stays open
    // with the name field focused.
    if (const QString problem = Credentials::userNameProblem(m_editField1->text()); !problem.isEmpty()) {
        Alerta alert(this);
        alert.showStop(problem);
        m_editField1->setFocus();
        return;
    }
    m_okPressed = true;
    accept();
}

void winPassword::PushButton2_Action()
{
    // m_okPressed stays false, so AskPassword returns the credentials it was given.
    reject();
}
