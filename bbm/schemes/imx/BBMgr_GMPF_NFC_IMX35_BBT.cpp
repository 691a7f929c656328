// "Generic MPF NFC BBT ECC" (unique ID 220): partitions on the controller-ECC
// template with the i.MX35 controller's table (ImxNfcTable.h). "BBT
// Enabled" 0 turns the table on (any other value leaves the last two blocks
// to the image); all four sectors of a table page are coded; on a 16-bit bus
// the page's byte pairs are exchanged after the codes, when job parameter 8
// is 0.
#include "bbm/schemes/imx/ImxCodes.h"
#include "bbm/schemes/imx/ImxNfcTable.h"

class BBMgr_GMPF_NFC_IMX35_BBT : public ImxNfcTable {
public:
    BBMgr_GMPF_NFC_IMX35_BBT(BB_SCHEME_CTOR_PARAMS);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

BB_SCHEME_REGISTER("Generic MPF NFC BBT ECC", 220, "..\\BBMgr_GMPF_NFC_IMX35_BBT.cpp",
                   BBMgr_GMPF_NFC_IMX35_BBT::Construct);

namespace {
// Its errors name the source without the extension.
const ControllerEccPartition::Style kStyle = ControllerEccPartition::TemplateStyle("..\\BBMgr_GMPF_NFC_IMX35_BBT");
const ImxNfcTable::Variant kVariant{
    .ecc = {.name = "BBMgr_GMPF_NFC_BBT_ECC", .table = &MtdBbtPattern::kI35},
    .sector_code = &ComputeNFC_ECC_IMX35,
    .bbt_setting = true,
    .max_blocks = 8192,
    .erased_later_pages = false,
    .sector1_past_2048 = false,
    .kernel_traces = false,
    .pre_prog_line = true,
};
} // namespace

BBMgr_GMPF_NFC_IMX35_BBT::BBMgr_GMPF_NFC_IMX35_BBT(BB_SCHEME_CTOR_PARAMS)
    : ImxNfcTable(BB_SCHEME_CTOR_ARGS, kStyle, kVariant)
{
}

BadBlockMgr* BBMgr_GMPF_NFC_IMX35_BBT::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_GMPF_NFC_IMX35_BBT>(params);
}
