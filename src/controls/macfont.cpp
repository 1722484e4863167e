/*
 * Fits text to fixed layouts by shrinking fonts, and maps the program's font names onto the
 * application font. The three fitted functions share one loop: start at the font's resolved pixel
 * size, then step down a pixel at a time while the test fails and the size is above the floor.
 * fitText measures the room a control has now, strips mnemonic markers from its text and applies
 * fittedLine or fittedWrapped. elidedWrapped cuts a text to the lines a room holds. titleWidth and
 * fitTitle widen a window so its title fits.
 */
#include "controls/macfont.h"

#include <algorithm>

#include <QFontInfo>
#include <QGridLayout>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextLayout>

QFont MacFont::fitted(QFont font, const QStringList &texts, int room, int smallestPixels)
{
    const auto fits = [&texts, room](const QFont &f) {
        const QFontMetrics metrics(f);
        return std::all_of(texts.begin(), texts.end(),
                           [&](const QString &text) { return metrics.horizontalAdvance(text) <= room; });
    };
    // The test runs before any change, so a font that already fits comes back untouched, still in
    // points if it was. Example: 13 px with a floor of 7 tries 12, 11 and so on, and stops at 7
    // even if the text still does not fit.
    for (int pixels = QFontInfo(font).pixelSize(); !fits(font) && pixels > smallestPixels;)
        font.setPixelSize(--pixels);
    return font;
}

QFont MacFont::fittedWrapped(QFont font, const QString &text, const QSize &room, int smallestPixels)
{
    const auto fits = [&text, room](const QFont &f) {
        // The 2^20-pixel height leaves the rectangle open downwards, so the wrapped text reports
        // its full height; only the width forces the wrapping.
        const QRect needed =
            QFontMetrics(f).boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, text);
        return needed.width() <= room.width() && needed.height() <= room.height();
    };
    for (int pixels = QFontInfo(font).pixelSize(); !fits(font) && pixels > smallestPixels;)
        font.setPixelSize(--pixels);
    return font;
}

QFont MacFont::fittedLine(QFont font, const QStringList &texts, const QSize &room, int smallestPixels)
{
    const auto fits = [&texts, room](const QFont &f) {
        const QFontMetrics metrics(f);
        // Height is measured as ascent plus descent, not height(), so leading is not counted
        // against the room.
        return metrics.ascent() + metrics.descent() <= room.height()
               && std::all_of(texts.begin(), texts.end(),
                              [&](const QString &text) { return metrics.horizontalAdvance(text) <= room.width(); });
    };
    for (int pixels = QFontInfo(font).pixelSize(); !fits(font) && pixels > smallestPixels;)
        font.setPixelSize(--pixels);
    return font;
}

QString MacFont::elidedWrapped(const QString &text, const QFont &font, const QSize &room)
{
    const QFontMetrics metrics(font);
    const QRect whole = metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap, text);
    if (whole.width() <= room.width() && whole.height() <= room.height())
        return text;
    // As many lines as the room holds, measured as the whole text was.
    const auto heightOf = [&metrics, &room](int lines) {
        return metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), Qt::TextWordWrap,
                                    QStringList(lines, QStringLiteral("X")).join(u'\n'))
            .height();
    };
    int lines = 1;
    while (heightOf(lines + 1) <= room.height())
        ++lines;
    QString flat = text;
    // The layout breaks lines by width only, so the text's own line breaks are lost once elision
    // is needed.
    flat.replace(u'\n', u' ');
    QTextLayout layout(flat, font);
    QTextOption option;
    // A word is broken mid-word only when it is longer than a whole line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList shown;
    layout.beginLayout();
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width set here decides where the line ends, so textStart and textLength must be read
        // after it.
        line.setLineWidth(room.width());
        if (i == lines - 1) {
            // The last line takes all the remaining text and is elided to the room's width, so "…"
            // appears only when that rest is too long.
            shown << metrics.elidedText(flat.mid(line.textStart()).trimmed(), Qt::ElideRight, room.width());
            break;
        }
        shown << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return shown.join(u'\n');
}

void MacFont::fitText(QLabel &label)
{
    const int margin = label.margin();
    // The room is the contents rectangle shrunk further by the label's margin on every side.
    const QSize room = label.contentsRect().adjusted(margin, margin, -margin, -margin).size();
    // A label naming a field shows its marked letter underlined, not the marker.
    QString shown = label.text();
    if (label.buddy())
        shown.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(u'&').replace(u'\x01', u'&');
    if (label.wordWrap())
        label.setFont(fittedWrapped(label.font(), shown, room));
    else
        // A pixel more: the descent's last row is blank in the fonts we get.
        label.setFont(fittedLine(label.font(), shown.split(u'\n'), room + QSize(0, 1)));
}

void MacFont::fitText(QPushButton &button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    // The area the style leaves for the button's content, with the button's current state and
    // text.
    QSize room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).size();
    // A little air on both sides: text touching the frame reads as cut.
    room.rwidth() -= 4;
    if (!button.icon().isNull())
        room.rwidth() -= button.iconSize().width() + 4;
    QString shown = button.text();
    shown.replace(QLatin1String("&&"), QLatin1String("\x01")).remove(u'&').replace(u'\x01', u'&');
    button.setFont(fittedLine(button.font(), {shown}, room));
}

bool MacFont::isDefaultFont(const QString &name)
{
    // The comparison ignores case: "", "SYSTEM" and "Geneva" all pick the application font.
    return name.isEmpty() || name.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("geneva"), Qt::CaseInsensitive) == 0;
}

QFont MacFont::font(const QString &name, int pointSize)
{
    QFont f = QGuiApplication::font();
    if (!isDefaultFont(name))
        f.setFamily(name);
    // A point size of zero or less becomes 1, because QFont needs a positive point size.
    f.setPointSize(std::max(1, pointSize));
    return f;
}

int MacFont::titleWidth(const QWidget &window)
{
    // An icon and three buttons of a common frame, with their margins.
    constexpr int kFrameRoom = 4 * 24 + 2 * 12;
    QFont font = QGuiApplication::font();
    font.setBold(true);
    // 4 × 24 + 2 × 12 is 120, so a title 200 pixels wide asks for 320.
    return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + kFrameRoom;
}

void MacFont::fitTitle(QWidget &window)
{
    const int wanted = titleWidth(window);
    if (auto *box = qobject_cast<QMessageBox *>(&window)) {
        // The width goes into a fixed-width spacer in a new row under the grid, spanning every
        // column, because a message box sets its own size when it is shown.
        if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
            grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0,
                          1, grid->columnCount());
        return;
    }
    // An existing larger minimum width is never lowered.
    window.setMinimumWidth(std::max(window.minimumWidth(), wanted));
}
