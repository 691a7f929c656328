// The generated pages the MediaTek partition schemes share: the list header
// set (list header, space and list page) of the WCT schemes (178, 185) and
// of the NAND FDM 4.5 scheme (157), the list page of the file-transfer
// scheme (99), and the block-list, block-map information and pattern page
// bytes. Each writes into a page in byte order (main area first) that the
// caller filled; every byte it does not name keeps its value; numbers are
// little-endian. The spare codes and the bus order are the caller's.
//
//   space page: the count at bytes 4-7; from byte 8 a 12-byte record for each
//     partition first .. first + 13 {list value of its start, of its last
//     block, of its start + reserve - 1 (its last block again without a
//     reserve)}, 12 zero bytes for a partition at or above the bound; a
//     16-byte slot before the record of first + 10; 76 zero bytes; at byte
//     268 the sum of the 67 words before it.
//   list page: ten 16-byte records for partitions first .. first + 9: bytes
//     8-11 the list value of the partition's start below the bound (else 0),
//     bytes 12-15 its tag ("ENFB", "RESB" or the page's bytes); the count at
//     byte 160 (16 or 32 bits).
#pragma once

#include <cstdint>
#include <functional>

// What the pages need to know of a scheme's partitions.
class MtkPartitionList {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Partition i (0 to 15): its first logical block (kNone when unused), its
    // blocks and the blocks reserved for it (0: none).
    virtual uint32_t PartStart(uint32_t i) const = 0;
    virtual uint32_t PartSize(uint32_t i) const = 0;
    virtual uint32_t PartReserve(uint32_t i) const = 0;
    // The list page's tag of partition i: "ENFB", "RESB", or null (the page's
    // bytes stay).
    virtual const char* PartTag(uint32_t i) const = 0;
    // The list page also writes partition i's value into record 0.
    virtual bool PartInFirstRecord(uint32_t) const { return false; }
    // What the pages list for logical block L on socket s: its physical block
    // or its index in the image's block list; all ones past the device.
    virtual uint32_t PartListValue(int s, uint64_t logical) const = 0;

protected:
    ~MtkPartitionList() = default;
};

namespace MtkListPages {

constexpr uint32_t kNone = MtkPartitionList::kNone;

// "MTK_FOTA_SUPER_BLOCK_HEADER_V01" at bytes 0 to 30.
void ListHeader(uint8_t* page);

struct SpaceLayout {
    uint32_t first = 2;
    uint32_t bound = 0;
    int64_t count = 0;                          // stored as 0 below 0
    const uint8_t* slot = nullptr;              // 16 bytes; null: 0xFF
    std::function<bool(uint32_t)> zero_record;  // a record kept zero below the bound
};
void Space(uint8_t* page, const MtkPartitionList& parts, int s, const SpaceLayout& layout);

struct ListLayout {
    uint32_t first = 2;
    uint32_t bound = 0;
    int64_t count = 0;                          // stored as 0 below 0
    uint32_t count_bytes = 4;                   // 2 or 4
    bool first_zero = false;                    // the first record's value is 0
    std::function<bool(uint32_t)> kept_record;  // a record left as the page has it
};
void List(uint8_t* page, const MtkPartitionList& parts, int s, const ListLayout& layout);

// Block-list page p of partition n, `per_page` entries a page: entry k (at
// byte 4k) the list value of logical start + p × per_page + 1 + k, the
// smaller of per_page and size - p × per_page of them. False (nothing
// written) when p × per_page exceeds the size.
bool BlockList(uint8_t* page, const MtkPartitionList& parts, int s, uint32_t n, uint64_t per_page, uint32_t p);

// Block-map information page: in each of eight 64-byte records the six
// 16-bit entries at bytes 50 to 61 (their low 16 bits), and with `fold` the
// 32-bit value at bytes 24-27 XORed with `fold_value`.
void InfoRecords(uint8_t* page, const uint32_t (&entries)[6], bool fold = false, uint32_t fold_value = 0);

// Pattern page: the region's value v at main bytes 64-67 and 320-323.
void PatternValue(uint8_t* page, uint32_t v);

} // namespace MtkListPages
