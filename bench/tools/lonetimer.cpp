// The control of an event-loop gap watched for a stretch of seconds: a 1 ms timer alone
// in a Qt GUI program of its own, on the same display, for the same seconds and at the
// same time as the program measured, so that both see the same machine.
//
//   oculora_bench_lonetimer <seconds>     prints "longest_gap_ms <g>"
#include <cstdio>

#include <QApplication>
#include <QTimer>

#include "../benchmeters.h"

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <seconds>\n", argv[0]);
        return 2;
    }
    const int seconds = QString::fromLocal8Bit(argv[1]).toInt();
    Bench::GapMeter gaps;
    gaps.start();
    QTimer::singleShot(seconds * 1000, [&] {
        gaps.stop();
        std::printf("longest_gap_ms %.2f\n", gaps.longestMs());
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return application.exec();
}
