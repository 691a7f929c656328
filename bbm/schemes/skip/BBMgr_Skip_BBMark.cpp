// "Skip with Specail Bad Block Mark": "Skip Bad Blocks" whose bad-block mark
// is judged over spare words 0, 5 and a word the host names.
#include "bbm/schemes/skip/SkipStyleScheme.h"
#include "include/Kernel.h"

class BBMgr_Skip_BBMark : public SkipMarkListScheme {
public:
    using SkipMarkListScheme::SkipMarkListScheme;
    ~BBMgr_Skip_BBMark() override;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    int HasSpecialBBmark() override;

    static constexpr uint32_t kListEntries = 32;
};

BB_SCHEME_REGISTER("Skip with Specail Bad Block Mark", 60, "..\\BBMgr_Skip_BBMark", BBMgr_Skip_BBMark::Construct);

BBMgr_Skip_BBMark::~BBMgr_Skip_BBMark() { kern::dbg_printf("BBMgr_Skip_BBMark: dtor\n"); }

BadBlockMgr* BBMgr_Skip_BBMark::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_Skip_BBMark>(params);
}

void BBMgr_Skip_BBMark::Initialize()
{
    BadBlockMgr::Initialize();
    // The list and the features read for it stay from the first Initialize.
    if (m_SpecialBBmark_p)
        return;

    // Everything is read and checked before the list is taken, so that a
    // refused setting leaves no half-built list behind.
    uint32_t offset = 0;
    if (!SFValueGetPrivate("Bad Block Marker Offset", &offset, __LINE__, _BBFileName))
        return;
    uint32_t masks = 0;
    m_flash_prog_api_p->SFValueGet("Bad Block Mark Masks", &masks);
    WordSizeRequire(_BBFileName);
    // The offset is an entry of the list: on or past its last entry it would
    // overwrite the end code or lie outside the list.
    if (offset >= kListEntries - 1) {
        RaiseF(553, __LINE__, _BBFileName, "Invalid setting for \"Bad Block Marker Offset\" (%u, at most %u)", offset,
               kListEntries - 2);
        return;
    }
    // On a 16-bit bus the masks choose the code; any other value would leave
    // no word of the mark in the list, and the scan would find no bad block.
    uint16_t code = kMarkLowByteAnd;
    if (m_dev_word_size == 2) {
        switch (masks) {
        case 0: code = kMarkWholeAnd; break;
        case 1: code = kMarkLowByteAnd; break;
        case 2: code = kMarkHighByteAnd; break;
        default:
            RaiseF(553, __LINE__, _BBFileName, "Invalid setting for \"Bad Block Mark Masks\" (%u, at most 2)", masks);
            return;
        }
    }

    m_SpecialBBmark_p = MarkListRequire(kListEntries, _BBFileName);
    if (!m_SpecialBBmark_p)
        return;
    m_SpecialBBmark_p[0] = code;
    m_SpecialBBmark_p[5] = code;
    m_SpecialBBmark_p[offset] = code;
    if (m_dev_word_size == 2) {
        // Words 1 to 4 are never part of the mark on a 16-bit bus.
        for (int k = 1; k <= 4; ++k)
            m_SpecialBBmark_p[k] = kMarkSkip;
    }
    m_SpecialBBmark_p[kListEntries - 1] = kMarkEnd;
}

int BBMgr_Skip_BBMark::HasSpecialBBmark() { return 1; }
