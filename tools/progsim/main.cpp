// progsim: plays the device programmer around the NAND load module. It loads
// the module through the simulated kernel and the signal exchange, drives a
// whole job on four simulated sockets, and reports like the programmer's
// operator screen: the event log as it comes, a progress line per long
// operation, then a table of operation by socket with the failure reports.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/SimProgrammer.h"
#include "platform/job/Dump.h"
#include "platform/job/Faults.h"
#include "platform/job/Image.h"
#include "platform/job/Job.h"
#include "platform/job/NandModule.h"
#include "platform/kernel/SimKernel.h"
#include "tools/progsim/Options.h"
#include "tools/progsim/Report.h"

namespace {

// The job ran to its end but did not pass.
constexpr int kExitFailed = 1;
// Also returned when output files could not be written after the job, and for a runtime error that
// reaches main.
constexpr int kExitBadInput = 2;

int BadInput(const std::string& text)
{
    std::fprintf(stderr, "progsim: %s\nTry 'progsim --help'.\n", text.c_str());
    return kExitBadInput;
}

// A folder for the job's output files, made when missing and tried with a
// probe file before the job, so that a folder that cannot take files stops
// the job before it runs rather than losing its results after.
bool PrepareFolder(const std::string& dir, std::string& error)
{
    // create_directories also returns false for a folder that already exists, so its return value
    // is no use as a test; the error code and the is_directory check decide instead.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        error = "cannot make folder " + dir + (ec ? ": " + ec.message() : "");
        return false;
    }
    // The process ID in the name keeps two runs that use the same folder from sharing a probe
    // file.
    const std::string probe = dir + "/.progsim-probe-" + std::to_string(getpid());
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    // The byte may only reach the stream's buffer here, so a full disk can first show at fclose,
    // whose result is therefore checked too.
    bool ok = f && std::fputc(0, f) != EOF;
    // Saved at once because the calls that follow, remove among them, can change errno. The value
    // means something only when ok is false.
    int err = errno;
    if (f && std::fclose(f) != 0) {
        ok = false;
        err = errno;
    }
    std::remove(probe.c_str());
    if (!ok) {
        error = "cannot write files in folder " + dir + ": " + std::strerror(err);
        return false;
    }
    return true;
}

// One progress line per operation that runs over many blocks: updated in
// place on a terminal, else printed at each quarter.
class ProgressLine {
public:
    explicit ProgressLine(bool terminal) : m_terminal(terminal) {}
    ~ProgressLine() { End(); }

    void Update(const sim::job::Progress& p)
    {
        // Short operations print nothing. The test also keeps a total of 0 away from the division
        // below.
        if (p.total < kLongRun)
            return;
        // A change of operation or socket starts a new line, as does the first update after End.
        if (!m_open || p.op != m_op || p.socket != m_socket) {
            End();
            m_open = true;
            m_op = p.op;
            m_socket = p.socket;
            // Below any real step, so the first update of a line is always printed.
            m_step = -1;
            m_start = std::chrono::steady_clock::now();
        }
        // Integer division rounds down, so 100 appears only when done reaches total. With 2048
        // blocks, done = 512 gives 25: step 25 on a terminal, step 1 (the first quarter)
        // elsewhere. Updates that fall in the same step are dropped.
        const int percent = static_cast<int>(p.done * 100 / p.total);
        const int step = m_terminal ? percent : percent / 25;
        if (step == m_step)
            return;
        m_step = step;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        char who[32] = "";
        if (p.socket)
            std::snprintf(who, sizeof who, " socket %d", p.socket);
        // On a terminal the line starts with a carriage return and has no newline, so the next
        // update overwrites it and End must finish it. Elsewhere each line ends itself.
        std::fprintf(stderr, "%sprogress: %s%s %3d%% (%llu of %llu blocks, %.1f s)%s", m_terminal ? "\r" : "",
                     sim::job::OperationName(p.op), who, percent, static_cast<unsigned long long>(p.done),
                     static_cast<unsigned long long>(p.total), seconds, m_terminal ? "" : "\n");
        std::fflush(stderr);
    }

    void End()
    {
        // Only a terminal line is still lacking its newline. Calling this again without an Update
        // between does nothing, so the explicit calls and the destructor can overlap.
        if (m_open && m_terminal)
            std::fputc('\n', stderr);
        m_open = false;
    }

private:
    // In blocks, compared with the total of one operation.
    static constexpr uint64_t kLongRun = 256;
    bool m_terminal;
    bool m_open = false;
    sim::job::Operation m_op{};
    int m_socket = 0;
    int m_step = -1;
    std::chrono::steady_clock::time_point m_start;
};

// The read image of each socket, written as the windows come back. The
// first failing write is kept and ends the writing; the job goes on to its
// end (power-down, the module's destruction) and the error is reported after
// the result table.
class ReadOutFiles {
public:
    explicit ReadOutFiles(std::string dir) : m_dir(std::move(dir)) {}
    ~ReadOutFiles()
    {
        // Closes what is left if Close was not reached, for example when an exception leaves Run.
        // Write errors go unreported on this path.
        for (std::FILE* f : m_files)
            if (f)
                std::fclose(f);
    }

