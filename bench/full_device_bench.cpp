// Full-device benchmark: program and verify of a whole 2048-block image on
// four sockets (three factory bad blocks each, "Skip Bad Blocks"), once on
// each data path: CPU-driven (standard FPGA), FPGA state machine (0xF116)
// and the Velocast stream (0xF117). Each path runs in a process of its own
// and reports:
//   wall time of program + verify, device pages per second (pages programmed
//   plus pages verified, per socket), the share of CPU time spent in the
//   simulated hardware (serving the product's bus accesses: devices, FPGA,
//   state machine, stream engine) versus everything else (the product code
//   and the host's API), sampled every millisecond of process CPU time,
//   and the peak resident memory of the whole job.
//
// Usage: full_device_bench [--every-page-different] [cpu|sm|vc ...]
//        (default: all three paths)
//
// The image is generated on demand by the simulated host (spare areas all
// ones), so that the host never holds it; windows of 64 blocks page it to the
// CPU and state-machine paths, one stream window carries it to the Velocast
// path. By default it has 509 distinct page contents, which the devices
// share; with --every-page-different every page differs, and the devices
// hold one copy of the whole image (285 MB, shared between the sockets).
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/MTI_MT29RZ2B2DZZHHT_FBGA162.h"
#include "frame/lm_alg.h"
#include "include/LmConfiguration.h"
#include "platform/SimProgrammer.h"
#include "platform/bus/Bus.h"
#include "platform/bus/ViolationLog.h"
#include "platform/host/HostDriver.h"
#include "platform/kernel/SimKernel.h"

namespace {

constexpr uint32_t kBlocks = 2048;
constexpr uint32_t kPages = 64;
constexpr uint32_t kPageBytes = 2176;
constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kBlockBytes = kPages * kPageBytes;
constexpr uint32_t kOtpSectors = 30;
constexpr uint32_t kChunkBlocks = 64;
constexpr uint64_t kFewDistinctPages = 509;
// Distinct page contents of the image (--every-page-different: all of them).
uint64_t g_distinct_pages = kFewDistinctPages;

struct Path {
    const char* key;
    const char* name;
    uint16_t fpga_version;
    uint8_t fpga_revision;
};
const Path kPaths[] = {
    {"cpu", "CPU-driven", 0x0100, 0},
    {"sm", "state machine (0xF116)", 0xF116, 0},
    {"vc", "Velocast stream (0xF117)", 0xF117, 2},
};

// The figures a child process sends back.
struct Figures {
    int ok;
    double seconds;
    double pages;
    long hardware_samples;
    long other_samples;
    long peak_kb;
    char note[160];
};

volatile std::sig_atomic_t g_sampling = 0;
volatile long g_hardware_samples = 0;
volatile long g_other_samples = 0;

void OnProfileTick(int)
{
    if (!g_sampling)
        return;
    if (sim::g_bus_accesses_running)
        g_hardware_samples = g_hardware_samples + 1;
    else
        g_other_samples = g_other_samples + 1;
}

void ImageBytes(uint64_t offset, uint8_t* out, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const uint64_t at = offset + i;
        const uint64_t page = at / kPageBytes;
        const uint32_t column = static_cast<uint32_t>(at % kPageBytes);
        const uint64_t pattern = page % g_distinct_pages;
        if (column >= kMainBytes)
            out[i] = 0xFF;
        else if (column < 4) // the page's own number, most significant byte first
            out[i] = static_cast<uint8_t>(pattern >> (8 * (3 - column)));
        else
            out[i] = static_cast<uint8_t>(pattern * 37 + column * 13 + (column >> 7));
    }
}

bool Check(const sim::OpResult& r, Figures& f)
{
    if (!r.raised && r.value == 0)
        return true;
    std::snprintf(f.note, sizeof f.note, "%s failed: %s", r.op.c_str(),
                  r.raised ? r.exception.describe().c_str() : std::to_string(r.value).c_str());
    return false;
}

