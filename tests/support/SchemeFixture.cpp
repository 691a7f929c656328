/*
 * Builds one bad-block scheme per test and drives it by direct calls in the engine's order. A
 * geometry becomes the construction record, the registry turns that into a scheme, and the set-up
 * and scan reports follow. The scheme pointer is shared state: ReportScan, Translate and PageFor
 * need a scheme that was built or adopted before. SetUp and TearDown bracket this with a check
 * that host memory and the buffer pool end as they began.
 */
#include "support/SchemeFixture.h"

#include <algorithm>

#include "frame/LM_Phapi.h"

void SchemeTest::SetUp()
{
    SimTest::SetUp();
    RegisterHost();
    // Where the pool's next entry starts now; TearDown expects it there again.
    m_pool_top = LM_Phapi::AlignedBufGet(4);
    // Freed at once, since only the address is wanted; an entry still held would shift the one
    // TearDown compares.
    LM_Phapi::AlignedBufFree(m_pool_top);
}

void SchemeTest::TearDown()
{
    // The scheme goes first, or memory it still owns would count as a leak in the next check.
    Destroy();
    EXPECT_TRUE(host().CheckNoLeaks()) << "host memory not returned by the scheme";
    // Every pool entry the test took is popped again.
    void* top = LM_Phapi::AlignedBufGet(4);
    LM_Phapi::AlignedBufFree(top);
    EXPECT_EQ(top, m_pool_top) << "pool entries left behind";
    SimTest::TearDown();
}

BadBlockMgr::BB_SCHEME_PARAMS SchemeTest::Params(const SchemeGeometry& g)
{
    BadBlockMgr::BB_SCHEME_PARAMS p{};
    p.dev_blocks = g.dev_blocks;
    p.img_blocks = g.img_blocks;
    p.pages_per_block = g.pages_per_block;
    p.blk_bad_max = g.blk_bad_max;
    p.main_words = g.main_words;
    p.spare_words = g.spare_words;
    p.api_p = &host();
    p.bus_width = g.bus_width;
    p.die_avail_start = g.die_avail_start;
    p.die_image_start = g.die_image_start;
    p.die_avail_end = g.die_avail_end;
    p.die_image_end = g.die_image_end;
    p.dev_avail_size = g.dev_avail_size;
    return p;
}

BadBlockMgr* SchemeTest::Construct(uint32_t id, const SchemeGeometry& g)
{
    // Set before Construct runs, because the parameter record itself carries no scheme id.
    host().SetFeature(BadBlockMgr::m_spec_func_BB_type, id);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params(g);
    m_scheme = BadBlockMgr::Construct(&p);
    return m_scheme;
}

BadBlockMgr* SchemeTest::Build(uint32_t id, const SchemeGeometry& g)
{
    BadBlockMgr* s = Construct(id, g);
    // Without a scheme the set-up calls are skipped and the caller gets null to assert on.
    if (s) {
        s->GetBadBlockMarkOffset();
        s->Initialize();
        s->NewImageDataNotify();
    }
    return s;
}

void SchemeTest::Destroy()
{
    if (m_scheme) {
        BadBlockMgr* s = m_scheme;
        // Cleared before DeleteObj, so that an exception raised there cannot lead TearDown to
        // delete the scheme a second time.
        m_scheme = nullptr;
        s->DeleteObj();
    }
}

bool SchemeTest::ReportScan(const SocketBadBlocks& bad)
{
    BadBlockMgr* s = m_scheme;
    std::vector<uint8_t> info(std::max<uint32_t>(s->m_dev_blocks, 1), 0);
    // Folds the per-socket lists into one mask per block: block 7 bad on socket indexes 0 and 2
    // gives 1 | 4 = 5, hence a single report. Duplicates change nothing, and blocks beyond the
    // device are dropped.
    for (int i = 0; i < 4; ++i)
        for (uint32_t b : bad[i])
            if (b < info.size())
                info[b] |= static_cast<uint8_t>(1u << i);
    s->NewDevicesNotify();
    for (uint32_t b = 0; b < info.size(); ++b)
        if (info[b])
            s->ReportBadBlock(info[b], b);
    s->ReportBackBadBlock(info.data());
    s->PostBadBlockInfo();
    return s->BadBlocksReadNotify();
}

std::array<unsigned long, 4> SchemeTest::Translate(unsigned long blk)
{
    std::array<unsigned long, 4> phys{};
    m_scheme->BlockNumTranslate(blk, phys.data());
    return phys;
}

SchemeTest::SchemePage SchemeTest::PageFor(unsigned long blk, unsigned long page, int s, std::optional<uint8_t> fill)
{
    const uint64_t page_bytes = m_scheme->m_page_sz_bytes;
    const uint64_t block_bytes = page_bytes * m_scheme->m_pages_per_blk;
    ImagePageInfo w = host().MakeWindow(blk * block_bytes, static_cast<uint32_t>(block_bytes),
                                        static_cast<uint32_t>(blk), 1);
    if (fill)
        std::fill(w.beg_data_p, w.beg_data_p + block_bytes, *fill);
    // Copied after the fill, so window_kept tells only of changes PageDataGet made.
    const std::vector<uint8_t> before(w.beg_data_p, w.beg_data_p + block_bytes);
    SchemePage out;
    unsigned char* data[4] = {};
    m_scheme->PageDataGet(blk, page, out.mode, data, w);
    out.window_kept = std::equal(before.begin(), before.end(), w.beg_data_p);
    // In common mode one page serves every socket and sits in entry 0; otherwise each socket index
    // has its own entry. A null entry leaves bytes empty.
    const unsigned char* p = data[out.mode == BadBlockMgr::DATA_MODE_COMMON ? 0 : s];
    if (p)
        out.bytes.assign(p, p + page_bytes);
    return out;
}
