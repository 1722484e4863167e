// The loopback picture server of bench/compare, in a process of its own so that the
// work of serving is never counted as the client's.
//
//   oculora_bench_server <folder> [hostile|budget|large]
//
// Writes live.jpg (a noisy 1280 x 720 JPEG of about 200 KB) and huge.png (8000 x 8000)
// into the folder, serves each on a port of 127.0.0.1, prints "live <url>" and
// "huge <url>", then "ready", and runs until its standard input closes. With "hostile",
// the pictures crafted against the decoders instead, each under its name: "jpeg16384"
// (a progressive JPEG declaring 16384 x 16384), "webp8000" (an 8000 x 8000 lossless
// WebP), "lzwgif" (a 151 KB LZW GIF) and "scans" (a JPEG of 20,000 scans). With
// "budget", "budget": a good picture that takes the decode budget alone, a grey
// progressive 9600 x 8424 JPEG of 100 scans (about 11 MB), as a large camera's may be.
// With "large", "large0" to "large11": twelve cameras' JPEGs of 20 to 40 megapixels, each
// of another size, every other one progressive.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSocketNotifier>

#include "fixtures/camerapictures.h"
#include "fixtures/hostilepictures.h"
#include "../benchpictureserver.h"

namespace {

// A grey progressive JPEG of the size, written by libjpeg with a scan script of its own:
// the DC coefficients, each AC coefficient alone at half precision, the DC refined, then
// the AC refined in ranges until there are `scans` scans (66 to 128). Its pixels are
// rings, tiled, which weigh about 11 MB at 9600 x 8424, as a photograph of that size.
QByteArray greyProgressiveJpeg(QSize size, int scans)
{
    std::vector<jpeg_scan_info> script;
    const auto scan = [&script](int first, int last, int high, int low) {
        jpeg_scan_info one {};
        one.comps_in_scan = 1;
        one.component_index[0] = 0;
        one.Ss = first;
        one.Se = last;
        one.Ah = high;
        one.Al = low;
        script.push_back(one);
    };
    scan(0, 0, 0, 1);
    for (int k = 1; k <= 63; ++k)
        scan(k, k, 0, 1);
    scan(0, 0, 1, 0);
    const int ranges = std::clamp(scans - 65, 1, 63);
    for (int range = 0; range < ranges; ++range)
        scan(1 + 63 * range / ranges, 63 * (range + 1) / ranges, 1, 0);
    return CameraPictures::writtenJpeg(
        size, 1, JCS_GRAYSCALE,
        [&script](jpeg_compress_struct &info) {
            jpeg_set_quality(&info, 80, TRUE);
            info.scan_info = script.data();
            info.num_scans = int(script.size());
        },
        [&size](unsigned y, JSAMPLE *row) {
            for (unsigned x = 0; x < unsigned(size.width()); ++x)
                row[x] = JSAMPLE((((x % 2400) * (x % 2400) + (y % 2106) * (y % 2106)) >> 10) & 0xff);
        });
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [hostile|budget]\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    struct Picture {
        const char *name;
        const char *file;
        QByteArray body;
        const char *type;
    };
    std::vector<Picture> pictures;
    if (argc > 2 && qstrcmp(argv[2], "hostile") == 0)
        pictures = {{"jpeg16384", "jpeg16384.jpg", HostilePictures::jpegDeclaring({16384, 16384}, 600000, true),
                     "Content-Type: image/jpeg\r\n"},
                    {"webp8000", "webp8000.webp", HostilePictures::losslessWebpOf({8000, 8000}, qRgb(0x33, 0x66, 0x99)),
                     "Content-Type: image/webp\r\n"},
                    // 100,000 codes in all: the clear code, 0, 258 to 4094, then the repeats.
                    {"lzwgif", "lzw.gif", HostilePictures::lzwRunsGif(100000 - 3839), "Content-Type: image/gif\r\n"},
                    {"scans", "scans.jpg", HostilePictures::jpegWithEmptyScans({1024, 1024}, 20000),
                     "Content-Type: image/jpeg\r\n"}};
    else if (argc > 2 && qstrcmp(argv[2], "large") == 0) {
        static const QSize sizes[] = {{5472, 3648}, {6000, 4000}, {6240, 4160}, {6720, 4480}, {6960, 4640},
                                      {7360, 4912}};
        static std::vector<QByteArray> names;
        static std::vector<QByteArray> files;
        for (int i = 0; i < 12; ++i) {
            names.push_back("large" + QByteArray::number(i));
            files.push_back(names.back() + ".jpg");
        }
        for (int i = 0; i < 12; ++i)
            pictures.push_back({names[size_t(i)].constData(), files[size_t(i)].constData(),
                                CameraPictures::cameraJpeg(sizes[i / 2], false, i % 2 == 1),
                                "Content-Type: image/jpeg\r\n"});
    } else if (argc > 2 && qstrcmp(argv[2], "budget") == 0)
        pictures = {{"budget", "budget.jpg", greyProgressiveJpeg({9600, 8424}, 100), "Content-Type: image/jpeg\r\n"}};
    else
        pictures = {{"live", "live.jpg", Bench::noisyJpeg(), "Content-Type: image/jpeg\r\n"},
                    {"huge", "huge.png", Bench::hugePng(), "Content-Type: image/png\r\n"}};
    std::vector<std::unique_ptr<Fixtures::ScriptedServer>> servers;
    for (const auto &picture : pictures) {
        if (picture.body.isEmpty()) {
            std::fprintf(stderr, "no %s could be made\n", picture.name);
            return 1;
        }
        const QString file = QLatin1String(picture.file);
        QFile out(folder.filePath(file));
        if (!out.open(QIODevice::WriteOnly) || out.write(picture.body) != picture.body.size())
            return 1;
        auto server = std::make_unique<Fixtures::ScriptedServer>();
        server->setDefaultReply(Fixtures::Reply::ok(picture.body, picture.type));
        server->keepRequests(false); // it answers hundreds a second for the whole run
        if (!server->listenLocal())
            return 1;
        std::printf("%s %s\n", picture.name, qPrintable(server->url(QLatin1Char('/') + file)));
        servers.push_back(std::move(server));
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(0, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
