// Rounds of make-picture / get-handle / release through Weftkit loaded by dlopen and
// its interface header alone, as any host would load it. Prints the resident memory
// after the first 10 rounds and after all of them:
//   oculora_bench_weftkitrounds <libweftkit.so> <rounds> <side>
//   -> "after10 <kB> after <kB>"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "plugin/host/headerhost.h"

namespace {

long residentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <libweftkit.so> <rounds> <side>\n", argv[0]);
        return 2;
    }
    const long rounds = std::atol(argv[2]);
    const int side = std::atoi(argv[3]);
    HeaderHost host(argv[1]);
    if (!host.started() || !host.handles()) {
        std::fprintf(stderr, "cannot start the plug-in: %s\n", host.error().c_str());
        return 1;
    }
    using NewPicture = WfPicture (*)(int32_t, int32_t, int32_t, bool);
    using GetPicHandle = int32_t (*)(WfPicture);
    auto newPicture = host.method<NewPicture>(
        nullptr, "WfNewPicture(width as integer,height as integer,depth as integer,native as Boolean) as picture");
    auto getPicHandle = host.method<GetPicHandle>("Picture", "WfGetPicHandle() as integer");
    if (!newPicture || !getPicHandle) {
        std::fprintf(stderr, "the plug-in lacks its picture methods\n");
        return 1;
    }
    long after10 = -1;
    for (long round = 1; round <= rounds; ++round) {
        const WfPicture picture = newPicture(side, side, 32, false);
        const int32_t handle = getPicHandle(picture);
        if (!picture || !handle || !host.handles()->release(handle)) {
            std::fprintf(stderr, "round %ld failed\n", round);
            return 1;
        }
        host.releasePicture(picture);
        if (round == 10)
            after10 = residentKb();
    }
    std::printf("after10 %ld after %ld\n", after10, residentKb());
    return 0;
}
