#include "bbm/schemes/skip/RequiredGoodSkipScheme.h"

#include "include/Kernel.h"

RequiredGoodSkipScheme::RequiredGoodSkipScheme(const char* class_name, const MarkCode* marks8, int marks8_count,
                                               const char* file, BB_SCHEME_CTOR_PARAMS)
    : SkipMarkListScheme(BB_SCHEME_CTOR_ARGS), m_file(file), m_class_name(class_name), m_marks8(marks8),
      m_marks8_count(marks8_count)
{
}

void RequiredGoodSkipScheme::Initialize()
{
    BadBlockMgr::Initialize();
    LargePageRequire(m_file);
    RequiredGoodAreaSet();
    // A list built by an earlier Initialize stays as it is. Without host
    // memory there is no list: nothing asks for it, as the scheme has no
    // special mark.
    if (m_SpecialBBmark_p)
        return;
    WordSizeRequire(m_file);
    m_SpecialBBmark_p = MarkListAlloc(m_spare_sz_words);
    if (!m_SpecialBBmark_p)
        return;
    if (m_dev_word_size == 1) {
        for (int k = 0; k < m_marks8_count; ++k)
            m_SpecialBBmark_p[m_marks8[k].entry] = m_marks8[k].code;
    } else {
        m_SpecialBBmark_p[0] = kMarkWholeAnd;
    }
}

int RequiredGoodSkipScheme::ReportBadBlock(unsigned short socket_mask, unsigned long blk)
{
    if (!m_is_initialized) {
        m_flash_prog_api_p->ExceptionThrow(32, __LINE__, m_file, "not intialized");
        return 0;
    }
    const uint64_t first = m_dwReqGoodStart;
    const uint64_t end = first + m_dwReqGoodCount;
    const bool required = first <= blk && blk < end;
    int result = 0;
    for (int i = 0; i < kMaxSockets; ++i) {
        const unsigned bit = 1u << i;
        if (!(socket_mask & bit))
            continue;
        if (!required) {
            BadBlockMgr::ReportBadBlock(static_cast<unsigned short>(bit), blk);
            continue;
        }
        ++m_bad_blk_found[i];
        kern::dbg_printf("%s::ReportBadBlock() ERROR:  badblk#%lu found within the block#%u~#%u is not allowed\n",
                         m_class_name, blk, m_dwReqGoodStart,
                         static_cast<uint32_t>(uint64_t{m_dwReqGoodStart} + m_dwReqGoodCount - 1));
        const uint64_t address = uint64_t{blk} * 4096 + 2048;
        if (m_flash_prog_api_p->MisCompareReport(AlgorithmTypes::READ, static_cast<uint8_t>(bit), address, 0) == 0)
            result = 1;
    }
    return result;
}

int RequiredGoodSkipScheme::HasSpecialBBmark() { return 0; }
