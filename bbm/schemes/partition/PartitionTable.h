// Partition tables handed to a scheme as special features.
//
// A partition table is not a file: each bound of each partition is a special
// feature of its own, looked up by name. The name is the prefix, a blank,
// "Partition", a blank, the partition number in decimal and a blank and the
// field: "QMP Partition 1 Start". Without a prefix the name begins with
// "Partition" ("Partition 1 Start"). The usual fields are
//   Start   first physical block of the partition (0xFFFFFFFF: unused)
//   End     last block of the partition, inclusive
//   Length  blocks of image data the partition holds
// and a family may read others ("Attribute", "Size", "ID", ...). With Read
// every name is required: a missing one ends the operation with 553 "Missing
// parameter: " and the name, even for a partition meant to be unused. With
// ReadOptional a name the host lacks keeps the value the caller put in its
// array beforehand (the field's default).
//
// Read() is the one reading loop of every partition scheme, whatever its
// prefix, its numbering or its fields:
//
//     uint32_t start[16], end[16], length[16];
//     PartitionTable::Read(*this, "QMP", 1, 16,
//                          {{"Start", start}, {"End", end}, {"Length", length}},
//                          __LINE__, _BBFileName,
//                          [&](uint32_t k) { PartitionTable::EndCheck(*this, end[k], __LINE__, _BBFileName); });
//
// NameTable<N> holds the names of partitions 1 to N with the fields Start, End
// and Length as fixed texts, for schemes that keep pointers to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "bbm/BadBlockMgr.h"

namespace PartitionTable {

// A Start of all ones marks a partition unused; its other fields are still
// read and must exist.
constexpr uint32_t kUnused = 0xFFFFFFFFu;
constexpr bool IsUsed(uint32_t start) { return start != kUnused; }

// Room for any feature name built at run time, its NUL included.
constexpr size_t kNameSize = 100;

// Writes "<prefix> Partition <n> <field>" into out (size bytes, NUL
// included), cut short when it does not fit. Returns the length of the whole
// name, as snprintf does.
constexpr size_t FeatureName(char* out, size_t size, const char* prefix, uint32_t n, const char* field)
{
    size_t len = 0;
    auto put = [&](char c) {
        if (len + 1 < size)
            out[len] = c;
        ++len;
    };
    auto puts = [&](const char* s) {
        while (*s)
            put(*s++);
    };
    if (prefix && *prefix) {
        puts(prefix);
        put(' ');
    }
    puts("Partition ");
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0)
        put(digits[--count]);
    put(' ');
    puts(field);
    if (size > 0)
        out[len < size ? len : size - 1] = '\0';
    return len;
}

// The Start, End and Length names of partitions 1 to N as fixed texts.
template <uint32_t N>
struct NameTable {
    static constexpr size_t kSlot = 40;
    char start[N][kSlot] = {};
    char end[N][kSlot] = {};
    char length[N][kSlot] = {};

    constexpr explicit NameTable(const char* prefix)
    {
        for (uint32_t k = 0; k < N; ++k) {
            FeatureName(start[k], kSlot, prefix, k + 1, "Start");
            FeatureName(end[k], kSlot, prefix, k + 1, "End");
            FeatureName(length[k], kSlot, prefix, k + 1, "Length");
        }
    }
};

// The "QMP" names, shared by every scheme that reads the 16-partition QMP table.
inline constexpr NameTable<16> kQmpNames{"QMP"};

// One field of the table and where its values go: values[k] receives the
// field of the k-th partition read. A nonzero line is the source line of that
// field's "Missing parameter" error instead of the table's.
struct Field {
    const char* name;
    std::span<uint32_t> values;
    unsigned short line = 0;
};

// Raises 553 for a count the value arrays cannot hold (see Read).
void CapacityCheck(BadBlockMgr& scheme, uint32_t count, size_t capacity, unsigned short line, const char* file);

// Reads `count` partitions numbered from `first` in ascending order and, for
// each, its fields in the order given, every one through
// BadBlockMgr::SFValueGetPrivate (553 "Missing parameter: <name>" at
// line/file). After each partition's fields, after_each(k) runs with its
// index k, so that checks of one partition come before the next is read.
// A count larger than a field's array is refused with 553 before anything
// is read.
template <class AfterEach>
void Read(BadBlockMgr& scheme, const char* prefix, uint32_t first, uint32_t count, std::initializer_list<Field> fields,
          unsigned short line, const char* file, AfterEach&& after_each)
{
    for (const Field& f : fields)
        CapacityCheck(scheme, count, f.values.size(), line, file);
    char name[kNameSize];
    for (uint32_t k = 0; k < count; ++k) {
        for (const Field& f : fields) {
            FeatureName(name, sizeof name, prefix, first + k, f.name);
            uint32_t value = 0;
            if (!scheme.SFValueGetPrivate(name, &value, f.line != 0 ? f.line : line, file))
                return;
            f.values[k] = value;
        }
        after_each(k);
    }
}

inline void Read(BadBlockMgr& scheme, const char* prefix, uint32_t first, uint32_t count,
                 std::initializer_list<Field> fields, unsigned short line, const char* file)
{
    Read(scheme, prefix, first, count, fields, line, file, [](uint32_t) {});
}

// Read for tables whose features may be left out: each value comes from the
// host's SFValueGet, and a feature the host does not have leaves values[k]
// as the caller set it. The count is checked as in Read.
template <class AfterEach>
void ReadOptional(BadBlockMgr& scheme, const char* prefix, uint32_t first, uint32_t count,
                  std::initializer_list<Field> fields, unsigned short line, const char* file, AfterEach&& after_each)
{
    for (const Field& f : fields)
        CapacityCheck(scheme, count, f.values.size(), line, file);
    char name[kNameSize];
    for (uint32_t k = 0; k < count; ++k) {
        for (const Field& f : fields) {
            FeatureName(name, sizeof name, prefix, first + k, f.name);
            uint32_t value = 0;
            if (scheme.m_flash_prog_api_p->SFValueGet(name, &value))
                f.values[k] = value;
        }
        after_each(k);
    }
}

inline void ReadOptional(BadBlockMgr& scheme, const char* prefix, uint32_t first, uint32_t count,
                         std::initializer_list<Field> fields, unsigned short line, const char* file)
{
    ReadOptional(scheme, prefix, first, count, fields, line, file, [](uint32_t) {});
}

// The check at reading of the QMP and MMP styles: an End that is not all
// ones and lies beyond the device raises 553 "Partition End Address exceeds
// device size.". An End equal to the block count passes here.
void EndCheck(BadBlockMgr& scheme, uint32_t end, unsigned short line, const char* file);

} // namespace PartitionTable
