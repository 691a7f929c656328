// Scheme-level tests of the reserved-area schemes: the scheme built through
// the registry on a host with one sector per block, the pages it hands each
// socket, its replacements and the blocks it leaves out of the job.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "support/PageWindow.h"
#include "support/SchemeChecks.h"
#include "support/SchemeFixture.h"

class ReservedAreaTest : public SchemeTest {
protected:
    using Bytes = std::vector<uint8_t>;

    // A geometry of `blocks` blocks with `bad_max` bad blocks allowed.
    static SchemeGeometry Device(uint32_t blocks = 2048, uint32_t bad_max = 40)
    {
        SchemeGeometry g;
        g.dev_blocks = g.img_blocks = blocks;
        g.blk_bad_max = bad_max;
        return g;
    }
    // Construct and set up, the host holding one sector per block.
    BadBlockMgr* BuildOn(uint32_t id, const SchemeGeometry& g)
    {
        host().SetSectorCount(g.dev_blocks);
        m_page_bytes = (g.main_words + g.spare_words) * (g.bus_width / 8);
        m_pages = g.pages_per_block;
        return Build(id, g);
    }

    // The image page (blk, page) a test window carries: `fill` everywhere
    // but its first four bytes, the page's number.
    Bytes ImagePageOf(uint32_t blk, uint32_t page) const
    {
        Bytes bytes(m_page_bytes, 0xA5);
        const uint32_t n = blk * m_pages + page;
        std::memcpy(bytes.data(), &n, sizeof n);
        return bytes;
    }
    // What the scheme hands socket index s for page (blk, page) over a
    // window of that image page: the bytes (empty for none) and the mode.
    struct Handed {
        BadBlockMgr::DATA_MODE_E mode;
        std::array<Bytes, 4> pages;
        bool image; // every socket got the window's own page
    };
    Handed Hand(uint32_t blk, uint32_t page)
    {
        Bytes window = ImagePageOf(blk, page);
        ImagePageInfo ipi = PageWindow(window, (uint64_t{blk} * m_pages + page) * m_page_bytes);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        unsigned char* data[4] = {};
        scheme()->PageDataGet(blk, page, mode, data, ipi);
        Handed h{mode, {}, true};
        for (int s = 0; s < 4; ++s) {
            const unsigned char* p = data[mode == BadBlockMgr::DATA_MODE_COMMON ? 0 : s];
            if (p)
                h.pages[size_t(s)].assign(p, p + m_page_bytes);
            h.image = h.image && p == window.data();
        }
        return h;
    }

    // Socket s's {bad block, replacement} list entries, in list order.
    std::vector<std::pair<uint32_t, uint32_t>> Replacements(int s) const
    {
        std::vector<std::pair<uint32_t, uint32_t>> r;
        const BadBlockMgr* b = const_cast<ReservedAreaTest*>(this)->scheme();
        for (uint32_t k = 0; k < b->m_bad_blk_listed[s]; ++k)
            r.push_back({b->m_bad_blk_list_p[s][k].dwBlkNum, b->m_bad_blk_list_p[s][k].dwAux});
        return r;
    }
    // The blocks job list 1 leaves out, of the first `blocks`.
    std::vector<uint32_t> Deselected(uint32_t blocks)
    {
        std::vector<uint32_t> out;
        for (uint32_t b = 0; b < blocks; ++b)
            if (!host().Selected(1, b))
                out.push_back(b);
        return out;
    }
    bool Logged(const std::string& line)
    {
        const auto& log = host().EventLog();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    bool LoggedPrefix(const std::string& prefix)
    {
        for (const std::string& l : host().EventLog())
            if (l.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    // The event-log lines from line `from` on.
    std::vector<std::string> LogSince(size_t from)
    {
        const auto& log = host().EventLog();
        return std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(from), log.end());
    }
    // The host refuses failure reports from now on.
    void RefuseReports() { host().SetMisComparePolicy(sim::MisComparePolicy::Refuse); }

    static uint32_t Be32(const Bytes& b, size_t at)
    {
        return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
    }
    static uint32_t Le32(const Bytes& b, size_t at)
    {
        return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
    }
    static uint32_t Le16(const Bytes& b, size_t at) { return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8; }
    static Bytes Slice(const Bytes& b, size_t at, size_t n)
    {
        return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
    }

    uint32_t m_page_bytes = 2176;
    uint32_t m_pages = 64;
};
