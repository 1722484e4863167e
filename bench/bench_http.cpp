#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <memory>
#include <vector>

#include "benchpictureserver.h"
#include "runtime/httpsocket.h"

using Bench::PictureServer;
using Bench::pictureServer;

namespace {

void BM_HttpSocketGetAndDecode(benchmark::State &state)
{
    PictureServer &server = pictureServer();
    Runtime::HTTPSocket socket;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&socket, &Runtime::HTTPSocket::DownloadComplete, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QObject::connect(&socket, &Runtime::HTTPSocket::Error, &loop, [&] { loop.quit(); });
    for (auto _ : state) {
        ok = false;
        // A new empty file for each picture, then deleted, as the windows do.
        QTemporaryFile placeholder(server.dir.filePath(QStringLiteral("picture-XXXXXX")));
        placeholder.open();
        const QString target = placeholder.fileName();
        socket.Get(server.url, target);
        loop.exec();
        if (!ok) {
            state.SkipWithError("download failed");
            break;
        }
        if (state.range(0)) {
            const QImage picture(target);
            benchmark::DoNotOptimize(picture.constBits());
        }
    }
    state.SetBytesProcessed(state.iterations() * server.jpeg.size());
    state.counters["jpeg_bytes"] = double(server.jpeg.size());
}
// Argument 1: with the decode, as the reference; 0: the download into the file alone.
BENCHMARK(BM_HttpSocketGetAndDecode)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The transfer alone, into memory.
void BM_HttpSocketGetPage(benchmark::State &state)
{
    PictureServer &server = pictureServer();
    Runtime::HTTPSocket socket;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&socket, &Runtime::HTTPSocket::PageReceived, &loop, [&] {
        ok = true;
        loop.quit();
    });
    QObject::connect(&socket, &Runtime::HTTPSocket::Error, &loop, [&] { loop.quit(); });
    for (auto _ : state) {
        ok = false;
        socket.Get(server.url);
        loop.exec();
        if (!ok) {
            state.SkipWithError("download failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * server.jpeg.size());
}
BENCHMARK(BM_HttpSocketGetPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// curl started once per picture, as a program would call it.
void BM_CurlGetAndDecode(benchmark::State &state)
{
    PictureServer &server = pictureServer();
    for (auto _ : state) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), {"-s", "-o", "/dev/null", server.url});
        if (!curl.waitForFinished(10000) || curl.exitCode() != 0) {
            state.SkipWithError("curl failed");
            break;
        }
        const QImage picture(server.file);
        benchmark::DoNotOptimize(picture.constBits());
    }
    state.SetBytesProcessed(state.iterations() * server.jpeg.size());
}
BENCHMARK(BM_CurlGetAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// curl fetching 20 pictures in one process, to leave out its start-up.
void BM_CurlBatchGetAndDecode(benchmark::State &state)
{
    PictureServer &server = pictureServer();
    constexpr int kBatch = 20;
    QStringList arguments {"-s"};
    for (int i = 0; i < kBatch; ++i)
        arguments << "-o" << "/dev/null" << server.url;
    QElapsedTimer clock;
    qint64 totalNs = 0;
    for (auto _ : state) {
        clock.start();
        QProcess curl;
        curl.start(QStringLiteral("curl"), arguments);
        if (!curl.waitForFinished(10000) || curl.exitCode() != 0) {
            state.SkipWithError("curl failed");
            break;
        }
        for (int i = 0; i < kBatch; ++i) {
            const QImage picture(server.file);
            benchmark::DoNotOptimize(picture.constBits());
        }
        totalNs += clock.nsecsElapsed();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["ms_per_picture"] = double(totalNs) / 1e6 / double(std::max<qint64>(state.iterations() * kBatch, 1));
}
BENCHMARK(BM_CurlBatchGetAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeOnly(benchmark::State &state)
{
    PictureServer &server = pictureServer();
    for (auto _ : state) {
        const QImage picture(server.file);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// 100 sockets fetch at once on this thread; a 1 ms timer measures the longest
// stretch in which the event loop could not run it.
void BM_HundredSocketsAtOnce(benchmark::State &state)
{
    PictureServer &server = pictureServer();
    constexpr int kSockets = 100;
    qint64 longestGapNs = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Runtime::HTTPSocket>> sockets;
        int done = 0;
        int failed = 0;
        QEventLoop loop;
        for (int i = 0; i < kSockets; ++i) {
            auto socket = std::make_unique<Runtime::HTTPSocket>();
            QObject::connect(socket.get(), &Runtime::HTTPSocket::PageReceived, &loop, [&] {
                if (++done == kSockets)
                    loop.quit();
            });
            QObject::connect(socket.get(), &Runtime::HTTPSocket::Error, &loop, [&] {
                ++failed;
                if (++done == kSockets)
                    loop.quit();
            });
            sockets.push_back(std::move(socket));
        }
        QElapsedTimer clock;
        QTimer ticker;
        ticker.setInterval(1);
        ticker.setTimerType(Qt::PreciseTimer);
        qint64 lastTick = 0;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestGapNs = std::max(longestGapNs, now - lastTick);
            lastTick = now;
        });
        clock.start();
        ticker.start();
        for (auto &socket : sockets)
            socket->Get(server.url);
        loop.exec();
        ticker.stop();
        if (failed) {
            state.SkipWithError("a download failed");
            break;
        }
    }
    state.counters["longest_gap_ms"] = double(longestGapNs) / 1e6;
    state.SetBytesProcessed(state.iterations() * kSockets * server.jpeg.size());
}
BENCHMARK(BM_HundredSocketsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
