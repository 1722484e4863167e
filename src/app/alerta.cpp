#include "app/alerta.h"

#include <algorithm>
#include <utility>

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "controls/macfont.h"
#include "runtime/dialogseam.h"

namespace {
constexpr int kWidth = 396;
constexpr int kMargin = 13;
constexpr int kMessageWidth = 322;
constexpr int kMessageMostHeight = 98;
constexpr int kIconSize = 32;
constexpr int kButtonGap = 10;
constexpr int kButtonTop = kMargin + kMessageMostHeight + kButtonGap;
constexpr int kButtonHeight = 24;
constexpr int kBottomMargin = 10;
}

Alerta::Alerta(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Alerta"));
    setModal(true);
    setFixedSize(kWidth, kButtonTop + kButtonHeight + kBottomMargin);

    m_icono = new QLabel(this);
    m_icono->setObjectName(QStringLiteral("icono"));
    m_icono->setGeometry(13, 13, 32, 32);

    m_defBut = new QPushButton(tr("OK"), this);
    m_defBut->setObjectName(QStringLiteral("defBut"));
    m_defBut->setGeometry(306, kButtonTop, 76, kButtonHeight);
    m_defBut->setDefault(true);
    m_defBut->setAutoDefault(true);

    m_msgText = new QLabel(this);
    m_msgText->setObjectName(QStringLiteral("msgText"));
    m_msgText->setGeometry(61, kMargin, kMessageWidth, kMessageMostHeight);
    m_msgText->setWordWrap(true);
    m_msgText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_msgText->setTextFormat(Qt::PlainText);

    m_but1 = new QPushButton(this);
    m_but1->setObjectName(QStringLiteral("but1"));
    m_but1->setGeometry(207, kButtonTop, 79, kButtonHeight);
    m_but1->setAutoDefault(false);
    m_but1->hide();

    m_but2 = new QPushButton(this);
    m_but2->setObjectName(QStringLiteral("but2"));
    m_but2->setGeometry(113, kButtonTop, 79, kButtonHeight);
    m_but2->setAutoDefault(false);
    m_but2->hide();

    connect(m_defBut, &QPushButton::clicked, this, &Alerta::defBut_Action);
    connect(m_but1, &QPushButton::clicked, this, &Alerta::but1_Action);
    connect(m_but2, &QPushButton::clicked, this, &Alerta::but2_Action);
}

void Alerta::showStop(const QString &message)
{
    setIcon(Stop);
    m_msgText->setText(message);
    run();
}

int Alerta::showQuestion(int iconMode, const QString &message, const QString &defaultCaption,
                         const QString &secondCaption, const QString &thirdCaption)
{
    setIcon(iconMode);
    m_msgText->setText(message);
    m_defBut->setText(defaultCaption);
    if (!secondCaption.isEmpty()) {
        m_but1->setText(secondCaption);
        m_but1->show();
    }
    if (!thirdCaption.isEmpty()) {
        m_but2->setText(thirdCaption);
        m_but2->show();
    }
    return run();
}

int Alerta::run()
{
    // A long message or caption is drawn smaller rather than cut at the place's edge.
    m_msgText->setFont(font());
    MacFont::fitText(*m_msgText);
    for (QPushButton *button : {m_defBut, m_but1, m_but2}) {
        button->setFont(font());
        MacFont::fitText(*button);
    }
    fitHeightToMessage();
    // Most alerts have no title: a screen reader names them by their message, which it
    // then does not read twice; a titled one is named by its title.
    const bool titled = !windowTitle().trimmed().isEmpty();
    setAccessibleName(titled ? windowTitle() : m_msgText->text());
    setAccessibleDescription(titled ? m_msgText->text() : QString());
    // A close box that would do nothing is not shown: only one whose answer is Cancel's.
    setWindowFlag(Qt::WindowCloseButtonHint, cancelReply() != 0);
    Runtime::DialogSeam::showModal(*this);
    return m_reply;
}

void Alerta::fitHeightToMessage()
{
    // A short message leaves no empty band above the buttons: the dialog ends below the
    // message or the icon, whichever is taller; a long one keeps the full box.
    const QFontMetrics metrics(m_msgText->font());
    const int needed =
        metrics.boundingRect(QRect(0, 0, kMessageWidth, kMessageMostHeight * 4), Qt::TextWordWrap, m_msgText->text())
            .height();
    const int shown = std::clamp(needed, kIconSize, kMessageMostHeight);
    m_msgText->resize(kMessageWidth, shown);
    const int buttonTop = kMargin + shown + kButtonGap;
    for (QPushButton *button : {m_defBut, m_but1, m_but2})
        button->move(button->x(), buttonTop);
    setFixedSize(kWidth, buttonTop + kButtonHeight + kBottomMargin);
}

void Alerta::setIcon(int iconMode)
{
    m_iconMode = iconMode;
    QStyle::StandardPixmap which;
    QString kind = tr("Alert");
    switch (iconMode) {
    case Stop: which = QStyle::SP_MessageBoxCritical; kind = tr("Stop"); break;
    case Note: which = QStyle::SP_MessageBoxInformation; kind = tr("Note"); break;
    case Caution: which = QStyle::SP_MessageBoxWarning; kind = tr("Caution"); break;
    default: which = QStyle::SP_CustomBase; break;
    }
    m_icono->setAccessibleName(kind);
    if (which == QStyle::SP_CustomBase)
        m_icono->clear();
    else
        m_icono->setPixmap(style()->standardIcon(which, nullptr, this).pixmap(32, 32));
}

void Alerta::defBut_Action() { answer(1); }
void Alerta::but1_Action() { answer(2); }
void Alerta::but2_Action() { answer(3); }

void Alerta::answer(int reply)
{
    m_reply = reply;
    m_answered = true;
    done(reply);
}

int Alerta::cancelReply() const
{
    // The button that reads Cancel; an alert with one button only has nothing else to say.
    const QString cancel = tr("Cancel");
    const std::pair<QPushButton *, int> buttons[] = {{m_defBut, 1}, {m_but1, 2}, {m_but2, 3}};
    for (const auto &[button, reply] : buttons) {
        if (!button->isHidden() && QString(button->text()).remove(u'&') == cancel)
            return reply;
    }
    return m_but1->isHidden() && m_but2->isHidden() ? 1 : 0;
}

void Alerta::keyPressEvent(QKeyEvent *event)
{
    // Escape answers as the cancel button, where the alert has one; else it is no way out.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (const int reply = cancelReply())
            answer(reply);
        return;
    }
    QDialog::keyPressEvent(event);
}

void Alerta::closeEvent(QCloseEvent *event)
{
    // The title bar's close box, as Escape.
    if (!m_answered) {
        const int reply = cancelReply();
        if (!reply) {
            event->ignore();
            return;
        }
        answer(reply);
    }
    QDialog::closeEvent(event);
}
