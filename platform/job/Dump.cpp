#include "platform/job/Dump.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <vector>

#include "platform/nand/NandSockets.h"

namespace sim::job {

namespace {

class OutFile {
public:
    OutFile(const std::string& path, std::string& error) : m_path(path), m_error(error)
    {
        m_file = std::fopen(path.c_str(), "wb");
        if (!m_file)
            Fail();
    }
    ~OutFile()
    {
        if (m_file)
            std::fclose(m_file);
    }
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    bool Write(const std::vector<uint8_t>& bytes) { return Write(bytes.data(), bytes.size()); }
    bool Write(const void* bytes, size_t size)
    {
        if (m_file && std::fwrite(bytes, 1, size, m_file) != size)
            Fail();
        return m_file != nullptr;
    }
    bool Close()
    {
        if (!m_file)
            return false;
        const bool ok = std::fclose(m_file) == 0;
        m_file = nullptr;
        if (!ok)
            m_error = "cannot write " + m_path + ": " + std::strerror(errno);
        return ok;
    }

private:
    void Fail()
    {
        m_error = "cannot write " + m_path + ": " + std::strerror(errno);
        if (m_file)
            std::fclose(m_file);
        m_file = nullptr;
    }
    std::string m_path;
    std::string& m_error;
    std::FILE* m_file = nullptr;
};

std::string Base(const std::string& dir, int socket) { return dir + "/socket-" + std::to_string(socket); }

NandDevice& DeviceOfSocket(NandSockets& nand, int socket) { return nand.device(4 - socket); }

bool WriteBadList(const NandDevice& d, uint32_t blocks, const std::string& path, const std::string& of,
                  std::string& error)
{
    OutFile out(path, error);
    std::string text = "# factory bad blocks of " + of + ", one a line\n";
    for (uint32_t b = 0; b < blocks; ++b)
        if (d.IsFactoryBad(b))
            text += std::to_string(b) + "\n";
    return out.Write(text.data(), text.size()) && out.Close();
}

// A dump file that must hold exactly `bytes`: open, at its start.
bool OpenWhole(std::ifstream& in, const std::string& path, uint64_t bytes, const std::string& what,
               std::string& error)
{
    in.open(path, std::ios::binary | std::ios::ate);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    const auto size = static_cast<uint64_t>(in.tellg());
    if (size != bytes) {
        error = path + " has " + std::to_string(size) + " bytes, " + what + " has " + std::to_string(bytes) +
                " (only a dump of the whole device, of the same size, can be loaded)";
        return false;
    }
    in.seekg(0);
    return true;
}

bool ReadBadList(const std::string& path, uint32_t blocks, std::vector<uint32_t>& out, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path + ": " + std::strerror(errno) +
                " (a dump of the whole device writes it beside the device file)";
        return false;
    }
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        const size_t b = line.find_first_not_of(" \t\r");
        if (b == std::string::npos || line[b] == '#')
            continue;
        const size_t e = line.find_last_not_of(" \t\r") + 1;
        uint32_t block = 0;
        const auto [end, ec] = std::from_chars(line.data() + b, line.data() + e, block);
        if (ec != std::errc() || end != line.data() + e || block >= blocks) {
            error = path + " line " + std::to_string(n) + ": expected a block number from 0 to " +
                    std::to_string(blocks - 1) + ", got \"" + line.substr(b, e - b) + "\"";
            return false;
        }
        out.push_back(block);
    }
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool ReadPages(std::ifstream& in, const std::string& path, uint32_t count, uint32_t page_bytes,
               const std::function<void(uint32_t, const std::vector<uint8_t>&)>& take, std::string& error)
{
    std::vector<uint8_t> page(page_bytes);
    for (uint32_t i = 0; i < count; ++i) {
        if (!in.read(reinterpret_cast<char*>(page.data()), page_bytes)) {
            error = "cannot read " + path;
            return false;
        }
        take(i, page);
    }
    return true;
}

} // namespace

