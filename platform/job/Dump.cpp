#include "platform/job/Dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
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

    bool Write(const std::vector<uint8_t>& bytes)
    {
        if (m_file && std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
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

} // namespace

bool DumpDevices(NandSockets& nand, uint8_t sockets, const std::string& dir, const DumpRange& range,
                 std::string& error)
{
    const NandGeometry& g = nand.geometry();
    if (range.first >= g.blocks || range.last < range.first) {
        error = "no block of the device (0 to " + std::to_string(g.blocks - 1) + ") in the dump range";
        return false;
    }
    const uint32_t last = range.last < g.blocks ? range.last : g.blocks - 1;
    for (int socket = 1; socket <= 4; ++socket) {
        if (!(sockets & (1u << (socket - 1))))
            continue;
        const NandDevice& d = nand.device(4 - socket);
        const std::string base = dir + "/socket-" + std::to_string(socket);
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
    }
    return true;
}

} // namespace sim::job
