// Run by the clipboard test on the xcb platform against an X server of its own: another
// program (xclip) pastes a camera-sized copy while a timer of the GUI thread ticks. Its
// own checks decide its exit code.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include "app/app.h"

namespace {

// A camera's 8000 x 6000: smooth light, so that its PNG is quick to hand over and slow
// to make, as every PNG of that many pixels is.
QImage cameraPicture()
{
    QImage picture(8000, 6000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            row[x] = qRgb(x / 32, y / 24, (x + y) / 56);
    }
    return picture;
}

// What xclip gives of the clipboard in that format, run while the event loop goes on.
QByteArray xclip(const QString &target, int timeoutMs)
{
    QProcess paste;
    paste.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                          QStringLiteral("-t"), target, QStringLiteral("-o")});
    QElapsedTimer waited;
    waited.start();
    while (paste.state() != QProcess::NotRunning && waited.elapsed() < timeoutMs)
        QTest::qWait(5);
    if (paste.state() != QProcess::NotRunning) {
        paste.kill();
        paste.waitForFinished();
    }
    return paste.exitCode() == 0 ? paste.readAllStandardOutput() : QByteArray();
}

TEST(ClipboardPaste, AnotherProgramsPasteOfALargeCopyLeavesTheWindowsRefreshing)
{
    const QImage picture = cameraPicture();
    // What making its PNG costs a thread here, now: what each paste cost the GUI thread
    // when Qt made it there.
    QElapsedTimer clock;
    clock.start();
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&out, "png").write(picture));
    }
    const qint64 encodeMs = clock.elapsed();

    App::CopyWebCam(picture);
    // Offered to other programs once it can be given.
    clock.restart();
    while (!xclip(QStringLiteral("TARGETS"), 10000).contains("image/png") && clock.elapsed() < 120000)
        QTest::qWait(50);

    // A window's refresh timer, ticking all the while.
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setInterval(10);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    sinceTick.start();
    ticks.start();
    const QByteArray png = xclip(QStringLiteral("image/png"), 120000);
    ticks.stop();

    QBuffer pasted;
    pasted.setData(png);
    QImageReader reader(&pasted, "png");
    EXPECT_EQ(reader.size(), picture.size());
    EXPECT_LT(longestGap, encodeMs / 2) << "the PNG took " << encodeMs << " ms to make";
}

} // namespace
