// "Qualcomm Multiple Partition style" (unique ID 26): the image in up to 16
// partitions read from the "QMP Partition <n> Start/End/Length" features;
// inside each partition every socket's bad blocks are skipped, each
// partition keeps its reserve at its end, and every block without image data
// leaves the host's job. The machinery is QmpPartitionEngine<16>
// (QmpPartitionEngine.h, which documents every hook); this class is the
// engine with the QMP style:
//   file "..\\BBMgr_QualcommMPF", prefix "QMP", socket label "SKT ",
//   main areas of 512, 2048, 4096 or 8192 bytes, tail deselection and a
//   commit after each pass, the QMP special-mark list.
//
// Members other families read directly (partition index 0 = partition 1):
//   m_dwPartStart, m_dwPartEnd, m_dwPartLength, m_dwPartSize [16]
//   m_dwPartBadBlks[4][16]  per socket index, filled by MapBlocks
//   m_dwPartGapBlks[16]     filled by Initialize
//   m_dwBlockMap[4]         m_dev_blocks entries; 0xFFFFFFFF = no partition
//   m_SpecialBBmark_p       the special-mark code list
//   m_pPartStartName, m_pPartEndName, m_pPartLengthName [16]
//
// A class derived from BBMgr_QualcommMPF (BBMgr_QMP_BRCM_ECC) keeps all of
// this and prints "BBMgr_QualcommMPF: dtor\n" after its own trace. A customer
// copy that must not print that line derives from QmpPartitionEngine<16>
// with a Style of its own instead; QualcommMPFStyle() is the QMP style to
// start from.
#pragma once

#include "bbm/schemes/partition/QmpPartitionEngine.h"

class BBMgr_QualcommMPF : public QmpPartitionEngine<16> {
public:
    BBMgr_QualcommMPF(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_QualcommMPF() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The QMP style: what a copy with another file name or trace reuses.
    static const Style& QualcommMPFStyle();
    // Main-area byte counts the QMP style accepts, zero-ended.
    static const uint32_t kPageSizes[5];
};
