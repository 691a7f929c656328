// "Skip Avaya" (267): the image lies as with "Skip Bad Blocks" (each logical
// block on the next good block of its socket, from block 0). Up to 16
// contiguous partitions come from the QMP partition-table features; the
// reserve of each (its blocks beyond Length) and the blocks between
// partitions are left out of the job. Page 0 of block 0 is replaced, per
// socket, by a page holding the AvayaBootHead: nine named partitions
// ("boot1" to "AvayaFS", partitions 1 to 9) with their byte offsets and
// sizes on that socket; in the spare area a two-byte marker and a BCH code
// over GF(2^13) for the first 512 bytes of each quarter of the main area.
//
// AvayaBootHead, 428 bytes, every number a little-endian u32:
//   0         magic 0xB005F1AD      4   entry count, 9
//   8 + 28j   entry j: byte offset of the partition on this socket
//   12 + 28j  data length, Length * bytes of main area per block
//   16 + 28j  extent: its blocks on this socket, in bytes
//   20 + 28j  name, 16 bytes, zero-padded
//   260       168 zero bytes
#pragma once

#include <cstdint>

#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_Avaya : public BBMgr_Skip {
public:
    static constexpr int kPartitions = 16;
    static constexpr int kHeadEntries = 9;
    static constexpr uint32_t kHeadBytes = 428;
    static constexpr uint32_t kMagic = 0xB005F1ADu;
    static constexpr uint32_t kUnused = 0xFFFFFFFFu;

    BBMgr_Skip_Avaya(BB_SCHEME_CTOR_PARAMS);
    ~BBMgr_Skip_Avaya() override;

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;
    bool BadBlocksReadNotify() override;

    // Builds the four heads from the sockets' bad blocks; returns 0.
    int GenerateHead();
    // BCH code over GF(2^13) of `length` data bytes, most significant bit
    // first, into `eccBytes` bytes, the remainder's highest coefficient in
    // bit 7 of ecc[0]. Generators for t = 8 and 12; any other t takes t = 4's.
    // The message must have 4096 + 8 eccBytes - 13 t bits (512 bytes for 13
    // bytes and t = 8): otherwise -1 and nothing written.
    static int bch_ecc(const unsigned char* data, int length, unsigned char* ecc, int eccBytes, int t);

    uint32_t m_dwPartStart[kPartitions] = {};
    uint32_t m_dwPartEnd[kPartitions] = {};
    uint32_t m_dwPartLength[kPartitions] = {};
    unsigned char* m_HeadPage_p[kMaxSockets] = {};
    uint32_t m_blocksize = 0;
    uint32_t m_dwPartGapBlks[kPartitions] = {};
    unsigned char* m_BootHead_p = nullptr; // four heads of kHeadBytes

private:
    bool IsUsed(int n) const { return m_dwPartStart[n] != kUnused; }
    // False, after code 553, when the head cannot describe the table, a
    // partition follows an unused one, or the page cannot hold the head and
    // its codes.
    bool TableCheck();
    void GapsDeselect();
    void DeselectRange(uint64_t first, uint64_t end);
};