    void Write(int socket, uint64_t offset, const uint8_t* data, size_t bytes)
    {
        // The error is shared by all sockets: one socket's failed write stops the output of the
        // other three as well.
        if (!m_error.empty())
            return;
        // A reference into the array, so the handle opened below is stored for later windows. The
        // socket must be 1 to 4. Files are opened on the first window, so a socket that returns no
        // data gets no file.
        std::FILE*& f = m_files[socket - 1];
        if (!f && !(f = std::fopen(Path(socket).c_str(), "wb"))) {
            Fail(socket);
            return;
        }
        // Each window is placed by its own offset, so the file comes out right whatever order the
        // windows arrive in.
        if (fseeko(f, static_cast<off_t>(offset), SEEK_SET) != 0 || std::fwrite(data, 1, bytes, f) != bytes)
            Fail(socket);
    }

    // Closes the files; the first write error, or empty when all went well.
    std::string Close()
    {
        for (int i = 0; i < 4; ++i)
            if (m_files[i]) {
                // Buffered data may be written only now, so a failure here counts as a write
                // error; an earlier error is kept. The loop goes on after a failure so that every
                // file is closed.
                if (std::fclose(m_files[i]) != 0 && m_error.empty())
                    m_error = "cannot write " + Path(i + 1) + ": " + std::strerror(errno);
                // Keeps the destructor from closing the same handle a second time.
                m_files[i] = nullptr;
            }
        return m_error;
    }

private:
    std::string Path(int socket) const { return m_dir + "/socket-" + std::to_string(socket) + ".bin"; }
    // Reads errno, so it has to be called directly after the call that failed.
    void Fail(int socket) { m_error = "cannot write " + Path(socket) + ": " + std::strerror(errno); }

    std::string m_dir;
    std::FILE* m_files[4] = {};
    std::string m_error;
};

std::string SocketsText(uint8_t sockets)
{
    // Bit n - 1 stands for socket n: mask 0x0D gives "1,3,4".
    std::string s;
    for (int socket = 1; socket <= 4; ++socket)
        if (sockets & (1u << (socket - 1)))
            s += (s.empty() ? "" : ",") + std::to_string(socket);
    return s;
}

