/*
 * Keeps the page setup between runs as Base64 text of "key=value" lines, and centres a picture on
 * a print surface. decode starts from the locale's paper, upright, with 18 pt margins, and lets
 * each recognised key override that. encode writes PageSize and Orientation, PaperPt for custom
 * paper and MarginsPt, all in points, which are the keys decode reads back. Unknown keys and
 * malformed lines are skipped, and numbers pass through readNumbers before they are used.
 */
#include "app/printlayout.h"

#include <optional>

#include <QByteArray>
#include <QLocale>
#include <QMarginsF>
#include <QPageSize>
#include <QStringList>

namespace PrintLayout {

namespace {

// Letter where the locale uses the US imperial system, A4 everywhere else.
QPageSize localePaper()
{
    return QPageSize(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4);
}

// count numbers "a,b,…"; false unless all read and none is negative or absurd.
bool readNumbers(const QString &value, double *out, int count)
{
    const QStringList parts = value.split(u',');
    if (parts.size() != count)
        return false;
    for (int k = 0; k < count; ++k) {
        bool ok = false;
        out[k] = parts.at(k).trimmed().toDouble(&ok);
        // On failure, out may already hold the numbers read before the bad one.
        if (!ok || out[k] < 0 || out[k] > 100000)
            return false;
    }
    return true;
}

} // namespace

QString defaultSetting()
{
    // In an A4 locale this is the text "PageSize=A4\nOrientation=Portrait\n" before Base64.
    const QByteArray setup = "PageSize=" + localePaper().key().toLatin1() + "\nOrientation=Portrait\n";
    return QString::fromLatin1(setup.toBase64());
}

QPageLayout decode(const QString &setting)
{
    QPageSize paper = localePaper();
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    std::optional<QMarginsF> margins;
    QString sizeKey;
    double custom[2] = {0, 0};
    bool hasCustom = false;

    // Lines without '=' or starting with it (eq <= 0) are skipped, so an empty or garbled setting
    // yields the defaults.
    const QString text = QString::fromUtf8(QByteArray::fromBase64(setting.toLatin1()));
    for (const QString &line : text.split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        double four[4];
        if (key == u"PageSize")
            sizeKey = value;
        else if (key == u"Orientation")
            orientation = value.compare(u"Landscape", Qt::CaseInsensitive) == 0 ? QPageLayout::Landscape
                                                                                 : QPageLayout::Portrait;
        else if (key == u"MarginsPt" && readNumbers(value, four, 4))
            margins = QMarginsF(four[0], four[1], four[2], four[3]);
        else if (key == u"PaperPt" && readNumbers(value, custom, 2))
            hasCustom = custom[0] > 0 && custom[1] > 0;
    }
    if (!sizeKey.isEmpty()) {
        // Custom is skipped here, so custom paper is built only from PaperPt below; an unknown key
        // keeps the locale's paper.
        for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
            const auto pageId = QPageSize::PageSizeId(id);
            if (pageId != QPageSize::Custom && QPageSize::key(pageId) == sizeKey) {
                paper = QPageSize(pageId);
                break;
            }
        }
    }
    // "Custom" without two positive PaperPt sizes keeps the locale's paper.
    if (sizeKey == u"Custom" && hasCustom)
        paper = QPageSize(QSizeF(custom[0], custom[1]), QPageSize::Point, QString(), QPageSize::ExactMatch);

    // A quarter inch all round, unless the setting says otherwise.
    QPageLayout layout(paper, orientation, QMarginsF(18, 18, 18, 18), QPageLayout::Point);
    if (margins) {
        // setMargins refuses margins outside the layout's allowed range, e.g. margins wider than
        // the page; the quarter inch is then set instead.
        layout.setMode(QPageLayout::StandardMode);
        if (!layout.setMargins(*margins))
            layout.setMargins(QMarginsF(18, 18, 18, 18));
    }
    return layout;
}

QString encode(const QPageLayout &layout)
{
    const QPageSize paper = layout.pageSize();
    // Custom paper is written as "Custom" plus its size in points, since no standard key names it.
    QByteArray setup = "PageSize=" + (paper.id() == QPageSize::Custom ? QByteArray("Custom") : paper.key().toLatin1());
    setup += layout.orientation() == QPageLayout::Landscape ? "\nOrientation=Landscape\n" : "\nOrientation=Portrait\n";
    if (paper.id() == QPageSize::Custom) {
        const QSizeF points = paper.size(QPageSize::Point);
        setup += "PaperPt=" + QByteArray::number(points.width()) + ',' + QByteArray::number(points.height()) + '\n';
    }
    const QMarginsF m = layout.margins(QPageLayout::Point);
    setup += "MarginsPt=" + QByteArray::number(m.left()) + ',' + QByteArray::number(m.top()) + ','
             + QByteArray::number(m.right()) + ',' + QByteArray::number(m.bottom()) + '\n';
    return QString::fromLatin1(setup.toBase64());
}

QPoint centredOrigin(const QSizeF &surface, const QSize &picture)
{
    // Halves are taken before truncating: a 100×80 surface and a 120×60 picture give (-10, 10).
    return QPoint(int(surface.width() / 2.0 - picture.width() / 2.0),
                  int(surface.height() / 2.0 - picture.height() / 2.0));
}

} // namespace PrintLayout
