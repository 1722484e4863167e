#pragma once

#include <algorithm>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include "fixtures/scriptedserver.h"

// The loopback picture server that the download benchmarks share.
namespace Bench {

// A webcam-sized picture with enough noise to weigh about 200 KB as JPEG.
inline QByteArray noisyJpeg()
{
    QImage picture(1280, 720, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int noise = int(random.bounded(24));
            line[x] = qRgb((x / 5 + noise) & 0xff, (y / 3 + noise) & 0xff, ((x + y) / 8 + noise) & 0xff);
        }
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 80);
    return data;
}

// An 8000 x 8000 PNG of a few hundred KB: a picture that is tiny to fetch and huge
// to decode (244 MiB as 32-bit pixels).
inline QByteArray hugePng()
{
    QImage picture(8000, 8000, QImage::Format_RGB32);
    picture.fill(qRgb(70, 110, 160));
    for (int y = 0; y < picture.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        if (y % 200 == 0) {
            std::fill(line, line + picture.width(), qRgb(230, 200, 40));
            continue;
        }
        for (int x = 0; x < picture.width(); x += 200)
            line[x] = qRgb(230, 200, 40);
    }
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG", 0);
    return data;
}

// A loopback server on a thread of its own that answers every request with the picture,
// so that the client side is measured alone, as curl is.
struct PictureServer {
    PictureServer()
    {
        jpeg = noisyJpeg();
        thread.start();
        server = new Fixtures::ScriptedServer;
        server->moveToThread(&thread);
        QMetaObject::invokeMethod(
            server,
            [this] {
                server->setDefaultReply(Fixtures::Reply::ok(jpeg, "Content-Type: image/jpeg\r\n"));
                server->listenLocal();
            },
            Qt::BlockingQueuedConnection);
        url = server->url(QStringLiteral("/live.jpg"));
        file = dir.filePath(QStringLiteral("reference.jpg"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(jpeg);
    }
    ~PictureServer()
    {
        QMetaObject::invokeMethod(server, [this] { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    QByteArray jpeg;
    QThread thread;
    Fixtures::ScriptedServer *server = nullptr;
    QString url;
    QTemporaryDir dir;
    QString file;
};

inline PictureServer &pictureServer()
{
    static PictureServer server;
    return server;
}

} // namespace Bench
