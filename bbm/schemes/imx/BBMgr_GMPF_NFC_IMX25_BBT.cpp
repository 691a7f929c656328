// "Generic MPF NFC IMX25 BBT" (unique ID 252): partitions on the
// controller-ECC template with the i.MX25 controller's table (ImxNfcTable.h).
// The table is always written ("BBT Enabled" plays no part): page 0 of the
// two table blocks for each active socket (the others get an erased page),
// the later pages of those blocks erased. Only sector 0 is coded, and sector
// 1 too on devices of more than 2,048 blocks; on a 16-bit bus the byte pairs
// are always exchanged, before the codes. Its page lines go to the kernel's
// debug print.
#include "bbm/schemes/imx/ImxCodes.h"
#include "bbm/schemes/imx/ImxNfcTable.h"

class BBMgr_GMPF_NFC_IMX25_BBT : public ImxNfcTable {
public:
    BBMgr_GMPF_NFC_IMX25_BBT(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The name of IsPartitionUsed in this class.
    bool IspartUsed(unsigned long n) { return IsPartitionUsed(n); }
};

BB_SCHEME_REGISTER("Generic MPF NFC IMX25 BBT", 252, "..\\BBMgr_GMPF_NFC_IMX25_BBT.cpp",
                   BBMgr_GMPF_NFC_IMX25_BBT::Construct);

namespace {
// Its errors name the source without the extension.
const ControllerEccPartition::Style kStyle = ControllerEccPartition::TemplateStyle("..\\BBMgr_GMPF_NFC_IMX25_BBT");
const ImxNfcTable::Variant kVariant{
    .ecc = {.name = "BBMgr_GMPF_NFC_IMX25_BBT", .table = &MtdBbtPattern::kI25},
    .sector_code = &ComputeNFC_ECC_IMX25,
    .bbt_setting = false,
    .max_blocks = 4096,
    .erased_later_pages = true,
    .sector1_past_2048 = true,
    .kernel_traces = true,
    .pre_prog_line = false,
};
} // namespace

BBMgr_GMPF_NFC_IMX25_BBT::BBMgr_GMPF_NFC_IMX25_BBT(BB_SCHEME_CTOR_PARAMS)
    : ImxNfcTable(BB_SCHEME_CTOR_ARGS, kStyle, kVariant)
{
}

BadBlockMgr* BBMgr_GMPF_NFC_IMX25_BBT::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_GMPF_NFC_IMX25_BBT>(params);
}
