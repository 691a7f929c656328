// Throughput of the spare-area code encoders, in data bytes per second.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "bbm/codes/BBMgr_ECC.h"
#include "bbm/codes/BRCM_bch.h"
#include "bbm/codes/BchParityLfsr.h"
#include "bbm/codes/Monahans_BCH.h"

namespace {

// The generator is seeded with a constant, so each run encodes the same bytes and results of two
// runs can be compared. Each byte keeps the low eight bits of one draw, so a shorter buffer is a
// prefix of a longer one.
std::vector<unsigned char> RandomBytes(size_t count)
{
    std::mt19937 rng(42);
    std::vector<unsigned char> bytes(count);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(rng());
    return bytes;
}

void BM_EccGen3(benchmark::State& state)
{
    const std::vector<unsigned char> data = RandomBytes(512);
    for (auto _ : state) {
        // EccGen3 is passed no output buffer; its code is picked up from ecc_gen, which is why
        // that object is the one kept alive for the optimizer.
        EccGen3(data.data(), false);
        benchmark::DoNotOptimize(ecc_gen);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 512);
}
BENCHMARK(BM_EccGen3);

void BM_EccGen_IMI6B(benchmark::State& state)
{
    const std::vector<unsigned char> bytes = RandomBytes(512);
    std::vector<unsigned short> words(256);
    // Byte pairs are joined low byte first: bytes 0x34, 0x12 become the word 0x1234. This is done
    // before the loop so that the conversion is not timed.
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<unsigned short>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    unsigned char out[16];
    for (auto _ : state) {
        EccGen_IMI6B(words.data(), out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 512);
}
BENCHMARK(BM_EccGen_IMI6B);

void BM_CalBootRomEcc(benchmark::State& state)
{
    const std::vector<unsigned char> data = RandomBytes(BCH::kDataBytes);
    unsigned char parity[BCH::kParityBytes];
    CalBootRomEcc(data.data(), parity); // builds the tables outside the timing
    for (auto _ : state) {
        CalBootRomEcc(data.data(), parity);
        benchmark::DoNotOptimize(parity);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * BCH::kDataBytes);
}
BENCHMARK(BM_CalBootRomEcc);

// The bit-serial division of class BCH, for comparison with CalBootRomEcc.
void BM_BCH_encode_BitSerial(benchmark::State& state)
{
    // The library may call this function several times while it settles the iteration count; a
    // static object is constructed once, and outside the timed loop.
    static const BCH bch;
    const std::vector<unsigned char> data = RandomBytes(BCH::kDataBytes);
    std::vector<int> codeword(BCH::kCodewordBits, 0);
    // Bit k of byte j goes to index kCodewordBits - 1 - 8j - k, so bit 0 of the first byte takes
    // the highest index and bit 7 of the same byte lies seven below it. Positions below the data
    // keep the zeros they were created with.
    for (int j = 0; j < BCH::kDataBytes; ++j) {
        for (int k = 0; k < 8; ++k)
            codeword[size_t(BCH::kCodewordBits - 1 - 8 * j - k)] = (data[size_t(j)] >> k) & 1;
    }
    std::vector<int> parity(BCH::kParityBits);
    for (auto _ : state) {
        bch.encode(codeword.data(), parity.data());
        benchmark::DoNotOptimize(parity.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * BCH::kDataBytes);
}
BENCHMARK(BM_BCH_encode_BitSerial);

// The encoder as BRCM_bch runs it (clear, the data bytes, the zero bits up to
// k, the packed parity), on a divider taking `step` message bytes a table
// step: 1 is the divider's former one-byte step, for comparison in one run.
void EncodeWithStep(benchmark::State& state, int m, int n, int k, int t, int d, int q, int step)
{
    // The divider and its table are built before the loop, so the figures cover the division
    // alone.
    BchParityLfsr lfsr(BchGeneratorTable(m, t), m * t, step);
    const std::vector<unsigned char> data = RandomBytes(size_t(d));
    std::vector<unsigned char> parity(static_cast<size_t>(q));
    for (auto _ : state) {
        // The divider carries its remainder from one call to the next; without the reset each
        // iteration would continue the division of the one before.
        lfsr.Reset();
        lfsr.FeedMsbFirst(data.data(), size_t(d));
        // With the arguments registered below, k equals 8 * d, so zero bits are fed here: for t =
        // 24 over 4224 bits, k = 3888 and d = 486.
        lfsr.FeedZeroBits((unsigned long)(k - 8 * d));
        lfsr.PackMsbFirst(parity.data(), size_t(q));
        benchmark::DoNotOptimize(parity.data());
        benchmark::ClobberMemory();
    }
    (void)n;
    state.SetBytesProcessed(int64_t(state.iterations()) * d);
}

void BM_Divider_GF14_528_OneByteStep(benchmark::State& state)
{
    const int t = int(state.range(0));
    // For t = 4, k = 4224 - 56 = 4168 bits, d = 521 bytes and q = 7 bytes, which is exactly the 56
    // parity bits.
    const int k = 4224 - 14 * t, d = k / 8, q = 528 - d;
    EncodeWithStep(state, 14, 4224, k, t, d, q, 1);
}
BENCHMARK(BM_Divider_GF14_528_OneByteStep)->Arg(4)->Arg(8)->Arg(24);

void BM_Divider_GF13_1024_OneByteStep(benchmark::State& state)
{
    const int t = int(state.range(0));
    // The parity length is rounded up to whole bytes: t = 4 gives 52 bits and 7 bytes, t = 24
    // gives 312 bits and exactly 39.
    EncodeWithStep(state, 13, 8192 + 13 * t, 8192, t, 1024, (13 * t + 7) / 8, 1);
}
BENCHMARK(BM_Divider_GF13_1024_OneByteStep)->Arg(4)->Arg(8)->Arg(24);

// The 528-byte codeword over GF(2^14): 521, 514 and 486 data bytes at
// t = 4, 8 and 24.
void BM_BRCM_bch_GF14_528(benchmark::State& state)
{
    const int t = int(state.range(0));
    const int k = 4224 - 14 * t, d = k / 8, q = 528 - d;
    const std::vector<unsigned char> data = RandomBytes(size_t(d));
    std::vector<unsigned char> parity(static_cast<size_t>(q));
    // One untimed call comes first, so that work done just on a first call with these parameters
    // does not enter the timing.
    BRCM_bch(data.data(), parity.data(), 14, 4224, k, t, d, q);
    for (auto _ : state) {
        BRCM_bch(data.data(), parity.data(), 14, 4224, k, t, d, q);
        benchmark::DoNotOptimize(parity.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * d);
}
BENCHMARK(BM_BRCM_bch_GF14_528)->Arg(4)->Arg(8)->Arg(24);

// A 1,024-byte message over GF(2^13) at t = 4, 8 and 24.
void BM_BRCM_bch_GF13_1024(benchmark::State& state)
{
    const int t = int(state.range(0));
    const int k = 8192, d = 1024, q = (13 * t + 7) / 8;
    const std::vector<unsigned char> data = RandomBytes(size_t(d));
    std::vector<unsigned char> parity(static_cast<size_t>(q));
    BRCM_bch(data.data(), parity.data(), 13, k + 13 * t, k, t, d, q);
    for (auto _ : state) {
        BRCM_bch(data.data(), parity.data(), 13, k + 13 * t, k, t, d, q);
        benchmark::DoNotOptimize(parity.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * d);
}
BENCHMARK(BM_BRCM_bch_GF13_1024)->Arg(4)->Arg(8)->Arg(24);

} // namespace
