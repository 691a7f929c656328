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

    // The host's protect operation: the OTP area's protection.
    int Protect() override;
    // Program status by READ STATUS; "MT29OTP pages are protected." when it
    // never reads ready and passed.
    int ProgStatusCheck() override;
    int BlankCheckOTP() override;
    int ProgramOTP(ImagePageInfo& window) override;
    int VerifyOTP(ImagePageInfo& window) override;
    int ReadOTP(ImagePageInfo& window) override;
    // All: every OTP sector inside the window, selected or not.
    virtual int ReadOTP(ImagePageInfo& window, bool all);
    // OTP mode through SET FEATURES at address 0x90.
    virtual void EnterOTPMode();
    virtual void ExitOTPMode();

    // One command cycle, then the column and row cycles of a page (each
    // socket its own block); rowOnly leaves the column cycles out.
    void CmdAddrLatch(uint8_t command, const uint32_t blocks[kSockets], uint32_t page, uint32_t column, bool rowOnly);
    // Polls READ STATUS; the sockets still failing (0 = all ready and passed).
    uint8_t StatusCheck(bool protect_check);

    // The special feature that selects the command style.
    static constexpr const char* kCommandStyleFeature = "MT29FCMD";

private:
    int OtpPassFamily(OtpPass pass, ImagePageInfo* window);
    void SetOtpFeature(uint8_t value);
};