Figures RunPath(const Path& path)
{
    Figures f{};
    sim::Kernel::instance().adopt_current_thread("host");
    sim::ProgrammerConfig config;
    config.fpga_version = path.fpga_version;
    config.fpga_revision = path.fpga_revision;
    config.nand_geometry = sim::NandGeometry::Standard(kBlocks);
    sim::SimProgrammer programmer(config);
    sim::SimHost& host = programmer.host;
    for (int s = 0; s < 4; ++s)
        for (uint32_t b : {100u + 7 * s, 900u + 13 * s, 1700u + 3 * s})
            programmer.nand.device(s).AddFactoryBadBlock(b);
    host.SetSectorCount(kBlocks + kOtpSectors);
    host.SetFeature("Bad block handling type", 1);
    host.SetImageReader(ImageBytes, uint64_t{kBlocks} * kBlockBytes);

    sim::HostDriver driver(host, 60000);
    driver.Load(&lm_configuration, sizeof lm_configuration, lm_alg_main);
    if (!driver.Connect()) {
        std::snprintf(f.note, sizeof f.note, "the module did not answer signal 3");
        return f;
    }
    if (!Check(driver.Initialize(), f) || !Check(driver.PowerUp(), f))
        return f;
    const uint32_t logical = kBlocks - device::alg_params.blk_bad_max;

    struct itimerval tick{};
    tick.it_interval.tv_usec = 1000;
    tick.it_value.tv_usec = 1000;
    std::signal(SIGPROF, OnProfileTick);
    setitimer(ITIMER_PROF, &tick, nullptr);
    const auto start = std::chrono::steady_clock::now();
    g_sampling = 1;
    bool ok = true;
    if (path.fpga_version == 0xF117) {
        ImagePageInfo w = host.MakeWindow(0, kBlocks * kBlockBytes, 0, kBlocks, IMG_KIND_VELOCAST);
        ok = Check(driver.Program(w), f) && Check(driver.Verify(w), f);
    } else {
        for (int pass = 0; pass < 2 && ok; ++pass)
            for (uint32_t first = 0; first < logical && ok; first += kChunkBlocks) {
                const uint32_t n = std::min(kChunkBlocks, logical - first);
                ImagePageInfo w = host.MakeWindow(uint64_t{first} * kBlockBytes, n * kBlockBytes, first, n);
                ok = Check(pass == 0 ? driver.Program(w) : driver.Verify(w), f);
                host.ClearWindows();
            }
    }
    g_sampling = 0;
    const auto stop = std::chrono::steady_clock::now();
    tick = {};
    setitimer(ITIMER_PROF, &tick, nullptr);
    host.ClearWindows();
    if (!ok)
        return f;

    f.seconds = std::chrono::duration<double>(stop - start).count();
    f.pages = 2.0 * logical * kPages;
    f.hardware_samples = g_hardware_samples;
    f.other_samples = g_other_samples;

    // Spot checks: the image on every socket where Skip puts it.
    std::vector<uint8_t> expected(kPageBytes);
    for (int s = 0; s < 4 && ok; ++s) {
        sim::NandDevice& d = programmer.nand.device(s);
        for (uint32_t logical_block : {0u, 500u, 1000u, 2000u}) {
            uint32_t phys = 0, seen = 0;
            for (;; ++phys)
                if (!d.IsFactoryBad(phys) && seen++ == logical_block)
                    break;
            for (uint32_t page : {0u, 31u, 63u}) {
                ImageBytes((uint64_t{logical_block} * kPages + page) * kPageBytes, expected.data(), kPageBytes);
                if (d.ArrayPage(phys, page) != expected) {
                    std::snprintf(f.note, sizeof f.note, "socket index %d logical block %u page %u differs", s,
                                  logical_block, page);
                    ok = false;
                }
            }
        }
    }
    if (!Check(driver.PowerDown(), f))
        ok = false;
    driver.Disconnect();
    if (!sim::violations().empty()) {
        std::snprintf(f.note, sizeof f.note, "protocol violations: %s", sim::violations().entries()[0].c_str());
        ok = false;
    }
    struct rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    f.peak_kb = usage.ru_maxrss;
    f.ok = ok;
    sim::Kernel::instance().shutdown();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<const Path*> chosen;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--every-page-different") == 0)
            g_distinct_pages = uint64_t{kBlocks} * kPages;
        for (const Path& p : kPaths)
            if (std::strcmp(argv[i], p.key) == 0)
                chosen.push_back(&p);
    }
    if (chosen.empty())
        for (const Path& p : kPaths)
            chosen.push_back(&p);

    std::printf("Full-device program + verify: %u blocks x %u pages x %u bytes, 4 sockets, 3 bad blocks each, "
                "%llu distinct pages\n",
                kBlocks, kPages, kPageBytes, static_cast<unsigned long long>(g_distinct_pages));
    std::printf("%-26s %10s %12s %10s %10s %10s\n", "path", "wall s", "pages/s", "product", "hardware", "peak MB");
    int failures = 0;
    for (const Path* p : chosen) {
        int fds[2];
        if (pipe(fds) != 0)
            return 2;
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            Figures f = RunPath(*p);
            const ssize_t written = write(fds[1], &f, sizeof f);
            _exit(written == static_cast<ssize_t>(sizeof f) ? 0 : 1);
        }
        close(fds[1]);
        Figures f{};
        const ssize_t got = read(fds[0], &f, sizeof f);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (got != static_cast<ssize_t>(sizeof f) || !f.ok) {
            std::printf("%-26s FAILED %s\n", p->name, got == static_cast<ssize_t>(sizeof f) ? f.note : "(no figures)");
            ++failures;
            continue;
        }
        const double samples = double(f.hardware_samples + f.other_samples);
        std::printf("%-26s %10.2f %12.0f %9.1f%% %9.1f%% %10.1f\n", p->name, f.seconds, f.pages / f.seconds,
                    samples ? 100.0 * f.other_samples / samples : 0.0,
                    samples ? 100.0 * f.hardware_samples / samples : 0.0, f.peak_kb / 1024.0);
    }
    return failures ? 1 : 0;
}
