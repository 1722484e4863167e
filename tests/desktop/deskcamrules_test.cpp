#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QUrl>

#include "desktop/deskcamrules.h"

using namespace DeskCamRules;

TEST(DeskCamRules, PositionCodesAndModesMapBothWays)
{
    const struct {
        int position;
        const char *mode;
    } rows[] = {{-1, "auto"}, {0, "tile"}, {1, "cntr"}, {2, "scal"}, {3, "fill"}};
    for (const auto &row : rows) {
        EXPECT_EQ(modeForPosition(row.position), QLatin1String(row.mode));
        EXPECT_EQ(positionForMode(QLatin1String(row.mode)), row.position);
    }
    // Codes outside the table leave a window's mode as it was.
    for (int position : {-2, 4, 99})
        EXPECT_TRUE(modeForPosition(position).isEmpty()) << position;
    for (const char *mode : {"", "Tile", "scale", "auto "})
        EXPECT_FALSE(positionForMode(QLatin1String(mode)).has_value()) << mode;
}

TEST(DeskCamRules, RateRowsHavePeriodsOrStop)
{
    const int periods[] = {15000, 30000, 60000, 120000, 300000, 900000, 1800000};
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(periodMs(row), periods[row]);
        EXPECT_TRUE(isRate(row));
    }
    EXPECT_FALSE(periodMs(kStoppedRate).has_value());
    EXPECT_TRUE(isRate(kStoppedRate));
    // The separator and anything outside the menu are no rate at all.
    for (int row : {-1, kSeparatorRate, 9, 10})
        EXPECT_FALSE(isRate(row)) << row;
}

TEST(DeskCamRules, PlacementByMode)
{
    const QRect screen(1920, 0, 1280, 1024); // a second monitor to the right
    const QRect current(5, 6, 477, 311);
    const struct {
        const char *name;
        const char *mode;
        QSize picture;
        QRect expected;
    } rows[] = {
        {"auto covers the screen", "auto", {320, 240}, screen},
        {"tile covers the screen", "tile", {320, 240}, screen},
        {"fill covers the screen", "fill", {320, 240}, screen},
        {"cntr centres the picture's size", "cntr", {320, 240}, {1920 + 480, 392, 320, 240}},
        {"cntr truncates half pixels", "cntr", {321, 241}, {1920 + 479, 391, 321, 241}},
        {"cntr overhangs a small screen on both sides", "cntr", {1480, 1224}, {1920 - 100, -100, 1480, 1224}},
        {"scal keeps the bounds", "scal", {320, 240}, current},
        {"an unknown mode keeps the bounds", "zoom", {320, 240}, current},
        {"no mode keeps the bounds", "", {320, 240}, current},
    };
    for (const auto &row : rows)
        EXPECT_EQ(placement(QLatin1String(row.mode), screen, row.picture, current), row.expected) << row.name;
}

namespace {

// A 4 x 4 picture: red with a blue top-left pixel, so every tile's corner shows.
QImage marked()
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.setPixel(0, 0, qRgb(0, 0, 255));
    return picture;
}

QImage painted(const QString &mode, const QImage &picture, QSize window)
{
    QImage canvas(window, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    paint(painter, mode, picture, window);
    return canvas;
}

} // namespace

TEST(DeskCamRules, TileRepeatsAtOwnSizeFromTopLeft)
{
    const QImage canvas = painted(QStringLiteral("tile"), marked(), {10, 9});
    for (QPoint corner : {QPoint(0, 0), QPoint(4, 0), QPoint(8, 4), QPoint(4, 8)})
        EXPECT_EQ(canvas.pixel(corner), qRgb(0, 0, 255)) << corner.x() << "," << corner.y();
    // The last column and row are partial tiles: painted, not left blank.
    EXPECT_EQ(canvas.pixel(9, 8), qRgb(255, 0, 0));
}

