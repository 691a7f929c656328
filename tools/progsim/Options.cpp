/*
 * Turns progsim's command line into an Options object and holds the help text. ParseOptions looks
 * each argument up in one of two tables: switches that set a bool, and flags whose handler parses
 * a value and stores it straight into the options. The handlers share the small parsers above
 * them, and a failure puts its message into the caller's error string and returns false, which
 * ends the parsing at the first bad argument. Options are filled in as the arguments are read, so
 * after a failure they may be partly set. Block and page numbers are not compared with the
 * device's size here.
 */
#include "tools/progsim/Options.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

namespace progsim {

namespace {

// The carriage return is in the set so that a features file with Windows line ends gives the same
// names and values as one without.
std::string Trim(const std::string& s)
{
    const char* ws = " \t\r\n";
    const size_t b = s.find_first_not_of(ws);
    // Text of nothing but white space has no first character to start from, and the substring
    // below would be asked for with an invalid position.
    if (b == std::string::npos)
        return "";
    const size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// Empty pieces are kept and the result has at least one element: "3," gives "3" and "", and an
// empty string gives one empty piece. The number parsers refuse an empty piece, so a stray
// separator is reported and not skipped over.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        const size_t next = s.find(sep, at);
        out.push_back(s.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos)
            return out;
        at = next + 1;
    }
}

// Returns false every time, so that a caller can set the message and leave in one return
// statement.
bool Fail(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

// The target keeps its old value when the text is not a number or does not fit in 32 bits.
bool ParseU32(const std::string& text, uint32_t& out)
{
    uint64_t v = 0;
    if (!ParseNumber(text, UINT32_MAX, v))
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

// The parser's limit refuses numbers above 4 and the second test refuses 0. Callers may therefore
// shift by the socket number minus one.
bool ParseSocket(const std::string& text, int& socket)
{
    uint64_t v = 0;
    if (!ParseNumber(text, 4, v) || v < 1)
        return false;
    socket = static_cast<int>(v);
    return true;
}

// NAME=VALUE: a value that is a number is an integer feature, any other a
// text feature.
bool AddFeature(Options& o, const std::string& spec, std::string& error, const std::string& where)
{
    // Only the first equals sign separates, so a value may contain further ones but a name cannot.
    const size_t eq = spec.find('=');
    if (eq == std::string::npos)
        return Fail(error, where + ": expected NAME=VALUE, got \"" + spec + "\"");
    const std::string name = Trim(spec.substr(0, eq));
    const std::string value = Trim(spec.substr(eq + 1));
    if (name.empty())
        return Fail(error, where + ": a feature needs a name (\"" + spec + "\")");
    uint64_t number = 0;
    // A number that does not fit is not an error: 4294967296 fails to parse and is stored as text,
    // as is an empty value. A negative number is stored as its 32-bit pattern, -1 as 4294967295.
    if (ParseNumber(value, UINT32_MAX, number, true))
        o.job.features.emplace_back(name, static_cast<uint32_t>(number));
    else
        o.job.text_features.emplace_back(name, value);
    return true;
}

// Adds to the features already given, in file order. When a line is refused, the features of the
// lines before it stay in the options.
bool ReadFeaturesFile(Options& o, const std::string& path, std::string& error)
{
    std::ifstream in(path);
    if (!in)
        return Fail(error, "cannot read features file " + path + ": " + std::strerror(errno));
    std::string line;
    // The count includes empty lines and comments, so the number in a message is the one an editor
    // shows.
    for (int n = 1; std::getline(in, line); ++n) {
        const std::string t = Trim(line);
        // Tested after trimming, so an indented # starts a comment too. A # further along the line
        // belongs to the name or value.
        if (t.empty() || t[0] == '#')
            continue;
        if (!AddFeature(o, t, error, path + " line " + std::to_string(n)))
            return false;
    }
    // The loop ends in the same way at the end of the file and on a read error; only this test
    // keeps a half-read file from passing as a complete one.
    if (in.bad())
        return Fail(error, "cannot read features file " + path);
    return true;
}

} // namespace

// The whole text must be a number, decimal or hexadecimal with 0x, without spaces or a plus sign.
// The result is stored only on success. The maximum applies to numbers without a minus sign;
// negative ones have a fixed 32-bit range of their own.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value, bool allow_negative)
{
    std::string t = text;
    bool negative = false;
    if (allow_negative && !t.empty() && t[0] == '-') {
        negative = true;
        t = t.substr(1);
    }
    // Also catches a minus sign with nothing behind it.
    if (t.empty())
        return false;
    int base = 10;
    size_t at = 0;
    // A bare "0x" is too short to count as hexadecimal and then fails as decimal at the x. A
    // leading zero alone does not change the base: "010" is 10.
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        at = 2;
    }
    uint64_t v = 0;
    for (; at < t.size(); ++at) {
        const char c = t[at];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        // Tests for overflow before multiplying, since unsigned arithmetic would wrap without
        // notice. In decimal, with 1844674407370955161 read so far, a further 5 gives exactly the
        // largest 64-bit value and is accepted, while a 6 lowers the quotient to
        // 1844674407370955160 and is refused.
        if (v > (UINT64_MAX - static_cast<uint64_t>(digit)) / static_cast<uint64_t>(base))
            return false;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    if (negative) {
        // The lowest value accepted is -2147483648, the smallest signed 32-bit number.
        if (v > 0x80000000ull)
            return false;
        // The value goes out as its 32-bit two's complement: -1 becomes 4294967295 and -16 becomes
        // 4294967280. A caller that wants the sign has to cast back to a signed 32-bit type.
        value = static_cast<uint32_t>(-static_cast<int64_t>(v));
        return true;
    }
    if (v > max)
        return false;
    value = v;
    return true;
}

// Reads from the second entry of argv on, the first being the program's name. Repeated flags
// either replace the earlier value, as --scheme does, or add to it, as --bad and --feature do. The
// caller should use the options only when the result is true.
bool ParseOptions(int argc, const char* const* argv, Options& o, std::string& error)
{
    using Handler = std::function<bool(const std::string&)>;
    // Has the result false, so a handler can write "parsed or bad(...)": the message is built only
    // when parsing failed, and the handler then returns false.
    const auto bad = [&error](const std::string& flag, const std::string& value, const char* expected) {
        return Fail(error, flag + ": expected " + expected + ", got \"" + value + "\"");
    };

    const std::map<std::string, bool*> switches = {
        {"--help", &o.help},
        {"--list-schemes", &o.list_schemes},
        {"--refuse-failures", &o.job.refuse_failures},
        {"--debug", &o.debug},
    };

    // The handlers hold references to the options and the error string of this call, so the table
    // must not outlive it. Each one must set the error before returning false, because the loop
    // below adds no message of its own.
    const std::map<std::string, Handler> valued = {
        {"--image", [&](const std::string& v) { o.image = v; return !v.empty() || bad("--image", v, "a file"); }},
        {"--write-image",
         [&](const std::string& v) { o.write_image = v; return !v.empty() || bad("--write-image", v, "a file"); }},
        {"--scheme",
         [&](const std::string& v) { return ParseU32(v, o.job.scheme) || bad("--scheme", v, "a scheme ID"); }},
        {"--feature", [&](const std::string& v) { return AddFeature(o, v, error, "--feature"); }},
        {"--features", [&](const std::string& v) { return ReadFeaturesFile(o, v, error); }},
        {"--job-param",
         [&](const std::string& v) {
             const size_t eq = v.find('=');
             // The index is limited to the range of int, since it is stored as one.
             uint64_t index = 0;
             if (eq == std::string::npos || !ParseNumber(Trim(v.substr(0, eq)), INT32_MAX, index))
                 return bad("--job-param", v, "N=VALUE");
             // Job parameters are asked for as text or as an integer: a
             // number answers both.
             const std::string value = Trim(v.substr(eq + 1));
             // The text form is stored for every value, including one that is no number; the
             // integer form is added only when the value parses. The cast there turns the
             // 4294967295 that "-1" parses to back into -1.
             o.job.job_param_texts.emplace_back(static_cast<int>(index), value);
             uint64_t number = 0;
             if (ParseNumber(value, UINT32_MAX, number, true))
                 o.job.job_params.emplace_back(static_cast<int>(index), static_cast<int32_t>(number));
             return true;
         }},
        {"--sockets",
         [&](const std::string& v) {
             // Clears the default, so the list names exactly the sockets of the job, and a second
             // --sockets replaces the first.
             o.job.sockets = 0;
             for (const std::string& part : Split(v, ',')) {
                 int socket = 0;
                 if (!ParseSocket(Trim(part), socket))
                     return bad("--sockets", v, "socket numbers 1 to 4, such as 1,2,3,4");
                 // Socket N is bit N-1: "2,3" gives 2 | 4 = 6. Naming a socket twice changes
                 // nothing.
                 o.job.sockets |= static_cast<uint8_t>(1u << (socket - 1));
             }
             return true;
         }},
        {"--bad",
         [&](const std::string& v) {
             const size_t colon = v.find(':');
             int socket = 0;
             if (colon == std::string::npos || !ParseSocket(v.substr(0, colon), socket))
                 return bad("--bad", v, "SOCKET:BLOCK[,BLOCK...]");
             // Each block becomes an entry of its own, so "3:2,5" adds block 2 and block 5 of
             // socket 3. An empty list, as in "2:", is refused because it splits into one empty
             // piece.
             for (const std::string& part : Split(v.substr(colon + 1), ',')) {
                 uint32_t block = 0;
                 if (!ParseU32(Trim(part), block))
                     return bad("--bad", v, "SOCKET:BLOCK[,BLOCK...]");
                 o.faults.bad.push_back({socket, block});
             }
             return true;
         }},
        {"--blocks",
         [&](const std::string& v) {
             return (ParseU32(v, o.blocks) && o.blocks >= 1 && o.blocks <= 2048) ||
                    bad("--blocks", v, "a number of blocks from 1 to 2048");
         }},
        {"--random-bad",
         [&](const std::string& v) {
             return ParseU32(v, o.faults.random_bad) || bad("--random-bad", v, "a number of blocks");
         }},
        {"--seed",
         [&](const std::string& v) {
             // The seed may use all 64 bits, unlike the other numbers, which stop at 32.
             return ParseNumber(v, UINT64_MAX, o.faults.seed) || bad("--seed", v, "a number");
         }},
        {"--fail-program",
         [&](const std::string& v) {
             const auto parts = Split(v, ':');
             sim::job::DeviceFaults::Page p{};
             // The number of parts is tested first, as the indexing behind it relies on there
             // being exactly three.
             if (parts.size() != 3 || !ParseSocket(parts[0], p.socket) || !ParseU32(parts[1], p.block) ||
                 !ParseU32(parts[2], p.page))
                 return bad("--fail-program", v, "SOCKET:BLOCK:PAGE");
             o.faults.fail_program.push_back(p);
             return true;
         }},
        {"--fail-erase",
         [&](const std::string& v) {
             const auto parts = Split(v, ':');
             sim::job::DeviceFaults::Block b{};
             if (parts.size() != 2 || !ParseSocket(parts[0], b.socket) || !ParseU32(parts[1], b.block))
                 return bad("--fail-erase", v, "SOCKET:BLOCK");
             o.faults.fail_erase.push_back(b);
             return true;
         }},
        {"--flips",
         [&](const std::string& v) {
             const auto parts = Split(v, ':');
             sim::job::DeviceFaults::Flips f{};
             // A count of 0 is refused, since such an entry would flip nothing.
             if (parts.size() != 4 || !ParseSocket(parts[0], f.socket) || !ParseU32(parts[1], f.block) ||
                 !ParseU32(parts[2], f.page) || !ParseU32(parts[3], f.count) || f.count == 0)
                 return bad("--flips", v, "SOCKET:BLOCK:PAGE:COUNT");
             o.faults.flips.push_back(f);
             return true;
         }},
        {"--fpga",
         [&](const std::string& v) {
             return sim::job::ParseFpgaKind(v, o.fpga) || bad("--fpga", v, "standard, accelerated or velocast");
         }},
        {"--ops",
         [&](const std::string& v) {
             // The list replaces the default operations and does not add to them.
             o.job.ops.clear();
             // Has to come before the split, which would turn an empty list into one operation
             // with an empty name.
             if (Trim(v).empty())
                 return true; // identification only
             for (const std::string& part : Split(v, ',')) {
                 sim::job::Operation op;
                 if (!sim::job::ParseDataOperation(Trim(part), op))
                     return bad("--ops", v, "a list of erase, blank, program, verify, read, protect");
                 // The order given is kept, and so are repeats.
                 o.job.ops.push_back(op);
             }
             return true;
         }},
        {"--devices",
         [&](const std::string& v) { o.devices_dir = v; return !v.empty() || bad("--devices", v, "a folder"); }},
        {"--dump", [&](const std::string& v) { o.dump_dir = v; return !v.empty() || bad("--dump", v, "a folder"); }},
        {"--dump-blocks",
         [&](const std::string& v) {
             // The first dash separates. "4-6" gives 4 and 6, while "-6" has an empty first number
             // and is refused.
             const size_t dash = v.find('-');
             sim::job::DumpRange r;
             if (dash == std::string::npos || !ParseU32(v.substr(0, dash), r.first) ||
                 !ParseU32(v.substr(dash + 1), r.last) || r.last < r.first)
                 return bad("--dump-blocks", v, "FIRST-LAST with FIRST <= LAST");
             // Stored only once both ends are valid. That it is set at all is what the check after
             // the loop goes by.
             o.dump_blocks = r;
             return true;
         }},
        {"--read-out",
         [&](const std::string& v) {
             o.read_out_dir = v;
             return !v.empty() || bad("--read-out", v, "a folder");
         }},
    };

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        // Kept apart from the value itself because an empty value is legal: "--ops=" asks for no
        // operations and must not take the next argument instead.
        bool has_value = false;
        if (arg.rfind("--", 0) == 0) {
            // Cut at the first equals sign, so "--feature=A=1" passes "A=1" on to the handler
            // whole.
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                has_value = true;
            }
        }
        // A switch does not end the parsing: with --help or --list-schemes, a bad argument further
        // on is still an error.
        if (auto s = switches.find(arg); s != switches.end()) {
            if (has_value)
                return Fail(error, arg + " takes no value");
            *s->second = true;
            continue;
        }
        auto h = valued.find(arg);
        if (h == valued.end())
            return Fail(error, "unknown argument \"" + arg + "\"");
        if (!has_value) {
            if (i + 1 >= argc)
                return Fail(error, arg + " needs a value");
            // Takes the next argument as it stands, even one that starts with dashes: "--image
            // --debug" names a file called --debug. The increment keeps the loop from reading the
            // value as a flag.
            value = argv[++i];
        }
        if (!h->second(value))
            return false;
    }
    // Can be decided only after the last argument, since the two flags may come in either order.
    if (o.dump_blocks && o.dump_dir.empty())
        return Fail(error, "--dump-blocks needs --dump");
    if (o.job.sockets == 0)
        return Fail(error, "--sockets: no socket in the job");
    return true;
}