bool CheckDumpRange(uint32_t blocks, const DumpRange& range, std::string& error)
{
    if (range.first >= blocks || range.last < range.first) {
        error = "no block of the device (0 to " + std::to_string(blocks - 1) + ") in the dump range";
        return false;
    }
    return true;
}

bool DumpDevices(NandSockets& nand, uint8_t sockets, const std::string& dir, const DumpRange& range,
                 std::string& error)
{
    const NandGeometry& g = nand.geometry();
    if (!CheckDumpRange(g.blocks, range, error))
        return false;
    const uint32_t last = range.last < g.blocks ? range.last : g.blocks - 1;
    const bool whole = range.first == 0 && last == g.blocks - 1;
    for (int socket = 1; socket <= 4; ++socket) {
        if (!(sockets & (1u << (socket - 1))))
            continue;
        const NandDevice& d = DeviceOfSocket(nand, socket);
        const std::string base = Base(dir, socket);
        OutFile blocks(base + ".bin", error);
        for (uint32_t b = range.first; b <= last; ++b)
            for (uint32_t p = 0; p < g.pages_per_block; ++p)
                if (!blocks.Write(d.ArrayPage(b, p)))
                    return false;
        if (!blocks.Close())
            return false;
        OutFile otp(base + "-otp.bin", error);
        for (uint32_t i = 0; i < g.otp_pages; ++i)
            if (!otp.Write(d.OtpPage(i)))
                return false;
        if (!otp.Close())
            return false;
        // A list left by an earlier whole dump would pass this part for a
        // whole device.
        if (whole) {
            if (!WriteBadList(d, g.blocks, base + "-bad.txt", "socket-" + std::to_string(socket) + ".bin", error))
                return false;
        } else {
            std::remove((base + "-bad.txt").c_str());
        }
    }
    return true;
}

bool LoadDevices(NandSockets& nand, uint8_t sockets, const std::string& dir, std::string& error)
{
    const NandGeometry& g = nand.geometry();
    const uint32_t page_bytes = g.PageBytes();
    const uint64_t device_bytes = uint64_t(g.blocks) * g.pages_per_block * page_bytes;
    const uint64_t otp_bytes = uint64_t(g.otp_pages) * page_bytes;
    const std::string device_text = "a device of " + std::to_string(g.blocks) + " blocks";

    // Every file is checked before any device changes.
    std::vector<uint32_t> bad[4];
    for (int socket = 1; socket <= 4; ++socket) {
        if (!(sockets & (1u << (socket - 1))))
            continue;
        const std::string base = Base(dir, socket);
        std::ifstream blocks, otp;
        if (!OpenWhole(blocks, base + ".bin", device_bytes, device_text, error) ||
            !OpenWhole(otp, base + "-otp.bin", otp_bytes, "the OTP area", error) ||
            !ReadBadList(base + "-bad.txt", g.blocks, bad[socket - 1], error))
            return false;
    }
    for (int socket = 1; socket <= 4; ++socket) {
        if (!(sockets & (1u << (socket - 1))))
            continue;
        NandDevice& d = DeviceOfSocket(nand, socket);
        // Marked bad first: the dumped pages then replace the fresh marks.
        for (uint32_t b : bad[socket - 1])
            d.AddFactoryBadBlock(b);
        const std::string base = Base(dir, socket);
        std::ifstream blocks, otp;
        if (!OpenWhole(blocks, base + ".bin", device_bytes, device_text, error) ||
            !ReadPages(blocks, base + ".bin", g.blocks * g.pages_per_block, page_bytes,
                       [&](uint32_t i, const std::vector<uint8_t>& page) {
                           d.SetArrayPage(i / g.pages_per_block, i % g.pages_per_block, page);
                       },
                       error) ||
            !OpenWhole(otp, base + "-otp.bin", otp_bytes, "the OTP area", error) ||
            !ReadPages(otp, base + "-otp.bin", g.otp_pages, page_bytes,
                       [&](uint32_t i, const std::vector<uint8_t>& page) { d.SetOtpPage(i, page); }, error))
            return false;
    }
    return true;
}

} // namespace sim::job
