// "Humax Multiple Partition style" (unique ID 154): the QMP partition
// engine on main areas of 512, 2048 or 4096 bytes, refusing a used
// partition whose data do not fit between its Start and End.
#include "bbm/schemes/customer/CustomerPageSizes.h"
#include "bbm/schemes/partition/QmpPartitionEngine.h"
#include "include/Kernel.h"

class BBMgr_HumaxHDRMPF : public QmpPartitionEngine<16> {
public:
    BBMgr_HumaxHDRMPF(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_HumaxHDRMPF() override { kern::dbg_printf("BBMgr_HumaxHDRMPF: dtor\n"); }

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return ConstructScheme<BBMgr_HumaxHDRMPF>(params); }

protected:
    void PartitionCheck(uint32_t k) override;
};

BB_SCHEME_REGISTER("Humax Multiple Partition style", 154, "..\\BBMgr_HumaxHDRMPF", BBMgr_HumaxHDRMPF::Construct);

namespace {
const BBMgr_HumaxHDRMPF::Style kStyle{
    _BBFileName, "QMP", &PartitionTable::kQmpNames, "SKT ", kCustomerPageSizes, true, true,
};
} // namespace

BBMgr_HumaxHDRMPF::BBMgr_HumaxHDRMPF(BB_SCHEME_CTOR_PARAMS) : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, kStyle) {}

// A Length above End - Start + 1 would lay the data past the partition's
// End; a Length below it keeps the rest as the partition's reserve. An
// unused partition has no bounds to hold its Length against.
void BBMgr_HumaxHDRMPF::PartitionCheck(uint32_t k)
{
    if (IsPartitionUsed(k) && m_dwPartLength[k] > m_dwPartSize[k])
        m_flash_prog_api_p->ExceptionThrow(553, __LINE__, _BBFileName, "Partition length exceeds Partition size.");
}
