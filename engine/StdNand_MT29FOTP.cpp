#include "engine/StdNand_MT29FOTP.h"

#include "include/Kernel.h"

StdNand_MT29FOTP::StdNand_MT29FOTP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                                   uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                                   uint32_t die_img_end, uint32_t dev_avail_max, bool use8bit_mark,
                                   NAND_OTP_Info* otp)
    : StdNand(parms, pins, sectors, nand, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_max,
              use8bit_mark, otp)
{
}

StdNand_MT29FOTP::StdNand_MT29FOTP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                                   uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                                   uint32_t die_img_end, uint32_t dev_avail_max, bool use8bit_mark,
                                   NAND_OTP_Info* otp, NandDieInfo* dies)
    : StdNand(parms, pins, sectors, nand, die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_max,
              use8bit_mark, otp, dies)
{
}

StdNand_MT29FOTP::StdNand_MT29FOTP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* nand,
                                   NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type,
                                   uint64_t die_avail_start, uint64_t die_img_start, uint64_t die_avail_end,
                                   uint64_t die_img_end, uint64_t dev_avail_max, bool use8bit_mark)
    : StdNand(parms, pins, groups, nand, otp, dies, parms64, type, die_avail_start, die_img_start, die_avail_end,
              die_img_end, dev_avail_max, use8bit_mark)
{
}

StdNand_MT29FOTP::~StdNand_MT29FOTP() = default;

StdNand_MT29FOTP* StdNand_MT29FOTP::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                                              StdNandParamsPins* nand, uint32_t die_avail_start,
                                              uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
                                              uint32_t dev_avail_max, bool use8bit_mark, NAND_OTP_Info* otp)
{
    return CreateInPool<StdNand_MT29FOTP>(CtorRefusal(parms, nand, false), parms, pins, sectors, nand,
                                          die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_max,
                                          use8bit_mark, otp);
}

StdNand_MT29FOTP* StdNand_MT29FOTP::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                                              StdNandParamsPins* nand, uint32_t die_avail_start,
                                              uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
                                              uint32_t dev_avail_max, bool use8bit_mark, NAND_OTP_Info* otp,
                                              NandDieInfo* dies)
{
    return CreateInPool<StdNand_MT29FOTP>(CtorRefusal(parms, nand, false), parms, pins, sectors, nand,
                                          die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_max,
                                          use8bit_mark, otp, dies);
}

StdNand_MT29FOTP* StdNand_MT29FOTP::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups,
                                              StdNandParamsPins* nand, NAND_OTP_Info* otp, NandDieInfo* dies,
                                              DEVPARMS_64* parms64, ALGO_TYPE_E type, uint64_t die_avail_start,
                                              uint64_t die_img_start, uint64_t die_avail_end, uint64_t die_img_end,
                                              uint64_t dev_avail_max, bool use8bit_mark)
{
    return CreateInPool<StdNand_MT29FOTP>(CtorRefusal(parms, nand, false), parms, pins, groups, nand, otp, dies,
                                          parms64, type, die_avail_start, die_img_start, die_avail_end, die_img_end,
                                          dev_avail_max, use8bit_mark);
}
