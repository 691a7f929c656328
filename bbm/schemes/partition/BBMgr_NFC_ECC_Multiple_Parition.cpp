// "NFC MPF" (unique ID 129): the generic partition scheme with a
// special-mark table of its own, always offered to the engine, and bad
// blocks filled with zeros at the first program.
#include <memory>
#include <new>

#include "bbm/schemes/partition/BBMgr_GenericMPF.h"
#include "include/Kernel.h"

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    BBMgr_NFC_ECC_Multiple_Parition(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_NFC_ECC_Multiple_Parition() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_NFC_ECC_Multiple_Parition>(params);
    }

    int FillBadBlocksWithZeros() override { return 1; }
    int HasSpecialBBmark() override { return 1; }
    // The list Initialize builds stays allocated but is not handed out.
    uint16_t* GetSpecialBBmark() override { return m_pNfcBBmark.get(); }

private:
    static constexpr uint32_t kEntries = 64;
    // From the module's heap; returned with the object (also when the
    // constructor raises).
    std::unique_ptr<uint16_t[]> m_pNfcBBmark;
};

BB_SCHEME_REGISTER("NFC MPF", 129, "..\\BBMgr_NFC_ECC_Multiple_Partition",
                   BBMgr_NFC_ECC_Multiple_Parition::Construct);

BBMgr_NFC_ECC_Multiple_Parition::BBMgr_NFC_ECC_Multiple_Parition(BB_SCHEME_CTOR_PARAMS)
    : BBMgr_GenericMPF(BB_SCHEME_CTOR_ARGS)
{
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName,
                                           "device data width specified niether 16 nor 8!?");
        return;
    }
    m_pNfcBBmark.reset(new (std::nothrow) uint16_t[kEntries]());
    if (!m_pNfcBBmark) {
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName,
                                           "Not enough memory for the special bad block mark table");
        return;
    }
    uint16_t* table = m_pNfcBBmark.get();
    if (m_dev_word_size == 1) {
        table[0] = 3;
        table[53] = 3;
        table[54] = 15;
    } else {
        table[0] = 1;
        table[5] = 1;
        table[6] = 15;
    }
}

BBMgr_NFC_ECC_Multiple_Parition::~BBMgr_NFC_ECC_Multiple_Parition()
{
    kern::dbg_printf("BBMgr_NFC_ECC_Multiple_Parition: dtor\n");
}
