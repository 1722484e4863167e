/*
 * Times two text routines of the runtime on fixed inputs, decoding with fromMacRoman and splitting
 * with splitLines, each reported as input bytes handled per second.
 */
#include <benchmark/benchmark.h>

#include "runtime/linereader.h"
#include "runtime/textcodec.h"

namespace {

void BM_DecodeMacRoman(benchmark::State &state)
{
    QByteArray line;
    for (int i = 0; i < 64; ++i)
        line += "Z\x9frich Caf\x8e ";
    for (auto _ : state)
        benchmark::DoNotOptimize(Runtime::fromMacRoman(line));
    state.SetBytesProcessed(state.iterations() * line.size());
}
BENCHMARK(BM_DecodeMacRoman);

void BM_SplitLines(benchmark::State &state)
{
    QByteArray data;
    // 1000 identical lines, each ending in CR LF, with no text after the last one.
    for (int i = 0; i < 1000; ++i)
        data += "http://cam.example/picture.jpg\r\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(Runtime::splitLines(data));
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_SplitLines);

} // namespace