int Run(const progsim::Options& o)
{
    // The configuration must be complete before the geometry is read from it: the layout, the
    // image size check and the dump range all rest on the block count set here.
    sim::ProgrammerConfig config;
    sim::job::ConfigureFpga(config, o.fpga);
    sim::job::SizeDevice(config, o.blocks);
    const sim::NandGeometry& g = config.nand_geometry;
    const sim::job::ImageLayout layout =
        sim::job::ImageLayout::Nand(g.blocks, g.pages_per_block, g.PageBytes(), g.otp_pages);
    std::string error;

    // Every setting that can be checked is checked before power-up.
    const sim::job::DumpRange dump_range = o.dump_blocks.value_or(sim::job::DumpRange{});
    // The range is looked at only when a dump is asked for.
    if (!o.dump_dir.empty() && !sim::job::CheckDumpRange(g.blocks, dump_range, error))
        return BadInput(error);

    std::unique_ptr<sim::job::ImageSource> image;
    std::string image_text;
    if (!o.image.empty()) {
        auto file = sim::job::FileImage::Open(o.image, error);
        if (!file)
            return BadInput(error);
        // A smaller file is accepted and padded, a larger one is refused here rather than cut.
        if (file->DataSize() > layout.Size())
            return BadInput("image " + o.image + " has " + std::to_string(file->DataSize()) +
                            " bytes, more than the device's " + std::to_string(layout.Size()));
        // Built before the move below, which leaves file null.
        image_text = "image " + o.image + " (" + std::to_string(file->DataSize()) + " bytes, padded with 0xFF to " +
                     std::to_string(layout.Size()) + ")";
        image = std::move(file);
    } else {
        image = std::make_unique<sim::job::DemoImage>(
            sim::job::DemoImage::ForDevice(layout, g.PageBytes(), g.main_words * g.BytesPerWord()));
        image_text = "demonstration image (" + std::to_string(layout.Size()) + " bytes)";
    }
    // Both output folders are tried here, while stopping still costs nothing.
    if (!o.dump_dir.empty() && !PrepareFolder(o.dump_dir, error))
        return BadInput("--dump: " + error);
    if (!o.read_out_dir.empty() && !PrepareFolder(o.read_out_dir, error))
        return BadInput("--read-out: " + error);
    // Saved before the job starts, so the file is there even if the job then fails.
    if (!o.write_image.empty() && !sim::job::WriteImageFile(*image, layout.Size(), o.write_image, error))
        return BadInput(error);

    sim::set_debug_echo(o.debug);
    sim::SimProgrammer programmer(config);
    // Loading comes before the faults, so the faults are applied to the loaded devices. Both must
    // precede the bad-block listing below, which reads the devices as the job will find them.
    if (!o.devices_dir.empty() && !sim::job::LoadDevices(programmer.nand, o.job.sockets, o.devices_dir, error))
        return BadInput("--devices: " + error);
    // std::invalid_argument is a logic_error, which the runtime_error handler in main would not
    // catch.
    try {
        sim::job::ApplyFaults(programmer.nand, o.faults);
    } catch (const std::invalid_argument& e) {
        return BadInput(e.what());
    }

    std::printf("progsim: scheme %u, sockets %s, %s FPGA, %s\n", o.job.scheme, SocketsText(o.job.sockets).c_str(),
                o.fpga == sim::job::FpgaKind::Standard      ? "standard"
                : o.fpga == sim::job::FpgaKind::Accelerated ? "accelerated"
                                                            : "Velocast",
                image_text.c_str());
    if (!o.devices_dir.empty())
        std::printf("progsim: devices from %s, as a previous job left them\n", o.devices_dir.c_str());
    // Said only for a range given by the user; without one the default range stands for the whole
    // request and needs no remark.
    if (!o.dump_dir.empty() && dump_range.last >= g.blocks && o.dump_blocks)
        std::printf("progsim: dump of blocks %u to %u (the range is cut at the device's last block)\n",
                    dump_range.first, g.blocks - 1);
    const auto bad = sim::job::FactoryBadBlocks(programmer.nand);
    for (int socket = 1; socket <= 4; ++socket) {
        if (!(o.job.sockets & (1u << (socket - 1))))
            continue;
        std::string list;
        for (uint32_t b : bad[socket - 1])
            list += (list.empty() ? "" : ", ") + std::to_string(b);
        std::printf("progsim: socket %d factory bad blocks: %s\n", socket, list.empty() ? "none" : list.c_str());
    }
    // Progress goes to stderr and the rest to stdout. Flushing here keeps these lines ahead of the
    // first progress line when both streams end in the same place.
    std::fflush(stdout);

    ProgressLine progress(isatty(STDERR_FILENO) != 0);
    // Made even without a read-out folder; it opens no file until Write is called, and Close then
    // returns an empty string.
    ReadOutFiles read_out(o.read_out_dir);

    // A copy, since the options are const and the image and callbacks are filled in here. The spec
    // holds a plain pointer to the image, and the callbacks refer to progress and read_out, so all
    // three must outlive RunJob.
    sim::job::JobSpec spec = o.job;
    // Taken from the same option as ConfigureFpga above; the window kind and the simulated FPGA
    // have to agree.
    spec.window_kind = sim::job::WindowKind(o.fpga);
    spec.image = image.get();
    if (!o.read_out_dir.empty())
        spec.read_out = [&read_out](int socket, uint64_t offset, const uint8_t* data, size_t bytes) {
            read_out.Write(socket, offset, data, bytes);
        };
    spec.on_event_log = [&progress](const std::string& line) {
        // Finishes an open progress line first, otherwise the log text would be appended to it on
        // a terminal.
        progress.End();
        std::string text = line;
        // The line may bring its own line ending; printf adds exactly one.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        std::printf("log: %s\n", text.c_str());
        std::fflush(stdout);
    };
    spec.on_progress = [&progress](const sim::job::Progress& p) { progress.Update(p); };

    const sim::job::JobResult result =
        sim::job::RunJob(programmer, sim::job::NandModule(), spec);
    // Ends the last progress line before the report is printed.
    progress.End();

    // The results come first, whatever happens to the output files.
    std::vector<std::string> output_errors;
    // Closing the files here brings out late write errors while they can still be reported.
    if (std::string e = read_out.Close(); !e.empty())
        output_errors.push_back(e);
    // Done whether or not the job passed, so the devices of a failed job can be examined too.
    if (!o.dump_dir.empty() && !sim::job::DumpDevices(programmer.nand, o.job.sockets, o.dump_dir, dump_range, error))
        output_errors.push_back(error);

    std::printf("\n%s", progsim::FormatReport(result).c_str());
    if (!output_errors.empty()) {
        // Puts the report out ahead of the error lines, which go to the other stream.
        std::fflush(stdout);
        for (const std::string& e : output_errors)
            std::fprintf(stderr, "progsim: %s\n", e.c_str());
        // Takes precedence over the verdict: a job that passed but whose dump failed exits with 2,
        // not 0.
        return kExitBadInput;
    }
    return result.Passed() ? 0 : kExitFailed;
}

} // namespace

int main(int argc, char** argv)
{
    progsim::Options options;
    std::string error;
    if (!progsim::ParseOptions(argc, argv, options, error))
        return BadInput(error);
    // Tested first, so help wins when both flags are given. Neither flag builds a simulated
    // programmer.
    if (options.help) {
        std::fputs(progsim::UsageText(), stdout);
        return 0;
    }
    if (options.list_schemes) {
        std::fputs(progsim::FormatSchemeList().c_str(), stdout);
        return 0;
    }
    try {
        return Run(options);
    } catch (const std::runtime_error& e) {
        // Runtime errors, std::filesystem errors among them, end as a message and exit code 2
        // instead of terminating the process.
        return BadInput(e.what());
    }
}
