/*
 * Helpers that turn scheme, host and registry state into plain vectors and strings, so that a test
 * can compare a whole result in one expectation.
 */
#include "support/SchemeChecks.h"

#include <gtest/gtest.h>

std::vector<uint32_t> BlockRun(uint32_t first, uint32_t count, uint32_t step)
{
    std::vector<uint32_t> v;
    // first 4, count 3 and step 2 give 4, 6, 8; a count of 0 gives an empty list.
    for (uint32_t k = 0; k < count; ++k)
        v.push_back(first + k * step);
    return v;
}

std::vector<std::string> LinesWith(const std::vector<std::string>& log, const std::string& part)
{
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.find(part) != std::string::npos)
            out.push_back(line);
    return out;
}

std::vector<uint8_t> RejectionMasks(const sim::SimHost& host, size_t first)
{
    std::vector<uint8_t> masks;
    // A report of another kind fails the test without ending the loop, so its mask is returned too
    // and the count still matches the host's.
    for (size_t k = first; k < host.MisCompares().size(); ++k) {
        const sim::MisCompareRecord& r = host.MisCompares()[k];
        EXPECT_EQ(r.op, AlgorithmTypes::READ) << "report " << k;
        EXPECT_EQ(r.address, 0u) << "report " << k;
        EXPECT_EQ(r.data, 1u) << "report " << k;
        masks.push_back(r.socket_mask);
    }
    return masks;
}

std::vector<uint32_t> ListedBadBlocks(const BadBlockMgr& scheme, int socket)
{
    std::vector<uint32_t> blocks;
    for (uint32_t k = 0; k < scheme.m_bad_blk_listed[socket]; ++k)
        blocks.push_back(scheme.m_bad_blk_list_p[socket][k].dwBlkNum);
    return blocks;
}

void SetRequiredGoodArea(sim::SimHost& host, uint32_t start, uint32_t count)
{
    host.SetFeature(BadBlockMgr::m_spec_func_needed_good_blk_start, start);
    host.SetFeature(BadBlockMgr::m_spec_func_needed_good_blk_size, count);
}

std::string RegisteredFileName(uint32_t id)
{
    BadBlockMgr::BBQueryFn query = nullptr;
    void* file = nullptr;
    // The order matters: query is null until the lookup succeeds, and file is looked at only after
    // the query has answered.
    if (!BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &query) ||
        !query(BadBlockMgr::BBQ_FILE_NAME, &file) || file == nullptr)
        return "";
    return static_cast<const char*>(file);
}
