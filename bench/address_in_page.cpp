// The probe's address rule over the largest body it accepts (1 MiB): matching must stay
// bounded whatever the page holds, a run of digits and dots being the hardest text for it.
#include <benchmark/benchmark.h>

#include "app/ip_probe.h"

namespace {

constexpr std::size_t kLargestBody = 1024 * 1024;

Text repeated(const Text& piece) {
    Text text;
    while (text.size() + piece.size() <= kLargestBody) {
        text += piece;
    }
    return text;
}

void run(benchmark::State& state, const Text& body) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(address_in_page(body));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

// One run of numbers and dots with no address standing alone anywhere in it.
void BM_DigitsAndDots(benchmark::State& state) {
    run(state, repeated("1234.5.6.7."));
}

// Chinese text without any digit, the address at the very end.
void BM_ChineseTextThenTheAddress(benchmark::State& state) {
    run(state, repeated("您的地址是：") + "203.0.113.7");
}

}  // namespace

BENCHMARK(BM_DigitsAndDots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChineseTextThenTheAddress)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
