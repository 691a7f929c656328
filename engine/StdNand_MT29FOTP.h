// StdNand_MT29FOTP: the device family whose one-time-programmable pages are
// reached through SET FEATURES (OTP mode) or, when the special feature
// "MT29FCMD" is 0 or absent, through the dedicated OTP commands. It adds the
// host's protect operation and checks program status with READ STATUS.
#pragma once

#include "engine/stdnand.h"

class StdNand_MT29FOTP : public StdNand {
public:
    StdNand_MT29FOTP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                     uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
                     uint32_t dev_avail_max, bool use8bit_mark, NAND_OTP_Info* otp);
    StdNand_MT29FOTP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                     uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end, uint32_t die_img_end,
                     uint32_t dev_avail_max, bool use8bit_mark, NAND_OTP_Info* otp, NandDieInfo* dies);
    StdNand_MT29FOTP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* nand,
                     NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type,
                     uint64_t die_avail_start, uint64_t die_img_start, uint64_t die_avail_end, uint64_t die_img_end,
                     uint64_t dev_avail_max, bool use8bit_mark);
    ~StdNand_MT29FOTP() override;

    static StdNand_MT29FOTP* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                                       uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                                       uint32_t die_img_end, uint32_t dev_avail_max, bool use8bit_mark,
                                       NAND_OTP_Info* otp);
    static StdNand_MT29FOTP* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* nand,
                                       uint32_t die_avail_start, uint32_t die_img_start, uint32_t die_avail_end,
                                       uint32_t die_img_end, uint32_t dev_avail_max, bool use8bit_mark,
                                       NAND_OTP_Info* otp, NandDieInfo* dies);
    static StdNand_MT29FOTP* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups,
                                       StdNandParamsPins* nand, NAND_OTP_Info* otp, NandDieInfo* dies,
                                       DEVPARMS_64* parms64, ALGO_TYPE_E type, uint64_t die_avail_start,
                                       uint64_t die_img_start, uint64_t die_avail_end, uint64_t die_img_end,
                                       uint64_t dev_avail_max, bool use8bit_mark);
};