// Each pixel of the window is the picture's pixel at its place, counted from the window's
// corner in steps of the picture's size (a transparent one over what lies beneath), and
// nothing is drawn beyond the window.
TEST(DeskCamRules, TilingFillsTheWindowExactlyAndNothingElse)
{
    const struct
    {
        const char *name;
        QSize picture;
        QSize window;
        QImage::Format format;
        int alpha;
    } rows[] = {
        {"onePixel", {1, 1}, {7, 5}, QImage::Format_RGB32, 255},
        {"oddSizes", {3, 5}, {10, 9}, QImage::Format_RGB32, 255},
        {"sidesDivideTheWindow", {5, 3}, {10, 9}, QImage::Format_RGB32, 255},
        {"thin", {1, 4}, {6, 9}, QImage::Format_RGB32, 255},
        {"largerThanTheWindow", {13, 11}, {10, 9}, QImage::Format_RGB32, 255},
        {"halfTransparent", {3, 2}, {8, 7}, QImage::Format_ARGB32, 128},
        {"oneBitAPixel", {3, 5}, {10, 9}, QImage::Format_Mono, 255},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QImage picture(row.picture, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgba(x * 19, y * 23, 40 + (x + y) * 7, row.alpha));
        }
        picture = picture.convertToFormat(row.format);
        if (row.format == QImage::Format_Mono)
            picture.setColorTable({qRgb(200, 0, 0), qRgb(0, 0, 200)});
        // One tile as one drawing gives it, on the same ground.
        QImage tile(row.picture, QImage::Format_RGB32);
        tile.fill(Qt::white);
        QPainter(&tile).drawImage(0, 0, picture);
        // Room beyond the window on its right and below it.
        QImage canvas(row.window + QSize(5, 4), QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            QPainter painter(&canvas);
            paint(painter, QStringLiteral("tile"), picture, row.window);
        }
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                const bool inside = x < row.window.width() && y < row.window.height();
                const QRgb expected =
                    inside ? tile.pixel(x % tile.width(), y % tile.height()) : qRgb(255, 255, 255);
                ASSERT_EQ(canvas.pixel(x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(DeskCamRules, OtherModesStretchOverTheWindow)
{
    for (const char *mode : {"auto", "fill", "cntr", "scal", "", "odd"}) {
        const QImage canvas = painted(QLatin1String(mode), marked(), {40, 20});
        // The blue pixel grows to a 10 x 5 block, the rest is red to the far corner.
        EXPECT_EQ(canvas.pixel(5, 2), qRgb(0, 0, 255)) << mode;
        EXPECT_EQ(canvas.pixel(13, 7), qRgb(255, 0, 0)) << mode;
        EXPECT_EQ(canvas.pixel(39, 19), qRgb(255, 0, 0)) << mode;
    }
}

TEST(DeskCamRules, NoPictureDrawsNothing)
{
    const QImage canvas = painted(QStringLiteral("fill"), QImage(), {8, 8});
    EXPECT_EQ(canvas.pixel(4, 4), qRgb(255, 255, 255));
}

TEST(DeskCamRules, OnlyWebAddressesAreRequested)
{
    const struct {
        const char *url;
        const char *request;
    } rows[] = {
        {"http://127.0.0.1:8080/cam.jpg", "http://127.0.0.1:8080/cam.jpg"},
        {"HTTPS://cam.example.org/a.jpg", "HTTPS://cam.example.org/a.jpg"},
        {"  http://cam.example.org/a.jpg ", "http://cam.example.org/a.jpg"},
        {"cam.example.org/a.jpg", "http://cam.example.org/a.jpg"},
        {"cam.example.org:8080/a.jpg", "http://cam.example.org:8080/a.jpg"},
        {"localhost:8080/a.jpg", "http://localhost:8080/a.jpg"},
        // Read as the browser's request reads it: a blank, a lone "%", escapes beside one.
        {"http://cam.example.org/a b/100%.jpg", "http://cam.example.org/a b/100%.jpg"},
        {"cam.example.org/%D0%BA/100%.jpg", "http://cam.example.org/%D0%BA/100%.jpg"},
        {"", ""},
        {"   ", ""},
        {"ftp://cam.example.org/a.jpg", ""},
        {"file:///etc/passwd", ""},
        {"file:/etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"http://", ""},
    };
    for (const auto &row : rows)
        EXPECT_EQ(requestAddress(QLatin1String(row.url)), QLatin1String(row.request)) << row.url;
}

// The settings file keeps the address alone: a webcam's login goes into it, each part
// encoded, so the socket answers the webcam's host with the login as it was typed.
TEST(DeskCamRules, TheKeptAddressCarriesTheWebcamsLogin)
{
    const struct {
        const char *address;
        const char *credentials;
        const char *kept;
    } rows[] = {
        {"http://h/c.jpg", "alice:s3cret", "http://alice:s3cret@h/c.jpg"},
        {"h:8080/c.jpg", "alice:s3cret", "http://alice:s3cret@h:8080/c.jpg"},
        {"HTTPS://h/c.jpg", "alice:", "https://alice:@h/c.jpg"},
        {"http://old:pw@h/c.jpg", "alice:s3cret", "http://alice:s3cret@h/c.jpg"},
        {"http://old:pw@h/c.jpg", "", "http://old:pw@h/c.jpg"},
        {"http://h/c.jpg", "", "http://h/c.jpg"},
        {"http://h/c.jpg", "al ice:p@ss:w%rd/", "http://al%20ice:p%40ss%3Aw%25rd%2F@h/c.jpg"},
        {"http://h/c.jpg", "\xd0\xb8\xd0\xb2:\xe6\x97\xa5", "http://%D0%B8%D0%B2:%E6%97%A5@h/c.jpg"},
    };
    for (const auto &row : rows) {
        const QString kept = keptAddress(QLatin1String(row.address), QString::fromUtf8(row.credentials));
        EXPECT_EQ(kept, QLatin1String(row.kept)) << row.address << " " << row.credentials;
        // What the socket answers the host with.
        const QUrl url(kept);
        if (*row.credentials) {
            EXPECT_EQ(url.userName() + u':' + url.password(), QString::fromUtf8(row.credentials)) << row.credentials;
        }
        EXPECT_FALSE(requestAddress(kept).isEmpty()) << row.address;
    }
}
