/*
 * Runs one programming job on the simulated programmer and turns what the host sees into
 * per-socket outcomes. Run sets up the host, connects to the module, takes the sector layout from
 * the algorithm it gets back, and then sends the operations one by one through RunSimple or
 * RunRead. Both end in Account, which combines the call's result with the mis-compare reports
 * added since the call began. Two socket masks carry the state from one operation to the next:
 * m_live for the data operations and m_present for power-down. The layout can be set up only after
 * the connection, and the problem logs are read after the driver is gone. The small functions
 * before the runner map names and FPGA kinds to the values a job needs.
 */
#include "platform/job/Job.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "include/FlashAlg64.h"
#include "platform/bus/Bus.h"
#include "platform/bus/ViolationLog.h"
#include "platform/host/HostDriver.h"
#include "platform/kernel/SimKernel.h"

namespace sim::job {

// ---- Names ------------------------------------------------------------------

namespace {

// One table serves both directions: OperationName looks up by op, ParseDataOperation by name. Rows
// with data false are the steps Run adds itself, so their names are refused in a list of data
// operations.
struct OpName {
    Operation op;
    const char* name;
    bool data;
};

constexpr OpName kOpNames[] = {
    {Operation::Initialize, "initialize", false}, {Operation::PowerUp, "power-up", false},
    {Operation::Identify, "identify", false},     {Operation::Erase, "erase", true},
    {Operation::BlankCheck, "blank", true},       {Operation::Program, "program", true},
    {Operation::Verify, "verify", true},          {Operation::Read, "read", true},
    {Operation::Protect, "protect", true},        {Operation::PowerDown, "power-down", false},
};

} // namespace

const char* OperationName(Operation op)
{
    for (const OpName& n : kOpNames)
        if (n.op == op)
            return n.name;
    // Reached only for an operation without a row in the table, so a new enumerator needs a row
    // there too.
    return "?";
}

bool ParseDataOperation(std::string_view name, Operation& op)
{
    for (const OpName& n : kOpNames)
        if (n.data && name == n.name) {
            op = n.op;
            return true;
        }
    // On an unknown name op keeps its old value; the caller must look at the return value.
    return false;
}

std::vector<Operation> DefaultDataOperations()
{
    return {Operation::Erase, Operation::BlankCheck, Operation::Program, Operation::Verify, Operation::Read};
}

bool ParseFpgaKind(std::string_view name, FpgaKind& kind)
{
    if (name == "standard")
        kind = FpgaKind::Standard;
    else if (name == "accelerated")
        kind = FpgaKind::Accelerated;
    else if (name == "velocast")
        kind = FpgaKind::Velocast;
    else
        return false;
    return true;
}

void ConfigureFpga(ProgrammerConfig& config, FpgaKind kind)
{
    // There is no default case: a kind not listed here would leave the version and revision
    // already in the config.
    switch (kind) {
    case FpgaKind::Standard:
        config.fpga_version = 0x0100;
        config.fpga_revision = 0;
        break;
    case FpgaKind::Accelerated:
        config.fpga_version = 0xF110;
        config.fpga_revision = 6;
        break;
    case FpgaKind::Velocast:
        config.fpga_version = 0xF112;
        config.fpga_revision = 2;
        break;
    }
}

// RunJob does not call this or ConfigureFpga. The caller sets both the programmer's config and the
// spec's window_kind, and the two must be chosen for the same kind, as window_kind starts out as
// the buffer kind.
uint32_t WindowKind(FpgaKind kind) { return kind == FpgaKind::Velocast ? IMG_KIND_VELOCAST : IMG_KIND_BUFFER; }

// ---- Results ----------------------------------------------------------------

bool JobResult::Passed() const
{
    // A job with no sockets does not pass, although it would have no failed cell to show.
    if (!loaded || !disconnected || !problems.empty() || (sockets & 0xF) == 0)
        return false;
    for (const OperationResult& r : operations) {
        if (!r.ran || r.failed)
            return false;
        // NotInJob does not count against the job here: a socket that dropped out has its Fail in
        // the operation where it failed, and that is enough to return false.
        for (Outcome o : r.sockets)
            if (o == Outcome::Fail || o == Outcome::NotRun)
                return false;
    }
    return true;
}

const OperationResult* JobResult::Find(Operation op) const
{
    // When the job lists an operation twice, say verify before and after a read, the later run is
    // reachable only through the operations vector.
    for (const OperationResult& r : operations)
        if (r.op == op)
            return &r;
    return nullptr;
}

Outcome JobResult::Cell(Operation op, int socket) const
{
    const OperationResult* r = Find(op);
    // Checked before the index is formed: sockets are numbered 1 to 4, the array 0 to 3. An
    // operation that is not in the job and a socket number out of range both give NotInJob.
    if (!r || socket < 1 || socket > 4)
        return Outcome::NotInJob;
    return r->sockets[socket - 1];
}

// ---- The job ----------------------------------------------------------------

namespace {

constexpr uint8_t SocketBit(int socket) { return static_cast<uint8_t>(1u << (socket - 1)); }

// Socket-number mask (bit n − 1) of a report's socket-index mask (bit s =
// socket 4 − s).
uint8_t SocketsOfReport(uint8_t index_mask)
{
    // The two masks run in opposite directions. An index mask of 0x03 has bits 0 and 1, which are
    // sockets 4 and 3, and so becomes 0x08 | 0x04 = 0x0C.
    uint8_t out = 0;
    for (int s = 0; s < 4; ++s)
        if (index_mask & (1u << s))
            out |= SocketBit(SocketOfBit(s));
    return out;
}

// Success is not the same value everywhere: identify returns 1 for success, the data operations
// return 0. A raised error is a failure whatever the value says.
bool Succeeded(Operation op, const OpResult& r)
{
    if (r.raised)
        return false;
    switch (op) {
    case Operation::Initialize:
    case Operation::PowerUp:
    case Operation::PowerDown:
        return true; // no result: failures are raised
    case Operation::Identify:
        return r.value == 1;
    default:
        return r.value == 0;
    }
}

// Serves a single job: Run adds to m_result and narrows the socket masks, and nothing resets them.
// The programmer and the spec are held by reference and must outlive the runner; the module entry
// is copied.
class JobRunner {
public:
    JobRunner(SimProgrammer& programmer, const ModuleEntry& module, const JobSpec& spec)
        : m_programmer(programmer), m_host(programmer.host), m_module(module), m_spec(spec)
    {
    }

