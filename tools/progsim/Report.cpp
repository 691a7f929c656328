/*
 * Turns a finished job's results, and the registry of bad-block schemes, into plain text,
 * returning strings and printing nothing itself. FormatReport makes one pass over the operations,
 * adding a table row for each and at the same time gathering the lines FormatFailures gives for it
 * into a second string. That string follows the table, then come simulation problems and the
 * verdict. The small helpers above turn outcomes, operation codes, result values and socket masks
 * into words. Nothing is kept between calls.
 */
#include "tools/progsim/Report.h"

#include <cinttypes>
#include <cstdio>
#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace progsim {

namespace {

using sim::job::Operation;
using sim::job::Outcome;

const char* OutcomeText(Outcome o)
{
    // There is no default case, so a compiler that checks enum switches can point out a new
    // outcome without a text. NotInJob and any value outside the enum end at the dash below.
    switch (o) {
    case Outcome::Pass: return "pass";
    case Outcome::Fail: return "FAIL";
    case Outcome::NotRun: return "not run";
    case Outcome::NotInJob: break;
    }
    return "-";
}

// The operation code of a failure report, as the host names it.
const char* ReportOpName(AlgorithmTypes::DEV_OP_E op)
{
    // The result goes before the word "failure" in the report line, so a code not listed here
    // reads "operation failure at address ...".
    switch (op) {
    case AlgorithmTypes::IDCHECK: return "identify";
    case AlgorithmTypes::BLANKCHECK: return "blank check";
    case AlgorithmTypes::ERASE: return "erase";
    case AlgorithmTypes::PROGRAM: return "program";
    case AlgorithmTypes::PROTECT: return "protect";
    case AlgorithmTypes::VERIFY: return "verify";
    case AlgorithmTypes::READ: return "read";
    case AlgorithmTypes::BADBLOCKINFO: return "bad-block information";
    default: return "operation";
    }
}

// What the host-facing results mean.
const char* ResultMeaning(Operation op, int64_t value)
{
    // Identification is read apart from the others because there 0 is the failing value; for the
    // other operations 0 has no entry in the switch and gives "unexpected result".
    if (op == Operation::Identify)
        return value == 0 ? "identification failed" : "unexpected result";
    switch (value) {
    case 1: return "aborted";
    case 3: return "blank check failed";
    case 6: return "program failed";
    case 7: return "protect failed";
    case 10: return "erase failed";
    case 11: return "verify failed";
    case 12: return "read failed";
    default: return "unexpected result";
    }
}

// "socket 2" or "sockets 1, 3" of a socket-number mask (bit n − 1).
std::string SocketList(uint8_t sockets)
{
    // n counts the sockets already listed: it places the comma and then picks singular or plural.
    // Mask 0x05 has bits 0 and 2 set and gives "sockets 1, 3"; 0x02 gives "socket 2". An empty
    // mask gives "sockets " with nothing after it.
    std::string s;
    int n = 0;
    for (int socket = 1; socket <= 4; ++socket)
        if (sockets & (1u << (socket - 1)))
            s += (n++ ? ", " : "") + std::to_string(socket);
    return (n == 1 ? "socket " : "sockets ") + s;
}

// The same of a report's socket-index mask (bit s = socket 4 − s).
std::string ReportSockets(uint8_t index_mask)
{
    // The two masks number the sockets in opposite directions, so each bit is moved rather than
    // the mask passed on. Index mask 0x01 is socket 4, which becomes bit 3 (0x08) and prints as
    // "socket 4".
    uint8_t sockets = 0;
    for (int s = 0; s < 4; ++s)
        if (index_mask & (1u << s))
            sockets |= static_cast<uint8_t>(1u << (sim::job::SocketOfBit(s) - 1));
    return SocketList(sockets);
}

} // namespace

