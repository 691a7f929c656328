// "Skip with Partition V21 style" (unique ID 215): the scheme of "Skip with
// Partition style" (66) with a special range of blocks that are used in
// pairs. The range is "SWP: Special Range Start Block" to "SWP: Special
// Range End Block" (optional, 509 and 3708 by default) and must hold an even
// number of blocks; its pairs are Start + 2k and the block after it. A pair
// with a bad block is skipped whole: its good half is counted against the
// partition's reserve like a bad block and receives no data, so that inside
// the range data always lie on whole good pairs. Everything else is 66's:
// up to 28 partitions in pages, reserves and the blocks outside the
// partitions out of the job, the 64-entry special-mark list.
#include "bbm/schemes/partition/SkipPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_SkipMPF_V21 : public SkipPartitionEngine<28> {
public:
    BBMgr_SkipMPF_V21(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_SkipMPF_V21() override { kern::dbg_printf("BBMgr_SkipMPF_V21: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_SkipMPF_V21>(params); }

    uint32_t m_dwSpecialRangeStart = 509;
    uint32_t m_dwSpecialRangeEnd = 3708;

protected:
    void SchemeFeaturesRead() override;
    PartitionMap::Table MapTable() override;
};

BB_SCHEME_REGISTER("Skip with Partition V21 style", 215, "..\\BBMgr_SkipMPF_V21", BBMgr_SkipMPF_V21::Construct);

namespace {
const BBMgr_SkipMPF_V21::Style kStyle{_BBFileName, true, 0, true};
} // namespace

BBMgr_SkipMPF_V21::BBMgr_SkipMPF_V21(BB_SCHEME_CTOR_PARAMS) : SkipPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}

void BBMgr_SkipMPF_V21::SchemeFeaturesRead()
{
    uint32_t start = 509;
    uint32_t end = 3708;
    m_flash_prog_api_p->SFValueGet("SWP: Special Range Start Block", &start);
    m_flash_prog_api_p->SFValueGet("SWP: Special Range End Block", &end);
    // End - Start + 1 blocks; a range that ends before it starts is empty.
    const int64_t blocks = int64_t{end} - int64_t{start} + 1;
    if (blocks % 2 != 0) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, m_style_p->file,
                                           "The special Range must have even number of blocks!");
        return;
    }
    m_dwSpecialRangeStart = start;
    m_dwSpecialRangeEnd = end;
}

PartitionMap::Table BBMgr_SkipMPF_V21::MapTable()
{
    PartitionMap::Table t = SkipPartitionEngine::MapTable();
    t.pair_first = m_dwSpecialRangeStart;
    t.pair_last = m_dwSpecialRangeEnd;
    return t;
}
