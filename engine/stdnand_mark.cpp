// StdNand: what the first program after a power-up writes into bad blocks:
// the scheme's new bad-block marks, zero-filled pages in initial bad blocks,
// and rewritten marks in every page of each bad block; and the one-socket
// page program they use.
#include <cstring>

#include "engine/stdnand.h"
#include "include/Kernel.h"

namespace {

// Spare bytes 5, 21, 37 and 53 of a 2048-byte page: the marks that "Bad
// block handling type" 88 rewrites.
constexpr uint32_t kRewrittenMarkBytes[4] = {2053, 2069, 2085, 2101};

} // namespace

int StdNand::PageProgramDut(int socket, uint32_t block, const uint32_t blocks[kSockets], uint32_t page,
                            const uint8_t* data, uint32_t words)
{
    const uint32_t polls = Parms().prog_timeout;
    CeHigh();
    bool saved[kSockets];
    DisableAllDutsExcept(socket, saved);
    CePulse();
    int result = 0;
    // The abort is asked before the address phase, so that an abort never
    // leaves a program command without its data and confirm.
    if (m_flashapi_p->SysEvtChk()) {
        result = 1;
    } else if (BlkAddSet(0x80, false, block, blocks, page, polls, false)) {
        result = 2;
    } else {
        PageProgramGang(data, words);
        Command(0x10);
        Spin(10);
        BusyWait(static_cast<int>(polls), PROGRAM, DeviceAddrCompute(block, page), false);
    }
    EnableDutsExcept(socket, saved);
    CePulse();
    return result;
}

void StdNand::WriteNewBadBlocks()
{
    kern::dbg_printf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice()) {
        Raise(553, __LINE__, "Unknown error calling ResetDie");
        return;
    }
    const uint32_t polls = Parms().prog_timeout;
    const uint16_t active = ::ActiveDUTMaskGet();
    for (int s = 0; s < kSockets; ++s) {
        if (!(active & (1u << s)) || !m_NewBadBlkList_p[s])
            continue;
        for (int j = 0; j < m_NewBadBlkCount_p[s]; ++j) {
            const unsigned long listed = m_NewBadBlkList_p[s][j];
            if (listed >= m_DevBlocks)
                continue;
            const uint32_t block = static_cast<uint32_t>(listed);
            if (m_InitialBadBlockInfo_p && ((m_InitialBadBlockInfo_p[block] >> s) & 1))
                continue;
            kern::dbg_printf("DUT%d-%d, ", s, static_cast<int>(block));
            uint32_t die_block[kSockets], die[kSockets];
            BlockNumTranslate(block, nullptr, die_block, die);
            for (uint32_t d = 0; d < NumDies(); ++d) {
                if (!CheckDieExist(d, die) || !SwitchToDie(d, die))
                    continue;
                for (int page = 0; page < m_NumNewBadBlkPages; ++page) {
                    CeHigh();
                    bool saved[kSockets];
                    DisableAllDutsExcept(s, saved);
                    CeLow();
                    if (!BlkAddSet(0x80, false, block, die_block, static_cast<uint32_t>(page), polls, false)) {
                        PageProgramGang(m_BBMarkPageBuf_p, m_PageWords);
                        Command(0x10);
                        Spin(10);
                        BusyWait(static_cast<int>(polls), PROGRAM, DeviceAddrCompute(block, static_cast<uint32_t>(page)),
                                 true);
                    }
                    CeHigh();
                    EnableDutsExcept(s, saved);
                    CeLow();
                }
            }
        }
    }
    kern::dbg_printf("\n");
    if (ResetDevice())
        Raise(553, __LINE__, "Unknown error calling ResetDie");
}

void StdNand::FillBadBlock()
{
    HostBuffer zero(*this, m_PageBytes);
    if (!zero) {
        Raise(553, __LINE__, "No Enough Memory!");
        return;
    }
    std::memset(zero.get(), 0, m_PageBytes);
    const bool erase_first = m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1;
    ForEachInitialBadBlock([&](uint32_t b, const uint32_t die_block[kSockets]) {
        if (erase_first) {
            // The busy wait of the next command covers the erase.
            BlkAddSet(0x60, false, b, die_block, 0, m_read_timeout, true);
            Command(0xD0);
            Spin(100);
        }
        for (int s = 0; s < kSockets; ++s) {
            if (!IsBlockBad(s, b))
                continue;
            for (uint32_t page = 0; page < 2 && page < m_PagesPerBlock; ++page) {
                PageProgramDut(s, b, die_block, page, zero.get(), m_PageWords);
                CePulse();
            }
        }
    });
}

void StdNand::MarkBadBlock()
{
    if (m_MainWords != 2048) {
        Raise(552, __LINE__, "MarkBadBlock() can only run with large page device!");
        return;
    }
    HostBuffer marks(*this, m_PageBytes);
    if (!marks) {
        Raise(553, __LINE__, "No Enough Memory!");
        return;
    }
    std::memset(marks.get(), 0xFF, m_PageBytes);
    for (uint32_t byte : kRewrittenMarkBytes)
        if (byte < m_PageBytes)
            marks.get()[byte] = 0x00;
    ForEachInitialBadBlock([&](uint32_t b, const uint32_t die_block[kSockets]) {
        for (int s = 0; s < kSockets; ++s) {
            if (!IsBlockBad(s, b))
                continue;
            for (uint32_t page = 0; page < m_PagesPerBlock; ++page)
                PageProgramDut(s, b, die_block, page, marks.get(), m_PageWords);
            CeLow();
        }
    });
    ResetDevice();
    CeLow();
}
