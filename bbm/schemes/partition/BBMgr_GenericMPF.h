// "Generic Multiple Partition" (unique ID 116): the 16-partition "QMP"
// table and the per-socket maps of the QMP partition engine, with the job
// list built the other way round: every block of the device leaves job list
// 1, then exactly the data blocks Start .. Start + Length - 1 of each used
// partition are selected, after checking that the partition's Start and the
// end of its data lie inside the device; one commit.
//
// Its special-mark list is fixed (c, 0, 0, 0, 0, c, 15 with c = 3 on an
// 8-bit bus and 1 on a 16-bit bus, no feature read) and is offered to the
// engine only for pages of at most 512 main-area words.
//
// Derived schemes: "X-Loader Skip" (114), "NFC MPF" (129), "Multiple
// Partition Uboot" (184). Their errors from the partition logic name
// "..\\BBMgr_GenericMPF"; a socket short of good blocks in a partition is
// posted as "Not enough blocks in partition %d on DUT%d \n".
//
// Members (from QmpPartitionEngine<16>): m_dwPartStart, m_dwPartEnd,
// m_dwPartLength, m_dwPartSize, m_dwPartBadBlks, m_SpecialBBmark_p,
// m_dwPartGapBlks (not written by this class), m_dwBlockMap and the three
// name-pointer arrays.
#pragma once

#include "bbm/schemes/partition/QmpPartitionEngine.h"

class BBMgr_GenericMPF : public QmpPartitionEngine<16> {
public:
    BBMgr_GenericMPF(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_GenericMPF() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    // Only small pages (main area of at most 512 words) use the list.
    int HasSpecialBBmark() override;

protected:
    // Leaves every device block out of job list 1, then selects the data
    // blocks of each used partition, and commits once.
    void SelectPartitionData();
};