    ~JobRunner()
    {
        // The poll observer captures this runner and the image reader holds the caller's image
        // pointer, so both must be gone from the host before either object is. Doing it in the
        // destructor also covers a job that ends in an exception, such as a read error in the
        // image file.
        m_host.SetEventLogObserver(nullptr);
        m_host.SetSysEvtObserver(nullptr);
        m_host.SetImageReader(nullptr, 0);
        m_host.SetStreamOpen(false);
    }

    JobResult Run();

private:
    void SetUpHost();
    void SetUpLayout(OLAlgorithm* alg);
    // Sets the host's socket states to `sockets`.
    void ApplySockets(uint8_t sockets);
    // Runs one operation call and accounts for it against the sockets in
    // the job; `failing` adds sockets that failed outside any report.
    OperationResult Account(Operation op, uint8_t before, size_t reports_before, const OpResult& r,
                            uint8_t failing);
    OperationResult RunSimple(Operation op, HostDriver& driver);
    // Program, verify and read of one socket: the windows in order. Returns
    // the last call (the first that failed, if any).
    OpResult RunWindows(Operation op, HostDriver& driver, int read_socket);
    OperationResult RunRead(HostDriver& driver);
    void StartProgress(Operation op, int socket, uint64_t total);
    // Measures around the whole call, so the time of a read includes all its sockets and windows.
    // It is written last, over whatever the result held.
    template <class F>
    static OperationResult Timed(F run)
    {
        const auto start = std::chrono::steady_clock::now();
        OperationResult res = run();
        res.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return res;
    }
    void NotRun(Operation op);

    SimProgrammer& m_programmer;
    SimHost& m_host;
    ModuleEntry m_module;
    const JobSpec& m_spec;
    JobResult m_result;
    ImageLayout m_layout;
    // m_live stays a subset of m_present. If a report on socket 2 is refused, m_live goes from
    // 0x0F to 0x0D while m_present stays 0x0F, so socket 2 misses the later data operations but is
    // still powered down.
    uint8_t m_live = 0;    // sockets that may still pass the job
    uint8_t m_present = 0; // sockets the host keeps switched on (not taken out after a failure)
    std::vector<uint8_t> m_window;

