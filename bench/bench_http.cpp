#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

#include <curl/curl.h>

#include "benchmeters.h"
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

size_t writeToFile(char *data, size_t size, size_t count, void *file)
{
    return size_t(static_cast<QFile *>(file)->write(data, qint64(size * count)));
}

// The reference: libcurl in this process doing the same work as the socket above, into
// a new file that is then decoded and deleted.
void BM_LibcurlGetAndDecode(benchmark::State &state)
{
    PictureServer &server = pictureServer();
    CURL *curl = curl_easy_init();
    const QByteArray url = server.url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeToFile);
    for (auto _ : state) {
        QTemporaryFile file(server.dir.filePath(QStringLiteral("picture-XXXXXX")));
        file.open();
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file);
        if (curl_easy_perform(curl) != CURLE_OK) {
            state.SkipWithError("libcurl failed");
            break;
        }
        file.close();
        const QImage picture(file.fileName());
        benchmark::DoNotOptimize(picture.constBits());
    }
    curl_easy_cleanup(curl);
    state.SetBytesProcessed(state.iterations() * server.jpeg.size());
}
BENCHMARK(BM_LibcurlGetAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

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
// stretch in which the event loop could not run it. After each round, off the clock,
// the same timer alone for as long as the round took is its control
// ("control_gap_ms"): the same stretches, at the same moments of the machine's load.
void BM_HundredSocketsAtOnce(benchmark::State &state)
{
    PictureServer &server = pictureServer();
    constexpr int kSockets = 100;
    Bench::GapMeter gaps;
    Bench::GapMeter control;
    for (auto _ : state) {
        QElapsedTimer round;
        round.start();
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
        gaps.start();
        for (auto &socket : sockets)
            socket->Get(server.url);
        loop.exec();
        gaps.stop();
        if (failed) {
            state.SkipWithError("a download failed");
            break;
        }
        state.PauseTiming();
        QEventLoop alone;
        QTimer::singleShot(int(std::max<qint64>(1, round.elapsed())), &alone, &QEventLoop::quit);
        control.start();
        alone.exec();
        control.stop();
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = gaps.longestMs();
    state.counters["control_gap_ms"] = control.longestMs();
    state.SetBytesProcessed(state.iterations() * kSockets * server.jpeg.size());
}
BENCHMARK(BM_HundredSocketsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

// The control of the gap above: the 1 ms timer alone, for about as long as the 100
// downloads take, shows what the machine itself adds.
void BM_LoneTimerGap(benchmark::State &state)
{
    Bench::GapMeter gaps;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(int(state.range(0)), &loop, &QEventLoop::quit);
        gaps.start();
        loop.exec();
        gaps.stop();
    }
    state.counters["longest_gap_ms"] = gaps.longestMs();
}
BENCHMARK(BM_LoneTimerGap)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
