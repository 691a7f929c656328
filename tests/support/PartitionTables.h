// The partition-table special features on the simulated host, for scheme
// tests (PartitionFixture.h) and whole jobs (PartitionJobFixture.h):
//
//   SetQmpTable(host, {{0, 15, 12}, {16, 27, 10}});  // QMP partitions 1 and 2
//   SetSmpTable(host, {{0, 1023, 768}});              // SMP partition 1, in pages
//   SetV21Table(host, {{0, 15, 12}}, 2 * block_bytes); // v2.1 partition 0
//
// SetQmpTable sets Start, End and Length of partitions 1 to `count` with the
// prefix given; the partitions not listed are unused (all three fields
// 0xFFFFFFFF). SetSmpTable sets "SMP Partition Number" and partitions 1 to
// n; SetV21Table "QMP Max Partitions", "QMP Data Offset" and partitions 0 to
// n - 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/SimHost.h"

struct PartitionBounds {
    uint32_t start;
    uint32_t end;
    uint32_t length;
};

// "<prefix> Partition <n> <field>", or "Partition <n> <field>" without a prefix.
inline std::string PartitionFeatureName(const std::string& prefix, uint32_t n, const char* field)
{
    return (prefix.empty() ? "" : prefix + " ") + "Partition " + std::to_string(n) + " " + field;
}

inline void SetPartition(sim::SimHost& host, const std::string& prefix, uint32_t n, const PartitionBounds& p)
{
    host.SetFeature(PartitionFeatureName(prefix, n, "Start"), p.start);
    host.SetFeature(PartitionFeatureName(prefix, n, "End"), p.end);
    host.SetFeature(PartitionFeatureName(prefix, n, "Length"), p.length);
}

inline void SetQmpTable(sim::SimHost& host, const std::vector<PartitionBounds>& used,
                        const std::string& prefix = "QMP", uint32_t count = 16)
{
    for (uint32_t n = 1; n <= count; ++n)
        SetPartition(host, prefix, n, n <= used.size() ? used[n - 1] : PartitionBounds{~0u, ~0u, ~0u});
}

inline void SetSmpTable(sim::SimHost& host, const std::vector<PartitionBounds>& pages)
{
    host.SetFeature("SMP Partition Number", static_cast<uint32_t>(pages.size()));
    SetQmpTable(host, pages, "SMP", static_cast<uint32_t>(pages.size()));
}

inline void SetV21Table(sim::SimHost& host, const std::vector<PartitionBounds>& parts, uint32_t data_offset)
{
    host.SetFeature("QMP Max Partitions", static_cast<uint32_t>(parts.size()));
    host.SetFeature("QMP Data Offset", data_offset);
    for (uint32_t i = 0; i < parts.size(); ++i)
        SetPartition(host, "QMP", i, parts[i]);
}
