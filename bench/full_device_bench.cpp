// Full-device benchmark, on each data path: CPU-driven (standard FPGA),
// FPGA state machine (0xF116) and the Velocast stream (0xF117).
//
// 1. Program and verify of a whole 2048-block image on four sockets (three
//    factory bad blocks each, "Skip Bad Blocks"): wall time of program +
//    verify, device pages per second (pages programmed plus pages verified,
//    per socket), the share of CPU time spent in the simulated hardware
//    (serving the product's bus accesses: devices, FPGA, state machine,
//    stream engine) versus everything else (the product code and the host's
//    API), sampled every millisecond of process CPU time, and the peak
//    resident memory of the whole job.
// 2. The job command's own job of the README (erase, blank check, program,
//    verify, read and protect of the demonstration image, every page
//    different, five random factory bad blocks a socket, seed 7, host windows
//    of 64 sectors) on the same FPGA: the wall time of each of the six
//    operations, of the whole job (with initialize, power-up, identify and
//    power-down), the hardware share and the peak memory.
// Each run is a process of its own.
//
// Usage: full_device_bench [--every-page-different] [--no-job | --job-only] [cpu|sm|vc ...]
//        (default: all three paths, both parts)
//
// The program + verify image is generated on demand by the simulated host
// (spare areas all ones), so that the host never holds it; windows of 64
// blocks page it to the CPU and state-machine paths, one stream window
// carries it to the Velocast path. By default it has 509 distinct page
// contents, which the devices share; with --every-page-different every page
// differs, and the devices hold one copy of the whole image (285 MB, shared
// between the sockets).
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "frame/MTI_MT29RZ2B2DZZHHT_FBGA162.h"
#include "frame/lm_alg.h"
#include "include/LmConfiguration.h"
#include "platform/SimProgrammer.h"
#include "platform/bus/Bus.h"
#include "platform/bus/ViolationLog.h"
#include "platform/host/HostDriver.h"
#include "platform/job/Faults.h"
#include "platform/job/Image.h"
#include "platform/job/Job.h"
#include "platform/job/NandModule.h"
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

// The code the tick interrupted: the bus's entry code counts as hardware
// (it sets no mark).
const void* InterruptedCode(void* context)
{
#if defined(__x86_64__) && defined(__linux__)
    return reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__) && defined(__linux__)
    return reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#else
    (void)context;
    return nullptr;
#endif
}

void OnProfileTick(int, siginfo_t*, void* context)
{
    if (!g_sampling)
        return;
    if (sim::g_bus_accesses_running || sim::InBusCode(InterruptedCode(context)))
        g_hardware_samples = g_hardware_samples + 1;
    else
        g_other_samples = g_other_samples + 1;
}

// Page `page` of the image: its pattern number, most significant byte
// first, then bytes drawn from the pattern; the spare area all ones.
void ImagePage(uint64_t page, uint8_t* out)
{
    const uint64_t pattern = page % g_distinct_pages;
    for (uint32_t column = 0; column < 4; ++column)
        out[column] = static_cast<uint8_t>(pattern >> (8 * (3 - column)));
    for (uint32_t column = 4; column < kMainBytes; ++column)
        out[column] = static_cast<uint8_t>(pattern * 37 + column * 13 + (column >> 7));
    std::memset(out + kMainBytes, 0xFF, kPageBytes - kMainBytes);
}

