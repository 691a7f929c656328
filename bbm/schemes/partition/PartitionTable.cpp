/*
 * Raises the 553 errors of the table readers, for a partition count and for an End bound.
 */
#include "bbm/schemes/partition/PartitionTable.h"

namespace PartitionTable {

void CapacityCheck(BadBlockMgr& scheme, uint32_t count, size_t capacity, unsigned short line, const char* file)
{
    if (count > capacity)
        scheme.RaiseF(553, line, file, "Too many partitions: %u, at most %zu", count, capacity);
}

void EndCheck(BadBlockMgr& scheme, uint32_t end, unsigned short line, const char* file)
{
    // All ones marks an unused bound and must not be compared as a block number.
    if (end != kUnused && end > scheme.m_dev_blocks)
        scheme.m_flash_prog_api_p->ExceptionThrow(553, line, file, "Partition End Address exceeds device size.");
}

} // namespace PartitionTable