// The text is a literal, so the pointer stays valid for the whole run. Nothing ties it to the
// tables in ParseOptions: a new flag or a changed limit has to be entered here by hand as well.
const char* UsageText()
{
    return R"(Usage: progsim [FLAGS]
Runs a programming job of the NAND load module on the simulated programmer:
four sockets, power-up, identification, the operations of --ops, power-down.
Sockets are numbered 1 to 4; blocks are physical blocks of the device.

Image and scheme:
  --image FILE              the image: 2176 bytes a page, the blocks first,
                            then the 30 OTP pages; a shorter file is padded
                            with 0xFF (default: the demonstration image, which
                            fills the whole device, every page different)
  --write-image FILE        save the job's image to FILE
  --scheme ID               "Bad block handling type" (default 1)
  --feature "NAME=VALUE"    a special feature (repeatable); a value that is
                            not a number is a text feature
  --features FILE           special features, one NAME=VALUE a line
  --job-param N=VALUE       job parameter N (18, the image size, defaults to
                            the image file's size)
  --sockets LIST            the sockets in the job (default 1,2,3,4)

Devices:
  --bad SOCKET:BLOCK[,BLOCK...]      factory bad blocks (repeatable)
  --random-bad N [--seed S]          N further factory bad blocks per socket
  --fail-program SOCKET:BLOCK:PAGE   the program of that page fails
  --fail-erase SOCKET:BLOCK          the erase of that block fails
  --flips SOCKET:BLOCK:PAGE:COUNT    COUNT bits of that page read flipped
  --refuse-failures         the host refuses failure reports (the job stops
                            at the first one); by default it accepts them and
                            takes the failing socket out of the job
  --fpga KIND               standard, accelerated or velocast (default standard)
  --blocks N                a smaller device of N blocks (default 2048), for
                            quick runs; the module's device records follow
  --devices DIR             start from the devices a previous --dump DIR of
                            the whole device left (socket-N.bin,
                            socket-N-otp.bin and the factory bad blocks in
                            socket-N-bad.txt), instead of fresh ones; --bad
                            and --random-bad add further bad blocks

Job and output:
  --ops LIST                data operations in order (default
                            erase,blank,program,verify,read; also protect)
  --dump DIR                each socket's device after the job: socket-N.bin
                            (every block, every page of 2176 bytes),
                            socket-N-otp.bin and socket-N-bad.txt (the
                            factory bad blocks, for --devices)
  --dump-blocks FIRST-LAST  dump only those blocks (the file starts at FIRST;
                            a LAST past the device is cut to its last block)
  --read-out DIR            the image each socket returned to the host's read,
                            as socket-N.bin
  --list-schemes            list the bad-block schemes (ID and name) and exit
  --debug                   also print the module's debug output (stderr)
  --help                    this text

Exit status: 0 when every socket of the job passed every operation, 1 when
any failed, 2 on bad input.
)";
}

} // namespace progsim