std::string FormatFailures(const sim::job::OperationResult& op)
{
    // Reports are listed even if the operation is not marked failed. An exception takes the place
    // of the result line, so an operation that raised one shows its code and place in the source
    // but not op.value.
    std::string out;
    char line[512];
    const char* name = sim::job::OperationName(op.op);
    // The two special texts need both the read code and the matching power operation; a read
    // report that misses either condition gets the general line. There the address is split into
    // block and page: 0x5003 is block 5 (address >> 12), page 3 (the low 12 bits).
    for (const sim::MisCompareRecord& m : op.reports) {
        const char* refused = m.answer ? "" : ", refused by the host";
        const std::string who = ReportSockets(m.socket_mask);
        // Report 6 (read) also carries the scheme's rejection of a device at
        // power-up and the bad-block comparison of power-down.
        if (m.op == AlgorithmTypes::READ && op.op == Operation::PowerUp && m.data == 1)
            std::snprintf(line, sizeof line, "  %-10s %s: rejected for its bad blocks (see the event log)%s\n", name,
                          who.c_str(), refused);
        else if (m.op == AlgorithmTypes::READ && op.op == Operation::PowerDown && m.address == 0)
            std::snprintf(line, sizeof line, "  %-10s %s: bad blocks differ from power-up (see the event log)%s\n",
                          name, who.c_str(), refused);
        else
            std::snprintf(line, sizeof line,
                          "  %-10s %s: %s failure at address 0x%08" PRIX64 " (block %" PRIu64 ", page %" PRIu64
                          "), data 0x%X%s\n",
                          name, who.c_str(), ReportOpName(m.op), m.address, m.address >> 12, m.address & 0xFFF,
                          m.data, refused);
        out += line;
    }
    // The exception's message is optional, so the colon is printed only together with it.
    if (op.raised) {
        const sim::HostException& e = op.exception;
        std::snprintf(line, sizeof line, "  %-10s error %u at %s line %u%s%s\n", name, e.code, e.file.c_str(),
                      static_cast<unsigned>(e.line), e.has_message ? ": " : "",
                      e.has_message ? e.message.c_str() : "");
        out += line;
    } else if (op.failed) {
        std::snprintf(line, sizeof line, "  %-10s result %" PRId64 " (%s)\n", name, op.value,
                      ResultMeaning(op.op, op.value));
        out += line;
    }
    return out;
}

std::string FormatReport(const sim::job::JobResult& result)
{
    // Columns are 12 characters wide throughout: the name is padded to 12, a heading is two
    // blanks, "Socket " and a 3-wide number, and a cell is two blanks and a 10-wide text. Change
    // one width and the others must follow.
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "%-12s", "Operation");
    out += line;
    for (int socket = 1; socket <= 4; ++socket) {
        std::snprintf(line, sizeof line, "  Socket %-3d", socket);
        out += line;
    }
    // The heading was just written, so the string cannot be empty here and back() is valid.
    while (out.back() == ' ')
        out.pop_back();
    out += "\n";
    // Failure text is held back until the table is complete, so that the rows stay together.
    std::string failures;
    bool program_reports = false;
    for (const sim::job::OperationResult& op : result.operations) {
        // Gathered over all operations, so the explanation below is added once, however many
        // program reports there are.
        for (const sim::MisCompareRecord& m : op.reports)
            program_reports |= m.op == AlgorithmTypes::PROGRAM;
        std::snprintf(line, sizeof line, "%-12s", sim::job::OperationName(op.op));
        out += line;
        for (Outcome o : op.sockets) {
            std::snprintf(line, sizeof line, "  %-10s", OutcomeText(o));
            out += line;
        }
        // No trailing blanks after the last column.
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        out += "\n";
        failures += FormatFailures(op);
    }
    // The address of a program report comes from the program-status check,
    // which the CPU and the page state machine make when the next page
    // starts.
    if (program_reports)
        failures += "  (a program failure is reported at the page whose status check found it: with the\n"
                    "  standard and accelerated FPGAs usually the page after the failing one; see the README)\n";
    // A module that did not load gets only the first message; how it ended is looked at only when
    // it loaded.
    if (!result.loaded)
        failures += "  the module did not answer signal 3\n";
    else if (!result.disconnected)
        failures += "  the module did not end cleanly (signal 4 unanswered or host buffers not returned)\n";
    if (!failures.empty())
        out += "\nFailures:\n" + failures;
    if (!result.problems.empty()) {
        out += "\nSimulation problems:\n";
        for (const std::string& p : result.problems)
            out += "  " + p + "\n";
    }
    if (result.Passed()) {
        out += "\nJob passed on " + SocketList(result.sockets) + ".\n";
    } else {
        out += "\nJob FAILED.\n";
    }
    return out;
}

std::string FormatSchemeList()
{
    std::string out;
    char line[256];
    for (int k = 0; k < BadBlockMgr::iNumBBQEntries; ++k) {
        BadBlockMgr::BBQueryFn query = BadBlockMgr::BBQ_Ptrs[k];
        // Table slots may be null, and these are passed over. k is the slot, not the scheme's
        // number, which has to be asked of the query function.
        if (!query)
            continue;
        void* id = nullptr;
        const char* name = nullptr;
        // The query hands the ID back in the pointer itself, so id is a number to be cast and must
        // not be dereferenced. An entry that gives no ID or no name is left out of the listing.
        if (!query(BadBlockMgr::BBQ_UNIQUE_ID, &id) || !BadBlockMgr::BBSchemeGetName(query, &name) || !name)
            continue;
        std::snprintf(line, sizeof line, "%3u  %s\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(id)), name);
        out += line;
    }
    return out;
}

} // namespace progsim
