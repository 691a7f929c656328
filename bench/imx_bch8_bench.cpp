// The i.MX BCH-8 page encode: the four chunk codes of a 2,112-byte page in
// the controller's layout, in data bytes per second, and the heap
// allocations per page (expected 0 once the divider is built).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "bbm/schemes/imx/ImxCodes.h"

namespace {

std::atomic<long> g_allocations{0};

} // namespace

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Pairs with the operator new above, which takes its memory from malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

void BM_ImxBch8Page2112(benchmark::State& state)
{
    std::mt19937 rng(42);
    std::vector<unsigned char> page(2112);
    for (unsigned char& b : page)
        b = static_cast<unsigned char>(rng());
    ImxLayOutPage(nullptr, nullptr, 0, page.data(), page.size()); // builds the divider
    const long before = g_allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ImxLayOutPage(nullptr, nullptr, 0, page.data(), page.size()));
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_page"] =
        benchmark::Counter(double(g_allocations.load() - before), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(int64_t(state.iterations()) * 4 * 512);
}
BENCHMARK(BM_ImxBch8Page2112);

} // namespace
