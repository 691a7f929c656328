// "Qualcomm Multi PartFormat 2.1" (unique ID 306): the QMP v2.1 partition
// engine with the Multi PartFormat reading of the table: the data offset in
// blocks is one less than "QMP Data Offset" gives (so the feature must hold
// at least one block), each Length loses its top bit, and the partition
// count, the offset and each Length are posted to the event log.
#include "bbm/schemes/partition/QmpV21PartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_QualcommMultiFormat_21 : public QmpV21PartitionEngine {
public:
    BBMgr_QualcommMultiFormat_21(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_QualcommMultiFormat_21() override { kern::dbg_printf("BBMgr_QualcommMultiFormat_21: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return ConstructScheme<BBMgr_QualcommMultiFormat_21>(params);
    }
};

BB_SCHEME_REGISTER("Qualcomm Multi PartFormat 2.1", 306, "..\\BBMgr_QualcommMultiFormat_21",
                   BBMgr_QualcommMultiFormat_21::Construct);

namespace {
const BBMgr_QualcommMultiFormat_21::Style kStyle{_BBFileName, "DUT", true, false};
} // namespace

BBMgr_QualcommMultiFormat_21::BBMgr_QualcommMultiFormat_21(BB_SCHEME_CTOR_PARAMS)
    : QmpV21PartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle)
{
}
