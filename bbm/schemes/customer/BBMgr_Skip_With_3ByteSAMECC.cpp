// "Skip With 3ByteSAMECC" (unique ID 295): the 256-partition QMP layout of
// "BBM_Visteon" under a name of its own. It writes no spare-area code: the
// partition skip is all it does.
#include "bbm/schemes/customer/CustomerPageSizes.h"
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_Skip_With_3ByteSAMECC : public QmpPartitionEngine<256, false> {
public:
    BBMgr_Skip_With_3ByteSAMECC(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_With_3ByteSAMECC() override { kern::dbg_printf("BBMgr_Skip_With_3ByteSAMECC: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_Skip_With_3ByteSAMECC>(params);
    }
};

BB_SCHEME_REGISTER("Skip With 3ByteSAMECC", 295, "..\\BBMgr_Skip_With_3ByteSAMECC",
                   BBMgr_Skip_With_3ByteSAMECC::Construct);

namespace {
const BBMgr_Skip_With_3ByteSAMECC::Style kStyle{
    _BBFileName, "QMP", nullptr, "SKT ", kCustomerPageSizes, true, true,
};
} // namespace

BBMgr_Skip_With_3ByteSAMECC::BBMgr_Skip_With_3ByteSAMECC(BB_SCHEME_CTOR_PARAMS)
    : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle)
{
}
