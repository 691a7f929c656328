// "HUMAX UBI Style" (unique ID 250): the UBI image-header layout with the
// blank-block check of "H4XX UBIFS Style", and erase-counter pages of its
// own: the header with every 32-bit word byte-reversed but the image
// sequence number, copied as the image stores it (the CRC is that of the
// words reversed back), then each sector's t = 4 BCH code over GF(2^14) in
// the spare area.
#include <cstring>
#include <utility>

#include "bbm/codes/SectorSpareBch.h"
#include "bbm/schemes/reserved_area/ReservedAreaCodes.h"
#include "bbm/schemes/reserved_area/UbiScheme.h"
#include "bbm/schemes/skip/ByteFields.h"
#include "include/Kernel.h"

class BBMgr_HUMAXUBI : public UbiScheme {
public:
    BBMgr_HUMAXUBI(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_HUMAXUBI() override { kern::dbg_printf("BBMgr_HUMAXUBI: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_HUMAXUBI>(params); }

    // Each 512-byte sector's code into bytes 9-15 of its 16-byte spare chunk.
    void CalculateSpareData(uint8_t* page, uint8_t* spare)
    {
        SetSpareAreaValues(page, m_mainarea_sz_bytes, spare, PageBytes() - m_mainarea_sz_bytes, SectorBchGf14T4);
    }
    // Reverses the four bytes of every 32-bit group.
    static void SwapBuff(uint8_t* buffer, uint32_t bytes)
    {
        for (uint32_t k = 0; k + 3 < bytes; k += 4) {
            std::swap(buffer[k], buffer[k + 3]);
            std::swap(buffer[k + 1], buffer[k + 2]);
        }
    }

protected:
    bool EcPageBuild(uint32_t k) override;
};

BB_SCHEME_REGISTER("HUMAX UBI Style", 250, "..\\BBMgr_HUMAX_UBI", BBMgr_HUMAXUBI::Construct);

BBMgr_HUMAXUBI::BBMgr_HUMAXUBI(BB_SCHEME_CTOR_PARAMS)
    : UbiScheme(BB_SCHEME_CTOR_ARGS, {.file = _BBFileName,
                                      .count_zero_line = 331,
                                      .blank_start_line = 361,
                                      .blank_end_line = 362,
                                      .end_part_line = 657,
                                      .clamp = false,
                                      .blank_check = true,
                                      .deselect = 1,
                                      .tail_left = false})
{
}

bool BBMgr_HUMAXUBI::EcPageBuild(uint32_t k)
{
    uint8_t seq[4];
    uint8_t* page;
    if (!EcPageStart(k, seq, page))
        return false;
    if (page == nullptr)
        return true;
    // The stored form: the header's words reversed, the sequence number as
    // the image has it.
    EcHeaderTableOrder(page, seq);
    SwapBuff(page, kEcHeaderBytes);
    std::memcpy(page + 24, seq, 4);
    uint8_t check[60];
    std::memcpy(check, page, sizeof check);
    SwapBuff(check, sizeof check);
    PutLe32(page + 60, UbiCrc32(0xFFFFFFFFu, check, sizeof check));
    CalculateSpareData(page, page + m_mainarea_sz_bytes);
    if (m_dev_word_size == 2)
        SwapEndianBuff(page, PageBytes());
    return true;
}
