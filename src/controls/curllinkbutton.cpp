/*
 * Draws a title as an underlined link and, when a left click is released over it, opens the stored
 * address through the button's own opener or else the shared default. A press highlights the
 * button; dragging out of it and back in turns the highlight off and on again, and only a release
 * while highlighted opens the link. Before opening, openableUrl accepts only http and https
 * addresses that have a host, and mailto addresses that have a path; anything else is logged with
 * its user info stripped. showEvent calls open() to set the font before the first show.
 */
#include "controls/curllinkbutton.h"

#include <QFontMetrics>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>

#include "controls/accessiblecontrols.h"
#include "controls/macfont.h"
#include "controls/systemcolors.h"
#include "runtime/credentials.h"

namespace {

Q_LOGGING_CATEGORY(lcLink, "oculora.controls.link")

CURLLinkButton::UrlOpener &defaultOpener()
{
    // Created on first use and shared by every button; it stays empty until setDefaultUrlOpener is
    // called.
    static CURLLinkButton::UrlOpener opener;
    return opener;
}

} // namespace

CURLLinkButton::CURLLinkButton(QWidget *parent)
    : QWidget(parent)
{
    AccessibleControls::install();
}

void CURLLinkButton::setDefaultUrlOpener(UrlOpener opener)
{
    // showURL looks the default up at each click, so a new one applies to existing buttons that
    // have no opener of their own.
    defaultOpener() = std::move(opener);
}

void CURLLinkButton::setUrlOpener(UrlOpener opener)
{
    // A button's own opener takes precedence over the shared default.
    m_opener = std::move(opener);
}

QUrl CURLLinkButton::openableUrl(const QString &text)
{
    const QString trimmed = text.trimmed();
    QUrl url(trimmed, QUrl::StrictMode);
    // A bare "www.example.com" is a web address, as a browser would take it; a
    // bare mail address is not turned into a web address with a user name.
    if (url.isValid() && url.scheme().isEmpty() && !trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('/'))
        && !trimmed.contains(QLatin1Char('@')))
        url = QUrl(QStringLiteral("http://") + trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        return url;
    if (scheme == QLatin1String("mailto") && !url.path().isEmpty())
        return url;
    return {};
}

void CURLLinkButton::open()
{
    if (m_opened)
        return;
    m_opened = true;
    setCursor(Qt::PointingHandCursor);
    URLFont = QStringLiteral("Geneva");
    URLSize = 9;
    center = false;
    // Open is raised after the defaults are set, so the window's settings replace them.
    Q_EMIT Open();
}

void CURLLinkButton::showEvent(QShowEvent *event)
{
    open();
    QWidget::showEvent(event);
}

void CURLLinkButton::SetTitle(const QString &s)
{
    Title = s;
    // The address follows the title only while it is empty; a later SetURL replaces it, and a
    // later SetTitle leaves it alone.
    if (URL.isEmpty())
        URL = s;
    AdjustSize();
}

void CURLLinkButton::SetURL(const QString &s)
{
    URL = s;
}

void CURLLinkButton::SetURLFont(const QString &s)
{
    URLFont = s;
    AdjustSize();
}

void CURLLinkButton::SetURLSize(int n)
{
    URLSize = n;
    AdjustSize();
}

QFont CURLLinkButton::linkFont() const
{
    QFont f = MacFont::font(URLFont, URLSize);
    f.setUnderline(true);
    return f;
}

void CURLLinkButton::AdjustSize()
{
    const QFontMetrics metrics(linkFont());
    // 4 px wider than the title, giving the 2 px left margin the paint uses and the same on the
    // right.
    resize(metrics.horizontalAdvance(Title) + 4, metrics.height() + 2);
    update();
}

void CURLLinkButton::SetCentered(bool b)
{
    center = b;
    update();
}

void CURLLinkButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor textColor(0, 0, 0);
    // Highlighted only while pressed with the pointer inside.
    if (wasDown && mouseInside) {
        p.fillRect(rect(), SystemColors::HighlightColor(this));
        textColor = QColor(255, 255, 255);
    }
    const QFont f = linkFont();
    const QFontMetrics metrics(f);
    p.setFont(f);
    p.setPen(textColor);
    // Example: width 100, title 60 wide gives x = 50 - 30 = 20; uncentred, the title starts 2 px
    // in.
    const int x = center ? static_cast<int>(width() / 2.0 - metrics.horizontalAdvance(Title) / 2.0) : 2;
    // The baseline at the ascent puts the top of the text at the top edge.
    p.drawText(x, metrics.ascent(), Title);
}

void CURLLinkButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    wasDown = true;
    // A press is always inside, so it shows the highlight at once.
    mouseInside = true;
    update();
}

void CURLLinkButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!wasDown)
        return;
    const QPoint pos = event->position().toPoint();
    // Entering needs a point strictly inside, leaving one strictly outside: the border changes nothing.
    if (!mouseInside && pos.x() > 0 && pos.x() < width() && pos.y() > 0 && pos.y() < height()) {
        mouseInside = true;
        update();
    } else if (mouseInside && (pos.x() < 0 || pos.x() > width() || pos.y() < 0 || pos.y() > height())) {
        mouseInside = false;
        update();
    }
}

void CURLLinkButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !wasDown)
        return;
    // Read before the reset: only a release inside the button opens the link.
    const bool openIt = mouseInside;
    wasDown = false;
    mouseInside = false;
    update();
    if (openIt)
        showURL();
}

void CURLLinkButton::showURL()
{
    const QUrl url = openableUrl(URL);
    // openableUrl answers with an empty address for anything it rejects.
    if (url.isEmpty()) {
        // The program opens web and mail addresses in other programs, nothing else.
        qCWarning(lcLink).noquote() << "Not opening" << Credentials::withoutUserInfo(URL)
                                    << ": only http, https and mailto addresses are opened";
        return;
    }
    // Links open through the program's opener, which strips a login and says what failed.
    if (m_opener)
        m_opener(url);
    else if (defaultOpener())
        defaultOpener()(url);
    else
        qCWarning(lcLink).noquote() << "Not opening" << Credentials::withoutUserInfo(url).toDisplayString()
                                    << ": no link opener is set up";
}