// The host's image reader: whole pages at a time, the few distinct ones made
// once (else the last one kept), so that the host's part of the job stays
// small beside the module's and the hardware's.
void ImageBytes(uint64_t offset, uint8_t* out, size_t n)
{
    static std::vector<uint8_t> patterns;      // the distinct pages, when few
    static std::vector<bool> made;
    static uint8_t page_bytes[kPageBytes];
    static uint64_t page_held = ~uint64_t{0};
    const bool few = g_distinct_pages <= kFewDistinctPages;
    if (few && patterns.empty()) {
        patterns.resize(g_distinct_pages * kPageBytes);
        made.assign(g_distinct_pages, false);
    }
    while (n) {
        const uint64_t page = offset / kPageBytes;
        const uint32_t column = static_cast<uint32_t>(offset % kPageBytes);
        const size_t take = std::min<size_t>(n, kPageBytes - column);
        const uint8_t* bytes = page_bytes;
        if (few) {
            const uint64_t pattern = page % g_distinct_pages;
            bytes = patterns.data() + pattern * kPageBytes;
            if (!made[pattern]) {
                ImagePage(page, patterns.data() + pattern * kPageBytes);
                made[pattern] = true;
            }
        } else if (page != page_held) {
            ImagePage(page, page_bytes);
            page_held = page;
        }
        std::memcpy(out, bytes + column, take);
        out += take;
        offset += take;
        n -= take;
    }
}

void StartSampling()
{
    struct itimerval tick{};
    tick.it_interval.tv_usec = 1000;
    tick.it_value.tv_usec = 1000;
    struct sigaction action{};
    action.sa_sigaction = OnProfileTick;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPROF, &action, nullptr);
    setitimer(ITIMER_PROF, &tick, nullptr);
    g_sampling = 1;
}

void StopSampling()
{
    g_sampling = 0;
    struct itimerval tick{};
    setitimer(ITIMER_PROF, &tick, nullptr);
}

long PeakKb()
{
    struct rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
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

    StartSampling();
    const auto start = std::chrono::steady_clock::now();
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
    const auto stop = std::chrono::steady_clock::now();
    StopSampling();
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
    f.peak_kb = PeakKb();
    f.ok = ok;
    sim::Kernel::instance().shutdown();
    return f;
}

// The README's job on one path.
constexpr sim::job::Operation kJobOps[] = {sim::job::Operation::Erase,   sim::job::Operation::BlankCheck,
                                           sim::job::Operation::Program, sim::job::Operation::Verify,
                                           sim::job::Operation::Read,    sim::job::Operation::Protect};
constexpr int kJobOpCount = sizeof kJobOps / sizeof kJobOps[0];

struct JobFigures {
    int ok;
    double op_seconds[kJobOpCount];
    double seconds;
    long hardware_samples;
    long other_samples;
    long peak_kb;
    char note[160];
};

JobFigures RunJob(const Path& path)
{
    JobFigures f{};
    sim::ProgrammerConfig config;
    config.fpga_version = path.fpga_version;
    config.fpga_revision = path.fpga_revision;
    sim::job::SizeDevice(config, kBlocks);
    const sim::NandGeometry& g = config.nand_geometry;
    const sim::job::ImageLayout layout =
        sim::job::ImageLayout::Nand(g.blocks, g.pages_per_block, g.PageBytes(), g.otp_pages);
    const sim::job::DemoImage image =
        sim::job::DemoImage::ForDevice(layout, g.PageBytes(), g.main_words * g.BytesPerWord());
    sim::SimProgrammer programmer(config);
    sim::job::DeviceFaults faults;
    faults.random_bad = 5;
    faults.seed = 7;
    sim::job::ApplyFaults(programmer.nand, faults);

    sim::job::JobSpec spec;
    spec.ops.assign(std::begin(kJobOps), std::end(kJobOps));
    spec.window_kind = path.fpga_version == 0xF117 ? IMG_KIND_VELOCAST : IMG_KIND_BUFFER;
    spec.image = &image;
    StartSampling();
    const auto start = std::chrono::steady_clock::now();
    const sim::job::JobResult result = sim::job::RunJob(programmer, sim::job::NandModule(), spec);
    const auto stop = std::chrono::steady_clock::now();
    StopSampling();

    f.seconds = std::chrono::duration<double>(stop - start).count();
    f.hardware_samples = g_hardware_samples;
    f.other_samples = g_other_samples;
    for (const sim::job::OperationResult& r : result.operations)
        for (int i = 0; i < kJobOpCount; ++i)
            if (r.op == kJobOps[i])
                f.op_seconds[i] = r.seconds;
    f.ok = result.Passed();
    if (!f.ok) {
        std::string why = result.problems.empty() ? std::string("a socket failed") : result.problems.front();
        for (const sim::job::OperationResult& r : result.operations)
            if (r.failed || !r.ran) {
                why = std::string(sim::job::OperationName(r.op)) + (r.ran ? " failed" : " did not run");
                break;
            }
        std::snprintf(f.note, sizeof f.note, "%s", why.c_str());
    }
    f.peak_kb = PeakKb();
    return f;
}

