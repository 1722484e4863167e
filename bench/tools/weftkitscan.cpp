// Scans through Weftkit loaded by dlopen and its interface header alone, as any host
// would load it: one scan (a session of its own, SANE started afresh in it) for each
// "scan" line read, answered with the scan's wall time:
//   oculora_bench_weftkitscan <libweftkit.so>   stdin "scan" -> "ms <milliseconds> <width>x<height>"
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "plugin/host/headerhost.h"

namespace {

int32_t firstDevice(void *, const char *const *, int32_t count)
{
    return count > 0 ? 0 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <libweftkit.so>\n", argv[0]);
        return 2;
    }
    HeaderHost host(argv[1], {{"REALChooseScanDevice", reinterpret_cast<WfFunction>(&firstDevice)}});
    if (!host.started() || !host.handles()) {
        std::fprintf(stderr, "cannot start the plug-in: %s\n", host.error().c_str());
        return 1;
    }
    const auto init = host.method<void (*)(const unsigned char *, const unsigned char *)>(
        nullptr, "WfInitalizeTWAIN(manufacturer as PString, productName as PString)");
    const auto scan =
        host.method<int32_t (*)(int32_t *)>(nullptr, "WfScanTWAIN(ByRef resolution as integer) as integer");
    const auto info = host.method<void (*)(intptr_t, int32_t *, int32_t *, int32_t *)>(
        nullptr,
        "WfGetPicHandleInfo(thePic as ptr,ByRef width as integer,ByRef height as integer,ByRef res as integer)");
    if (!init || !scan || !info) {
        std::fprintf(stderr, "the plug-in lacks its scanner methods\n");
        return 1;
    }
    static const unsigned char kName[] = "\x05" "bench";
    init(kName, kName);
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line != "scan")
            continue;
        const auto start = std::chrono::steady_clock::now();
        int32_t resolution = 0;
        const int32_t picture = scan(&resolution);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        int32_t width = 0, height = 0, res = 0;
        if (picture)
            info(picture, &width, &height, &res);
        if (!picture || !host.handles()->release(picture)) {
            std::fprintf(stderr, "a scan brought nothing\n");
            return 1;
        }
        std::cout << "ms " << ms << ' ' << width << 'x' << height << std::endl;
    }
    return 0;
}
