// "BBM_Visteon" (unique ID 265): the QMP partition engine over 256
// partitions ("QMP Partition 1 Start" to "QMP Partition 256 Length", every
// one required, names built as they are read), on main areas of 512, 2048
// or 4096 bytes.
#include "bbm/schemes/customer/CustomerPageSizes.h"
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_Visteon : public QmpPartitionEngine<256, false> {
public:
    BBMgr_Visteon(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Visteon() override { kern::dbg_printf("BBMgr_Visteon: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_Visteon>(params); }
};

BB_SCHEME_REGISTER("BBM_Visteon", 265, "..\\BBMgr_Visteon", BBMgr_Visteon::Construct);

namespace {
const BBMgr_Visteon::Style kStyle{
    _BBFileName, "QMP", nullptr, "SKT ", kCustomerPageSizes, true, true,
};
} // namespace

BBMgr_Visteon::BBMgr_Visteon(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}
