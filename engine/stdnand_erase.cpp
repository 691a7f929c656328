// StdNand: the erase operation: every physical block the host selected,
// each socket's known bad blocks left out, or the scheme's logical blocks
// translated per socket when the device record or the scheme asks for that
// (a socket on which the scheme gives a block no physical block left out of
// it).
#include "engine/stdnand.h"
#include "include/Kernel.h"

int StdNand::Erase()
{
    SwitchToDie(0);
    if ((Parms().reserved4 & 0x1) || m_bb_mgr_p->NeedBBMStyleErase())
        return EraseUsingBBM();
    return EraseFullDevice();
}

int StdNand::EraseFullDevice()
{
    kern::dbg_printf("StdNand::EraseFullDevice()\n");
    const uint32_t n = m_bb_mgr_p->NumBlocksProgGet();
    CeHigh();
    int result = 0;
    for (uint32_t d = 0; d < NumDies() && result == 0; ++d) {
        SwitchToDie(d);
        for (uint32_t b = m_DieInfo_p[d].first_block; b <= m_DieInfo_p[d].last_block && b < m_DevBlocks && result == 0;
             ++b) {
            // The blocks past the scheme's range are always erased.
            if (b < n && !m_flashapi_p->SectorSelGet(0, b + m_SectorIdxOffset))
                continue;
            if (m_flashapi_p->SysEvtChk()) {
                result = kResultAborted;
                break;
            }
            // A socket's own bad block is not erased on it: the socket is
            // switched off for the block (unless the scheme is "None").
            bool switched_off[kSockets] = {};
            if (m_BBHandlingType != 0) {
                for (int s = 0; s < kSockets; ++s) {
                    const int socket = kSockets - s;
                    if (IsBlockBad(s, b) && m_flashapi_p->SocketStateGet(socket) == 1) {
                        m_flashapi_p->SocketStateSet(socket, 4);
                        switched_off[s] = true;
                    }
                }
            }
            uint32_t die_block[kSockets];
            BlockNumTranslate(b, nullptr, die_block, nullptr);
            const uint32_t phys[kSockets] = {b, b, b, b};
            // A failure on the other sockets counts whatever was switched off.
            if (EraseBlock(b, die_block, phys))
                result = kResultEraseFailed;
            for (int s = 0; s < kSockets; ++s)
                if (switched_off[s])
                    m_flashapi_p->SocketStateSet(kSockets - s, 1);
        }
    }
    if ((Parms().reserved3 & 0x8) && ResetDevice())
        result = kResultEraseFailed;
    SwitchToDie(0);
    return result;
}

int StdNand::EraseUsingBBM()
{
    kern::dbg_printf("StdNand::EraseUsingBBM()\n");
    BlockLoopSpec spec;
    spec.first = 0;
    spec.end = m_bb_mgr_p->NumBlocksProgGet();
    spec.order = BlockLoopSpec::SelectionFirst;
    spec.list = 0;
    spec.sel_offset = m_SectorIdxOffset;
    spec.chip_ecc = false;
    spec.fail_code = kResultEraseFailed;
    CeLow();
    // A socket on which the scheme gives a logical block no physical block
    // holds nothing of it to erase.
    auto hint = [&](uint32_t block) { return UnmappedSocketsHint(block); };
    int result = BlockLoop(spec, hint, [&](uint32_t block, const uint32_t* blocks, const uint32_t* phys) {
        return EraseBlock(block, blocks, phys);
    });
    if ((Parms().reserved3 & 0x8) && ResetDevice())
        result = kResultEraseFailed;
    return result;
}

int StdNand::EraseBlock(uint32_t block, const uint32_t dieBlocks[kSockets], const uint32_t phys[kSockets])
{
    CeHigh();
    CeLow();
    if (BlkAddSet(0x60, false, block, dieBlocks, 0, m_read_timeout, true))
        return kResultEraseFailed;
    Command(0xD0);
    Spin(10);
    Command(0x70);
    LoadStatusCompare();
    const uint32_t polls = Parms().erase_timeout;
    uint16_t failing = 0;
    for (uint32_t n = 0; n < polls; ++n) {
        failing = m_NandAPI_p->m_GangSktBase_p.read();
        if (!failing)
            break;
        Spin(100);
    }
    if (failing) {
        kern::dbg_printf("StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, DUT2=#%d, "
                         "DUT3=#%d, DUT4=#%d\n",
                         static_cast<int>(block), static_cast<int>(phys[0]), static_cast<int>(phys[1]),
                         static_cast<int>(phys[2]), static_cast<int>(phys[3]));
        if (!MisCompare(ERASE, static_cast<uint8_t>(failing & 0xFF), DeviceAddrCompute(block, 0),
                        m_NandAPI_p->m_CompareReg_p.read()))
            return kResultEraseFailed;
    }
    if (!(Parms().reserved3 & 0x8) && ResetDie())
        return kResultEraseFailed;
    return 0;
}
