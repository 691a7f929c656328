/*
 * Defines three variants of the skip scheme, each letting BBMgr_Skip do its normal work and then
 * changing one result: the data pointers of one page, those of one block, or the host's block
 * selection. Tests steer and check them through GeneratedPage() and DeselectBlocks(), whose static
 * storage is shared with the scheme objects.
 */
#include "TestSchemes.h"

#include <algorithm>
#include <array>

#include "TestData.h"
#include "bbm/BBMgr_Skip.h"

namespace {

std::array<std::vector<uint8_t>, 4>& Generated()
{
    static std::array<std::vector<uint8_t>, 4> pages;
    return pages;
}

class BBMgr_TestGenerated : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_TestGenerated>(p); }
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override
    {
        BBMgr_Skip::PageDataGet(blk, page, mode, data_p, ipi);
        // Other pages keep the pointers and mode the base class has just set.
        if (page != TestSchemes::kGeneratedPage)
            return;
        mode = DATA_MODE_PER_SOCKET;
        // The pointers lead straight into the shared static pages, which are not resized once
        // built and so stay valid. Writing through them would also change what the tests compare
        // against.
        for (int s = 0; s < kMaxSockets; ++s)
            data_p[s] = const_cast<unsigned char*>(TestSchemes::GeneratedPage(s).data());
    }
};

class BBMgr_TestMisplaced : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_TestMisplaced>(p); }
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override
    {
        BBMgr_Skip::PageDataGet(blk, page, mode, data_p, ipi);
        // All four slots move whatever the mode, so the shift takes effect for common and
        // per-socket data alike.
        if (blk == TestSchemes::kMisplacedBlock)
            for (int s = 0; s < kMaxSockets; ++s)
                data_p[s] += m_page_sz_bytes;
    }
};

class BBMgr_TestDeselecting : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_TestDeselecting>(p); }
    void Initialize() override
    {
        // The base class initialises first, so the deselections are applied on top of whatever it
        // sets up.
        BBMgr_Skip::Initialize();
        for (uint32_t b : TestSchemes::DeselectBlocks())
            m_flash_prog_api_p->SectorSelSet(1, b, 0);
        m_flash_prog_api_p->SectorSelCommit(0, 0, 0);
    }
};

} // namespace

namespace generated {
BB_SCHEME_REGISTER("Test Generated Page", TestSchemes::kGeneratedPageScheme, "..\\BBMgr_TestGenerated",
                   BBMgr_TestGenerated::Construct);
}
namespace misplaced {
BB_SCHEME_REGISTER("Test Misplaced Block", TestSchemes::kMisplacedScheme, "..\\BBMgr_TestMisplaced",
                   BBMgr_TestMisplaced::Construct);
}
namespace deselecting {
BB_SCHEME_REGISTER("Test Deselecting", TestSchemes::kDeselectingScheme, "..\\BBMgr_TestDeselecting",
                   BBMgr_TestDeselecting::Construct);
}

namespace TestSchemes {

const std::vector<uint8_t>& GeneratedPage(int socket_index)
{
    auto& pages = Generated();
    // All four pages are built together on the first call, so checking the first one is enough.
    if (pages[0].empty())
        for (int s = 0; s < 4; ++s) {
            // Seeds 0xC0, 0xD0, 0xE0 and 0xF0 make the sockets' pages differ at every byte outside
            // the 0xFF range filled below, so data sent to the wrong socket shows up.
            pages[s] = TestPattern(2176, static_cast<uint8_t>(0xC0 + 16 * s));
            // A good block's mark where the engine looks for it.
            std::fill(pages[s].begin() + 2048, pages[s].begin() + 2064, uint8_t{0xFF});
        }
    return pages.at(static_cast<size_t>(socket_index));
}

std::set<uint32_t>& DeselectBlocks()
{
    // The set lives as long as the process, so blocks added by one test remain for the next unless
    // cleared.
    static std::set<uint32_t> blocks;
    return blocks;
}

} // namespace TestSchemes
