#include "bbm/schemes/partition/BBMgr_QualcommMPF.h"

#include "include/Kernel.h"

BB_SCHEME_REGISTER("Qualcomm Multiple Partition style", 26, "..\\BBMgr_QualcommMPF", BBMgr_QualcommMPF::Construct);

const uint32_t BBMgr_QualcommMPF::kPageSizes[5] = {512, 2048, 4096, 8192, 0};

const BBMgr_QualcommMPF::Style& BBMgr_QualcommMPF::QualcommMPFStyle()
{
    static const Style style{
        _BBFileName, "QMP", &PartitionTable::kQmpNames, "SKT ", kPageSizes, true, true,
    };
    return style;
}

BBMgr_QualcommMPF::BBMgr_QualcommMPF(BB_SCHEME_CTOR_PARAMS)
    : QmpPartitionEngine(BB_SCHEME_CTOR_ARGS, QualcommMPFStyle())
{
}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() { kern::dbg_printf("BBMgr_QualcommMPF: dtor\n"); }

BadBlockMgr* BBMgr_QualcommMPF::Construct(BB_SCHEME_PARAMS* params)
{
    return ConstructScheme<BBMgr_QualcommMPF>(params);
}
