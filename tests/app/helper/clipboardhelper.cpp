// Run by the clipboard test on the xcb platform against an X server of its own: another
// program (xclip) pastes a camera-sized copy, and the GUI thread's work meanwhile is
// measured. Its own checks decide its exit code.
#include <gtest/gtest.h>

#include <ctime>

#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTest>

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

// Milliseconds of work the calling thread has done, however long it waited meanwhile.
qint64 threadWorkMs()
{
    timespec used {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
}

TEST(ClipboardPaste, AnotherProgramsPasteOfALargeCopyLeavesTheWindowsRefreshing)
{
    const QImage picture = cameraPicture();
    // What making its PNG costs the GUI thread, on its clock of work done, which a busy
    // machine does not stretch: what each paste cost it when Qt made it there.
    const qint64 before = threadWorkMs();
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&out, "png").write(picture));
    }
    const qint64 encodeMs = threadWorkMs() - before;

    App::CopyWebCam(picture);
    // Offered to other programs once it can be given.
    QElapsedTimer clock;
    clock.start();
    while (!xclip(QStringLiteral("TARGETS"), 10000).contains("image/png") && clock.elapsed() < 120000)
        QTest::qWait(50);

    // The paste leaves the GUI thread free for the windows' refreshes: it hands over what
    // was made, and makes nothing.
    const qint64 pasteStarts = threadWorkMs();
    const QByteArray png = xclip(QStringLiteral("image/png"), 120000);
    const qint64 pasteMs = threadWorkMs() - pasteStarts;

    QBuffer pasted;
    pasted.setData(png);
    QImageReader reader(&pasted, "png");
    EXPECT_EQ(reader.size(), picture.size());
    EXPECT_LT(pasteMs, encodeMs / 2) << "the PNG took " << encodeMs << " ms to make, the paste " << pasteMs;
}

} // namespace
