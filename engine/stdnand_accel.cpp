// StdNand: the passes that run on the FPGA's page state machine and on the
// Velocast stream. Until they are built here, an accelerated FPGA's data
// operations are refused as not supported rather than run another way.
#include "engine/stdnand.h"

int StdNand::Program_SM(ImagePageInfo&)
{
    Raise(33, __LINE__, nullptr);
    return kResultProgramFailed;
}

int StdNand::Verify_SM(ImagePageInfo&)
{
    Raise(33, __LINE__, nullptr);
    return kResultVerifyFailed;
}

int StdNand::BlankCheck_SM()
{
    Raise(33, __LINE__, nullptr);
    return kResultBlankFailed;
}

int StdNand::PV_VC(ImagePageInfo&, DEV_OP_E op)
{
    Raise(33, __LINE__, nullptr);
    return op == PROGRAM ? kResultProgramFailed : kResultVerifyFailed;
}
