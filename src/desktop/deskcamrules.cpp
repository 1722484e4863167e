#include "desktop/deskcamrules.h"

#include <array>

#include <QPainter>
#include <QUrl>

#include "runtime/credentials.h"
#include "runtime/httpsocket.h"
#include "shared/utilidades.h"

namespace DeskCamRules {

namespace {

constexpr std::array<const char *, 5> kModes{"auto", "tile", "cntr", "scal", "fill"};
constexpr std::array<int, 7> kPeriodsMs{15000, 30000, 60000, 120000, 300000, 900000, 1800000};

// The picture as a brush's texture tiles it. A small one is repeated into a tile of some
// size first, whose rows a fill copies in runs rather than pixel by pixel.
QImage tileOf(const QImage &picture)
{
    constexpr int kLeast = 64;
    if (picture.width() >= kLeast && picture.height() >= kLeast)
        return picture;
    const int across = (kLeast + picture.width() - 1) / picture.width();
    const int down = (kLeast + picture.height() - 1) / picture.height();
    QImage tile(picture.width() * across, picture.height() * down, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&tile);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(tile.rect(), QBrush(picture));
    return tile;
}

} // namespace

QString modeForPosition(int position)
{
    if (position < -1 || position > 3)
        return {};
    return QLatin1String(kModes[std::size_t(position + 1)]);
}

std::optional<int> positionForMode(const QString &mode)
{
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        if (mode == QLatin1String(kModes[i]))
            return int(i) - 1;
    }
    return std::nullopt;
}

std::optional<int> periodMs(int rate)
{
    if (rate < 0 || rate >= int(kPeriodsMs.size()))
        return std::nullopt;
    return kPeriodsMs[std::size_t(rate)];
}

bool isRate(int rate)
{
    return periodMs(rate).has_value() || rate == kStoppedRate;
}

QRect placement(const QString &mode, const QRect &screen, QSize picture, const QRect &current)
{
    if (mode == u"tile" || mode == u"fill" || mode == u"auto")
        return screen;
    if (mode == u"cntr") {
        const double left = screen.width() / 2.0 - picture.width() / 2.0 + screen.left();
        const double top = screen.height() / 2.0 - picture.height() / 2.0 + screen.top();
        return {int(left), int(top), picture.width(), picture.height()};
    }
    return current;
}

void paint(QPainter &painter, const QString &mode, const QImage &picture, QSize window)
{
    if (picture.isNull())
        return;
    if (mode == u"tile") {
        // One fill with the picture as its texture, from the window's corner and within
        // it: a picture of a pixel is not drawn once for every pixel of the screen.
        painter.save();
        painter.setBrushOrigin(0, 0);
        painter.fillRect(QRect(QPoint(0, 0), window), QBrush(tileOf(picture)));
        painter.restore();
        return;
    }
    painter.drawImage(QRect(QPoint(0, 0), window), picture);
}

} // namespace DeskCamRules

namespace DeskCamRules {

QString requestAddress(const QString &url)
{
    const QString address = url.trimmed();
    if (address.isEmpty())
        return {};
    const bool hasScheme = address.contains(QLatin1String("://")) || !Utilidades::schemeOf(address).isEmpty();
    const QString full = hasScheme ? address : QStringLiteral("http://") + address;
    // Read as the socket reads it, so that what the browser shows a desktop webcam shows.
    const QUrl parsed = Runtime::HTTPSocket::addressOf(full);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return {};
    return full;
}

QString keptAddress(const QString &address, const QString &credentials)
{
    return Credentials::withLogin(Utilidades::FormatURL(address), credentials);
}

} // namespace DeskCamRules