// Runs `run` on `path` in a child process and hands back its figures.
template <class F>
bool InChild(F (*run)(const Path&), const Path& path, F& out)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        F f = run(path);
        const ssize_t written = write(fds[1], &f, sizeof f);
        _exit(written == static_cast<ssize_t>(sizeof f) ? 0 : 1);
    }
    close(fds[1]);
    out = F{};
    const ssize_t got = read(fds[0], &out, sizeof out);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != static_cast<ssize_t>(sizeof out))
        std::snprintf(out.note, sizeof out.note, "(no figures)");
    return got == static_cast<ssize_t>(sizeof out) && out.ok;
}

double Share(long part, long other)
{
    const double samples = double(part + other);
    return samples ? 100.0 * part / samples : 0.0;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<const Path*> chosen;
    bool program_verify = true, job = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--every-page-different") == 0)
            g_distinct_pages = uint64_t{kBlocks} * kPages;
        else if (std::strcmp(argv[i], "--no-job") == 0)
            job = false;
        else if (std::strcmp(argv[i], "--job-only") == 0)
            program_verify = false;
        for (const Path& p : kPaths)
            if (std::strcmp(argv[i], p.key) == 0)
                chosen.push_back(&p);
    }
    if (chosen.empty())
        for (const Path& p : kPaths)
            chosen.push_back(&p);

    int failures = 0;
    if (program_verify) {
        std::printf("Full-device program + verify: %u blocks x %u pages x %u bytes, 4 sockets, 3 bad blocks each, "
                    "%llu distinct pages\n",
                    kBlocks, kPages, kPageBytes, static_cast<unsigned long long>(g_distinct_pages));
        std::printf("%-26s %10s %12s %10s %10s %10s\n", "path", "wall s", "pages/s", "product", "hardware",
                    "peak MB");
        for (const Path* p : chosen) {
            Figures f{};
            if (!InChild(RunPath, *p, f)) {
                std::printf("%-26s FAILED %s\n", p->name, f.note);
                ++failures;
                continue;
            }
            std::printf("%-26s %10.2f %12.0f %9.1f%% %9.1f%% %10.1f\n", p->name, f.seconds, f.pages / f.seconds,
                        Share(f.other_samples, f.hardware_samples), Share(f.hardware_samples, f.other_samples),
                        f.peak_kb / 1024.0);
        }
    }
    if (job) {
        if (program_verify)
            std::printf("\n");
        std::printf("The README's job: erase, blank, program, verify, read, protect of the demonstration image "
                    "(every page different), 4 sockets, 5 random bad blocks each (seed 7); seconds\n");
        std::printf("%-26s %7s %7s %7s %7s %7s %7s %8s %9s %9s %8s\n", "path", "erase", "blank", "program",
                    "verify", "read", "protect", "job", "product", "hardware", "peak MB");
        for (const Path* p : chosen) {
            JobFigures f{};
            if (!InChild(RunJob, *p, f)) {
                std::printf("%-26s FAILED %s\n", p->name, f.note);
                ++failures;
                continue;
            }
            std::printf("%-26s", p->name);
            for (double t : f.op_seconds)
                std::printf(" %7.2f", t);
            std::printf(" %8.2f %8.1f%% %8.1f%% %8.1f\n", f.seconds, Share(f.other_samples, f.hardware_samples),
                        Share(f.hardware_samples, f.other_samples), f.peak_kb / 1024.0);
        }
    }
    return failures ? 1 : 0;
}
