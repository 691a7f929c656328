// Scheme-level tests of the GBBM and XSR layouts: the scheme built through
// the registry with the area features its set-up requires.
#pragma once

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bbm/schemes/samsung_gbbm/GbbmScheme.h"
#include "support/SchemeFixture.h"

struct GbbmLayout {
    uint32_t uba = 2, unlocked = 20, rba_start = 48, rba_blocks = 16;
};

class GbbmSchemeTest : public SchemeTest {
protected:
    // 64 blocks of 64 pages of 2,048 + 128 bytes on an 8-bit bus.
    static SchemeGeometry SmallDevice()
    {
        SchemeGeometry g;
        g.dev_blocks = g.img_blocks = 64;
        return g;
    }
    // The areas, and every other feature the schemes require.
    void Features(const GbbmLayout& l)
    {
        host().SetFeature("UBA area: Start block", l.uba);
        host().SetFeature("Unlocked area: Start block", l.unlocked);
        host().SetFeature("RBA area: Start block", l.rba_start);
        host().SetFeature("RBA area: Number of blocks", l.rba_blocks);
        host().SetFeature("NumOfPartEntry", 0);
        host().SetFeature("EPIAID", 0);
        host().SetFeature("EPIASize", 0);
        host().SetFeature("OS: Start block", 0);
        host().SetFeature("OS: Number of blocks", 0);
        host().SetFeature("LPCB location in image file", 0);
        host().SetFeature("Partition Table Format start size", 0);
        host().SetFeature("BootCode SizeBlock", 0);
    }
    GbbmScheme* BuildGbbm(uint32_t id, const GbbmLayout& l = {}, const SchemeGeometry& g = SmallDevice())
    {
        Features(l);
        return static_cast<GbbmScheme*>(Build(id, g));
    }
    static std::vector<uint32_t> Controls(GbbmScheme& g, int s)
    {
        std::vector<uint32_t> c;
        for (uint32_t i = 0; i < g.NumBlocksProgGet() - g.m_UBABlkNum; ++i)
            c.push_back(g.m_ControlBlk[i][s]);
        return c;
    }
    static std::vector<std::pair<uint32_t, uint32_t>> Replacements(const GbbmScheme& g, int s)
    {
        std::vector<std::pair<uint32_t, uint32_t>> r;
        for (uint32_t k = 0; k < g.m_bad_blk_listed[s]; ++k)
            r.push_back({g.m_bad_blk_list_p[s][k].dwBlkNum, g.m_bad_blk_list_p[s][k].dwAux});
        return r;
    }
    // Each socket's control blocks are good blocks of the RBA (from
    // rba_start), none twice; the problems found.
    static std::vector<std::string> ControlBlockProblems(GbbmScheme& g, const SocketBadBlocks& bad, uint32_t rba_start)
    {
        std::vector<std::string> problems;
        for (int s = 0; s < 4; ++s) {
            const std::vector<uint32_t> controls = Controls(g, s);
            const std::string where = "socket index " + std::to_string(s) + ": ";
            for (uint32_t c : controls)
                if (c < rba_start || c >= g.m_dev_blocks || std::count(bad[s].begin(), bad[s].end(), c))
                    problems.push_back(where + "control block " + std::to_string(c));
            if (std::set<uint32_t>(controls.begin(), controls.end()).size() != controls.size())
                problems.push_back(where + "a control block twice");
        }
        return problems;
    }
    // Socket s's control page n as generated.
    static std::vector<uint8_t> ControlPage(const GbbmScheme& g, uint32_t n, int s)
    {
        const uint8_t* p = g.m_pControlPage[n][s];
        return std::vector<uint8_t>(p, p + g.m_PageBytes);
    }
};
