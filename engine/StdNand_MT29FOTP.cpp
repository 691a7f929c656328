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

// ---------------------------------------------------------------------------
// OTP mode, commands and status

void StdNand_MT29FOTP::SetOtpFeature(uint8_t value)
{
    Command(0xEF);
    m_NandAPI_p->AddrWriteSet(0x90, 0x90, 0x90, 0x90);
    const uint8_t bytes[4] = {value, 0x00, 0x00, 0x00};
    m_NandAPI_p->DataWriteBuff8(bytes, 4);
}

void StdNand_MT29FOTP::EnterOTPMode()
{
    SetOtpFeature(0x01);
}

void StdNand_MT29FOTP::ExitOTPMode()
{
    SetOtpFeature(0x00);
}

void StdNand_MT29FOTP::CmdAddrLatch(uint8_t command, const uint32_t blocks[kSockets], uint32_t page, uint32_t column,
                                    bool rowOnly)
{
    Command(command);
    if (Parms().reserved2 & 0x10000)
        CePulse();
    AddressCycles(blocks, page, column, rowOnly);
}

uint8_t StdNand_MT29FOTP::StatusCheck(bool protect_check)
{
    Command(0x70);
    // Status bits 0, 1, 5, 6 are compared, and bit 7 outside a protect check.
    if (protect_check)
        CompareSet(0x60, 0xFF9C);
    else
        CompareSet(0xE0, 0xFF1C);
    uint16_t failing = 0;
    for (uint32_t n = 0; n < Parms().prog_timeout; ++n) {
        failing = m_NandAPI_p->m_GangSktBase_p.read();
        if (!failing)
            return 0;
        Spin(10);
    }
    if (!protect_check)
        Post("MT29OTP pages are protected.");
    return static_cast<uint8_t>(failing & 0xFF);
}

int StdNand_MT29FOTP::ProgStatusCheck()
{
    const uint8_t failing = StatusCheck(false);
    if (failing && !MisCompare(PROGRAM, failing, 0, m_NandAPI_p->m_CompareReg_p.read()))
        return kResultProgramFailed;
    return 0;
}

// ---------------------------------------------------------------------------
// The OTP passes

int StdNand_MT29FOTP::OtpPassFamily(OtpPass pass, ImagePageInfo* window)
{
    const bool features = Feature(kCommandStyleFeature, 0) != 0;
    SwitchToDie(0);
    CeLow();
    if (features)
        EnterOTPMode();
    if (pass == OtpPass::Blank)
        kern::dbg_printf("StdNand_MT29FOTP::BlankCheckOTP()\n");

    const NAND_OTP_Info& otp = *m_OTPInfo_p;
    int result = 0;
    uint32_t i = 0;
    for (; i < otp.num_otp_sectors && result == 0; ++i) {
        const NandOtpSector& sector = otp.otp_sectors[i];
        if (!OtpSectorTaken(pass, window, sector.sector))
            continue;
        switch (pass) {
        case OtpPass::Read:
        case OtpPass::ReadAll:
            kern::dbg_printf("StdNand_MT29FOTP::ReadOTP() sector #%d\n", static_cast<int>(i));
            break;
        case OtpPass::Verify:
            kern::dbg_printf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", static_cast<int>(i));
            break;
        case OtpPass::Program:
            kern::dbg_printf("StdNand_MT29FOTP::ProgramOTP() sector #%d\n", static_cast<int>(i));
            break;
        case OtpPass::Blank:
            break;
        }
        uint32_t words = 0;
        uint8_t* data = OtpSectorWords(pass, window, sector, &words);
        const uint32_t blocks[kSockets] = {sector.block, sector.block, sector.block, sector.block};
        const uint32_t address = DeviceAddrCompute(sector.block, sector.page);
        if (pass == OtpPass::Program) {
            CmdAddrLatch(features ? 0x80 : 0xA0, blocks, sector.page, sector.column, false);
            PageProgramGang(data, words);
            Command(0x10);
            Spin(10);
            const uint8_t failing = StatusCheck(false);
            if (failing && !MisCompare(PROGRAM, failing, 0, m_NandAPI_p->m_CompareReg_p.read()))
                result = kResultProgramFailed;
            continue;
        }
        CmdAddrLatch(features ? 0x00 : 0xAF, blocks, sector.page, sector.column, false);
        Command(0x30);
        Spin((m_read_timeout + 20) * 10);
        if (pass == OtpPass::Verify)
            result = CompareWordsReported(data, words, address, VERIFY, kResultVerifyFailed);
        else if (pass == OtpPass::Blank)
            result = CompareWordsReported(nullptr, words, address, BLANKCHECK, kResultBlankFailed);
        else
            ReadWordsInto(data, words);
    }
    if (pass == OtpPass::Blank && result == 0)
        kern::dbg_printf("StdNand_MT29FOTP::BlankCheck()  BlankCheck OTP pages finished\n");
    if (features)
        ExitOTPMode();
    return result;
}

int StdNand_MT29FOTP::BlankCheckOTP()
{
    return OtpPassFamily(OtpPass::Blank, nullptr);
}

int StdNand_MT29FOTP::ProgramOTP(ImagePageInfo& window)
{
    return OtpPassFamily(OtpPass::Program, &window);
}

int StdNand_MT29FOTP::VerifyOTP(ImagePageInfo& window)
{
    return OtpPassFamily(OtpPass::Verify, &window);
}

int StdNand_MT29FOTP::ReadOTP(ImagePageInfo& window)
{
    return ReadOTP(window, false);
}

int StdNand_MT29FOTP::ReadOTP(ImagePageInfo& window, bool all)
{
    return OtpPassFamily(all ? OtpPass::ReadAll : OtpPass::Read, &window);
}

int StdNand_MT29FOTP::Protect()
{
    kern::dbg_printf("StdNand_MT29FOTP::Protect()\n");
    const bool features = Feature(kCommandStyleFeature, 0) != 0;
    SwitchToDie(0);
    CeLow();
    if (features)
        EnterOTPMode();
    int result = 0;
    const NAND_OTP_Info* otp = m_OTPInfo_p;
    for (uint32_t i = 0; otp && i < otp->num_otp_sectors; ++i) {
        if (!m_flashapi_p->SectorSelGet(2, otp->otp_sectors[i].sector))
            continue;
        // One protect sequence protects the whole area.
        static const uint32_t kBlockZero[kSockets] = {0, 0, 0, 0};
        CmdAddrLatch(features ? 0x80 : 0xA5, kBlockZero, 1, 0, false);
        if (features) {
            const uint8_t zero = 0x00;
            m_NandAPI_p->DataWriteBuff8(&zero, 1);
        }
        Command(0x10);
        Spin(10);
        const uint8_t failing = StatusCheck(true);
        if (failing && !MisCompare(PROTECT, failing, 0, m_NandAPI_p->m_CompareReg_p.read()))
            result = kResultProtectFailed;
        kern::dbg_printf("StdNand_MT29FOTP::Protect() Done\n");
        break;
    }
    if (features)
        ExitOTPMode();
    return result;
}
