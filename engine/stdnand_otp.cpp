// StdNand: the OTP passes that follow the blocks in blank check, program,
// verify and read. The engine's own passes enter the OTP area with the
// command bytes of the device's OTP record, die by die; a device family may
// replace them.
#include "engine/stdnand.h"
#include "include/Kernel.h"

bool StdNand::OtpSectorTaken(OtpPass pass, const ImagePageInfo* window, uint32_t sector)
{
    if (pass == OtpPass::Blank)
        return m_bForceOTPBlankCheck || m_flashapi_p->SectorSelGet(1, sector);
    if (!window || !SectorInWindow(*window, sector))
        return false;
    return pass == OtpPass::ReadAll || m_flashapi_p->SectorSelGet(1, sector);
}

uint8_t* StdNand::OtpSectorWords(OtpPass pass, ImagePageInfo* window, const NandOtpSector& otp, uint32_t* words)
{
    if (pass != OtpPass::Blank)
        return OtpSectorData(*window, otp, words);
    uint64_t start = 0, size = 0;
    *words = SectorExtent(otp.sector, &start, &size) ? static_cast<uint32_t>(size) : m_PageWords;
    return nullptr;
}

void StdNand::ReadWordsInto(uint8_t* p, uint32_t words)
{
    const Reg16 single = m_NandAPI_p->m_SingleSktBase_p;
    for (uint32_t w = 0; w < words; ++w) {
        const uint16_t v = single.read();
        if (m_DataWidth == 16) {
            p[2 * w] = static_cast<uint8_t>(v >> 8);
            p[2 * w + 1] = static_cast<uint8_t>(v);
        } else {
            p[w] = static_cast<uint8_t>(v);
        }
    }
}

int StdNand::CompareWordsReported(const uint8_t* expected, uint32_t words, uint32_t address, DEV_OP_E op,
                                  int fail_code)
{
    NANDHardwareAPI& hw = *m_NandAPI_p;
    CompareMaskReg().write(m_BBMarkCompMask);
    hw.m_CompareReg_p.write(0xFFFF);
    for (uint32_t w = 0; w < words; ++w) {
        const uint16_t value = expected ? WordAt(expected, w) : 0xFFFF;
        if (expected)
            hw.m_CompareReg_p.write(value);
        const uint16_t m = hw.m_GangSktBase_p.read();
        if (m && !MisCompare(op, static_cast<uint8_t>(m & 0xFF), address + w, value))
            return fail_code;
    }
    return 0;
}

int StdNand::DefaultOtpPass(OtpPass pass, ImagePageInfo* window)
{
    const NAND_OTP_Info& otp = *m_OTPInfo_p;
    const bool program = pass == OtpPass::Program;
    if (pass == OtpPass::Blank)
        kern::dbg_printf("StdNand::BlankCheckOTP()\n");
    int result = 0;
    for (uint32_t i = 0; i < otp.num_otp_sectors && result == 0; ++i) {
        const NandOtpSector& sector = otp.otp_sectors[i];
        if (!OtpSectorTaken(pass, window, sector.sector))
            continue;
        if (pass == OtpPass::Read || pass == OtpPass::ReadAll)
            kern::dbg_printf("StdNand::ReadOTP() sector #%d\n", static_cast<int>(i));
        else if (pass == OtpPass::Verify)
            kern::dbg_printf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", static_cast<int>(i));
        else if (program)
            kern::dbg_printf("StdNand::ProgramOTP() sector #%d\n", static_cast<int>(i));
        uint32_t words = 0;
        uint8_t* data = OtpSectorWords(pass, window, sector, &words);
        const uint32_t blocks[kSockets] = {sector.block, sector.block, sector.block, sector.block};
        const uint32_t address = DeviceAddrCompute(sector.block, sector.page);
        for (uint32_t d = 0; d < NumDies() && result == 0; ++d) {
            if (!CheckDieExist(d, nullptr) || !SwitchToDie(d))
                continue;
            CeLow();
            if (ResetDie()) {
                result = program ? kResultProgramFailed : kResultReadFailed;
                break;
            }
            if ((pass == OtpPass::Read || pass == OtpPass::ReadAll) && i == 0)
                m_flashapi_p->WaitUs(50000);
            CeLow();
            for (uint32_t k = 0; k < otp.otp_entry_cmd_count && k < NAND_OTP_Info::kMaxEntryCmds; ++k)
                Command(otp.otp_entry_cmds[k]);
            Command(program ? 0x80 : 0x00);
            if (Parms().reserved2 & 0x10000)
                CePulse();
            AddressCycles(blocks, sector.page, sector.column, false);
            if (program) {
                PageProgramGang(data, words);
                if (otp.otp_flags & NAND_OTP_Info::kFlagProgConfirm)
                    Command(otp.otp_prog_confirm);
            } else if (otp.otp_flags & NAND_OTP_Info::kFlagReadConfirm) {
                Command(otp.otp_read_confirm);
            }
            CeLow();
            m_flashapi_p->DelayUs(5);
            switch (pass) {
            case OtpPass::Read:
            case OtpPass::ReadAll:
                ReadWordsInto(data, words);
                break;
            case OtpPass::Verify:
                result = CompareWordsReported(data, words, address, VERIFY, kResultVerifyFailed);
                break;
            case OtpPass::Blank:
                result = CompareWordsReported(nullptr, words, address, BLANKCHECK, kResultBlankFailed);
                break;
            case OtpPass::Program:
                break;
            }
        }
    }
    if (pass == OtpPass::Blank && result == 0)
        kern::dbg_printf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return result;
}

int StdNand::BlankCheckOTP()
{
    return DefaultOtpPass(OtpPass::Blank, nullptr);
}

int StdNand::ProgramOTP(ImagePageInfo& window)
{
    return DefaultOtpPass(OtpPass::Program, &window);
}

int StdNand::VerifyOTP(ImagePageInfo& window)
{
    return DefaultOtpPass(OtpPass::Verify, &window);
}

int StdNand::ReadOTP(ImagePageInfo& window)
{
    return DefaultOtpPass(OtpPass::Read, &window);
}