    Progress m_progress{};
    // Sectors that lie before the current window. The polls counted since the window began are
    // added to it to give the progress.
    uint64_t m_progress_base = 0;
    uint64_t m_polls = 0;
};

void JobRunner::SetUpHost()
{
    if (m_spec.on_event_log)
        m_host.SetEventLogObserver(m_spec.on_event_log);
    m_host.SetSysEvtObserver([this] {
        ++m_polls;
        if (m_spec.on_progress) {
            Progress p = m_progress;
            // Capped at the total, because the number of polls is up to the module and may exceed
            // the number of blocks.
            p.done = std::min(m_progress_base + m_polls, p.total);
            m_spec.on_progress(p);
        }
    });
    m_host.SetMisComparePolicy(m_spec.refuse_failures ? MisComparePolicy::Refuse
                                                      : MisComparePolicy::AcceptSwitchOff);
    // The scheme is set first, so an entry of the same name in the spec's features is applied
    // after it.
    m_host.SetFeature("Bad block handling type", m_spec.scheme);
    for (const auto& [name, value] : m_spec.features)
        m_host.SetFeature(name, value);
    for (const auto& [name, text] : m_spec.text_features)
        m_host.SetFeatureText(name, text);
    // Must come before the spec's own parameters, so that an entry for 18 there replaces this
    // default. It goes in as text, which can hold a 64-bit size where a numeric job parameter is
    // an int32_t.
    m_host.SetJobParamText(18, std::to_string(m_spec.image->DataSize()));
    for (const auto& [index, value] : m_spec.job_params)
        m_host.SetJobParam(index, value);
    for (const auto& [index, text] : m_spec.job_param_texts)
        m_host.SetJobParamText(index, text);
    m_live = m_present = m_result.sockets;
    ApplySockets(m_live);
}

void JobRunner::SetUpLayout(OLAlgorithm* alg)
{
    // The host learns the device's sectors from the algorithm, as a real
    // programmer does.
    const DEVSECTORGROUPS* groups = nullptr;
    // Sector groups are asked for only through Alg64; for another algorithm the pointer stays
    // null.
    if (auto* a64 = dynamic_cast<Alg64*>(alg))
        groups = a64->GetDevSectorGroups();
    const DEVPARMS* parms = alg->GetDevParms();
    m_layout = ImageLayout::FromSectorGroups(groups, parms ? parms->data_width : 8);
    if (m_layout.Sectors() == 0) {
        // Run copies the violations into the job's problems, so a job that falls back on the NAND
        // geometry runs to its end but does not pass.
        violations().add("job: the algorithm gives no sector groups");
        const NandGeometry& g = m_programmer.nand.geometry();
        m_layout = ImageLayout::Nand(g.blocks, g.pages_per_block, g.PageBytes(), g.otp_pages);
    }
    m_host.SetSectorCount(m_layout.Sectors());
    const ImageSource* image = m_spec.image;
    // The reader captures the image pointer itself, so the image must live as long as the job. The
    // larger of the two sizes covers both cases: a short image is readable up to the device's end,
    // padded with 0xFF, and a long one up to its own end.
    m_host.SetImageReader([image](uint64_t offset, uint8_t* out, size_t count) { image->Read(offset, out, count); },
                          std::max(m_layout.Size(), image->DataSize()));
    // With stream windows the host streams the image to the FPGA.
    m_host.SetStreamOpen(m_spec.window_kind == IMG_KIND_VELOCAST);
}

void JobRunner::ApplySockets(uint8_t sockets)
{
    for (int socket = 1; socket <= 4; ++socket)
        m_host.SetSocketActive(socket, (sockets & SocketBit(socket)) != 0);
}

void JobRunner::StartProgress(Operation op, int socket, uint64_t total)
{
    m_progress = {op, socket, 0, total};
    m_progress_base = 0;
    m_polls = 0;
}

OperationResult JobRunner::Account(Operation op, uint8_t before, size_t reports_before, const OpResult& r,
                                   uint8_t failing)
{
    OperationResult res;
    res.op = op;
    res.ran = true;
    res.raised = r.raised;
    res.exception = r.exception;
    res.value = r.value;
    res.failed = !Succeeded(op, r);
    // The host's list of reports grows through the whole job; the ones from reports_before onwards
    // belong to this operation.
    const auto& all = m_host.MisCompares();
    res.reports.assign(all.begin() + static_cast<std::ptrdiff_t>(reports_before), all.end());
    uint8_t failed = failing;
    for (const MisCompareRecord& m : res.reports) {
        failed |= SocketsOfReport(m.socket_mask);
        // An accepted failure takes the socket out of the job for good.
        if (m.answer)
            m_present &= ~SocketsOfReport(m.socket_mask);
    }
    // A raised error or a failing value names no socket, so it is charged to every socket that
    // took part. This leaves m_live at 0.
    if (res.failed)
        failed |= before;
    // Drops sockets that a report names but that were not part of this operation; they are shown
    // as NotInJob, not as Fail.
    failed &= before;
    for (int socket = 1; socket <= 4; ++socket) {
        const uint8_t bit = SocketBit(socket);
        if (!(before & bit))
            res.sockets[socket - 1] = Outcome::NotInJob;
        else
            res.sockets[socket - 1] = (failed & bit) ? Outcome::Fail : Outcome::Pass;
    }
    // Failed sockets leave the later data operations whether the report was accepted or refused.
    // With before 0x0F and a report of index mask 0x01, socket 4 fails and m_live becomes 0x07.
    m_live = before & ~failed;
    return res;
}

OperationResult JobRunner::RunSimple(Operation op, HostDriver& driver)
{
    // Power-down covers every socket still switched on, also those that
    // failed the operation that ended the job.
    const uint8_t before = op == Operation::PowerDown ? m_present : m_live;
    ApplySockets(before);
    const size_t reports_before = m_host.MisCompares().size();
    // Counts the sectors of the first group, which are the blocks without the OTP pages: 2048 for
    // this device. Program and verify start the progress again in RunWindows, over all 2078
    // sectors.
    StartProgress(op, 0, m_layout.Groups().empty() ? 0 : m_layout.Groups().front().count);
    OpResult r;
    switch (op) {
    case Operation::Initialize: r = driver.Initialize(); break;
    case Operation::PowerUp: r = driver.PowerUp(); break;
    case Operation::Identify: r = driver.IDCheck(); break;
    case Operation::Erase: r = driver.Erase(); break;
    case Operation::BlankCheck: r = driver.BlankCheck(); break;
    case Operation::Protect: r = driver.Protect(); break;
    case Operation::PowerDown: r = driver.PowerDown(); break;
    case Operation::Program:
    // Socket 0 stands for no single socket: one pass over the windows serves all live sockets
    // together.
    case Operation::Verify: r = RunWindows(op, driver, 0); break;
    case Operation::Read: break; // RunRead
    }
    return Account(op, before, reports_before, r, 0);
}

// Windows never span two groups, since sector sizes differ between them. With 64 sectors a window,
// the 2048 blocks of 139264 bytes give 32 windows of 8912896 bytes, and the 30 OTP pages give one
// more of 65280 bytes that starts at sector 2048. Reports the host has accepted do not stop the
// loop; a raised error or failing result does.
OpResult JobRunner::RunWindows(Operation op, HostDriver& driver, int read_socket)
{
    StartProgress(op, read_socket, m_layout.Sectors());
    OpResult last;
    last.op = OperationName(op);
    uint32_t first = 0;
    // A window size of 0 would never advance the loop below, so it counts as 1.
    const uint32_t per_window = std::max<uint32_t>(1, m_spec.window_sectors);
    for (const ImageLayout::Group& g : m_layout.Groups()) {
        for (uint32_t k = 0; k < g.count; k += per_window) {
            const uint32_t n = std::min(per_window, g.count - k);
            const uint32_t first_sector = first + k;
            // Widened before the multiplication, so that the product is not cut to 32 bits.
            const uint64_t offset = g.start + uint64_t(k) * g.sector_bytes;
            const size_t bytes = size_t(n) * g.sector_bytes;
            m_window.resize(bytes);
            // The buffer is reused from window to window. Without the fill, bytes a read leaves
            // untouched would show the previous window's data.
            if (op == Operation::Read)
                std::fill(m_window.begin(), m_window.end(), 0xFF);
            else
                m_spec.image->Read(offset, m_window.data(), bytes);
            ImagePageInfo w{};
            w.beg_data_p = m_window.data();
            // The end pointer is inclusive: it points at the window's last byte, not one past it.
            w.end_data_p = m_window.data() + bytes - 1;
            w.img_offset_lo = static_cast<uint32_t>(offset);
            w.img_offset_hi = static_cast<uint32_t>(offset >> 32);
            w.first_blk = first_sector;
            w.num_blks = n;
            w.data_kind = m_spec.window_kind;
            w.img_offset_64 = offset;
            // Each window restarts the count at its own first sector, so too many or too few polls
            // in one window do not shift the progress of the next.
            m_progress_base = first_sector;
            m_polls = 0;
            switch (op) {
            case Operation::Program: last = driver.Program(w); break;
            case Operation::Verify: last = driver.Verify(w); break;
            default: last = driver.Read(w); break;
            }
            if (!Succeeded(op, last))
                return last;
            // Handed on only after a successful call, and before the buffer is used for the next
            // window; the receiver must copy what it wants to keep.
            if (op == Operation::Read && m_spec.read_out)
                m_spec.read_out(read_socket, offset, m_window.data(), bytes);
        }
        first += g.count;
    }
    return last;
}

OperationResult JobRunner::RunRead(HostDriver& driver)
{
    // The engine reads through the single-socket window, which delivers the
    // data of the FPGA's read socket: the host reads each socket in turn.
    ApplySockets(m_live);
    const uint8_t before = m_live;
    const size_t reports_before = m_host.MisCompares().size();
    Register& r6 = m_programmer.fpga.reg(6);
    const uint32_t saved_read_dut = r6.value() & 0x0300u;
    OpResult last;
    last.op = "read";
    uint8_t failing = 0;
    for (int socket = 1; socket <= 4; ++socket) {
        // Tests the mask as it stands now, not as it was at the start: a socket reported during an
        // earlier socket's read is skipped.
        if (!(m_live & SocketBit(socket)))
            continue;
        // Bits 8-9: the read DUT − 1, DUT n being socket 5 − n.
        r6.set((r6.value() & ~0x0300u) | (uint32_t(BitOfSocket(socket)) << 8));
        OpResult r = RunWindows(Operation::Read, driver, socket);
        if (!Succeeded(Operation::Read, r)) {
            // A raised or failing read ends the whole operation. Account then fails every socket
            // that entered it, including those already read.
            last = r;
            break;
        }
        last = r;
        // A report during this socket's read names the failing sockets; the
        // host takes them out before the next socket is read.
        for (size_t i = reports_before; i < m_host.MisCompares().size(); ++i)
            failing |= SocketsOfReport(m_host.MisCompares()[i].socket_mask);
        m_live = before & ~failing;
        ApplySockets(m_live);
    }
    // Puts back just the read selection, so that changes the reads made to other bits of the
    // register survive.
    r6.set((r6.value() & ~0x0300u) | saved_read_dut);
    m_live = before;
    return Account(Operation::Read, before, reports_before, last, failing);
}

void JobRunner::NotRun(Operation op)
{
    // The result keeps ran at false, which is enough for Passed to refuse the job.
    OperationResult res;
    res.op = op;
    for (int socket = 1; socket <= 4; ++socket)
        res.sockets[socket - 1] = (m_live & SocketBit(socket)) ? Outcome::NotRun : Outcome::NotInJob;
    m_result.operations.push_back(res);
}

JobResult JobRunner::Run()
{
    // Checked before the host is touched, since SetUpHost already asks the image for its size.
    if (!m_spec.image)
        throw std::invalid_argument("job: no image");
    m_result.sockets = m_spec.sockets & 0x0F;
    SetUpHost();
    {
        HostDriver driver(m_host);
        driver.Load(m_module.record, m_module.size, m_module.entry);
        OLAlgorithm* alg = driver.Connect();
        // Without an algorithm there is nothing to run or disconnect: the operations stay empty,
        // and loaded being false keeps the job from passing.
        m_result.loaded = alg != nullptr;
        if (alg) {
            SetUpLayout(alg);
            std::vector<Operation> sequence = {Operation::Initialize, Operation::PowerUp, Operation::Identify};
            sequence.insert(sequence.end(), m_spec.ops.begin(), m_spec.ops.end());
            bool ended = false;
            bool powered = false;
            for (Operation op : sequence) {
                // The second condition covers a job whose sockets all dropped out through reports
                // while the operation itself returned success.
                if (ended || m_live == 0) {
                    NotRun(op);
                    continue;
                }
                // Noted before the call, so power-down still follows when power-up itself raises.
                // If initialize fails, power-up is not called and power-down is listed as not run.
                powered |= op == Operation::PowerUp;
                OperationResult res =
                    Timed([&] { return op == Operation::Read ? RunRead(driver) : RunSimple(op, driver); });
                ended = res.failed;
                m_result.operations.push_back(std::move(res));
            }
            if (powered)
                m_result.operations.push_back(Timed([&] { return RunSimple(Operation::PowerDown, driver); }));
            else
                NotRun(Operation::PowerDown);
            m_result.disconnected = driver.Disconnect();
        }
    } // the driver ends the module's processes
    // Collected after the driver's scope has closed, so faults that arise while it shuts the
    // module down are included. The logs are copied whole, with any entries they held before this
    // job.
    m_result.event_log = m_host.EventLog();
    for (const std::string& v : violations().entries())
        m_result.problems.push_back(v);
    for (const std::string& f : bus().faults())
        m_result.problems.push_back("bus fault: " + f);
    for (const std::string& f : Kernel::instance().faults())
        m_result.problems.push_back("kernel fault: " + f);
    return m_result;
}

} // namespace

JobResult RunJob(SimProgrammer& programmer, const ModuleEntry& module, const JobSpec& spec)
{
    JobRunner runner(programmer, module, spec);
    return runner.Run();
}

} // namespace sim::job
