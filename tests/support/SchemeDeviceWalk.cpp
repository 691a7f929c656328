#include "support/SchemeDeviceWalk.h"

#include <algorithm>
#include <cstring>

#include "frame/LM_Phapi.h"

namespace {

constexpr unsigned long kNoBlock = 0xFFFFFFFFul;

unsigned ActiveMask()
{
    if (!LM_Phapi::m_initialized)
        LM_Phapi::Initialize();
    return LM_Phapi::ActiveDUTMaskGet();
}

std::string Where(int s, unsigned long logical, unsigned long phys)
{
    return "socket index " + std::to_string(s) + " logical " + std::to_string(logical) + " physical " +
           std::to_string(phys);
}

} // namespace

SocketDevices::SocketDevices(const BadBlockMgr& scheme)
    : blocks(scheme.m_dev_blocks),
      pages(scheme.m_pages_per_blk),
      page_bytes(scheme.m_page_sz_bytes),
      block_bytes(uint64_t{scheme.m_pages_per_blk} * scheme.m_page_sz_bytes)
{
    for (auto& d : data)
        d.assign(blocks * block_bytes, 0xFF);
}

bool SocketDevices::BlockEquals(int s, uint32_t blk, const std::vector<uint8_t>& image, uint32_t image_blk) const
{
    if (blk >= blocks || (image_blk + 1) * block_bytes > image.size())
        return false;
    return std::equal(data[s].begin() + blk * block_bytes, data[s].begin() + (blk + 1) * block_bytes,
                      image.begin() + image_blk * block_bytes);
}

bool SocketDevices::BlockErased(int s, uint32_t blk) const
{
    return std::all_of(data[s].begin() + blk * block_bytes, data[s].begin() + (blk + 1) * block_bytes,
                       [](uint8_t b) { return b == 0xFF; });
}

std::vector<std::string> ProgramWalk(BadBlockMgr& scheme, sim::SimHost& host, SocketDevices& devices,
                                     const SocketBadBlocks& bad)
{
    std::vector<std::string> problems;
    const unsigned active = ActiveMask();
    ImagePageInfo window = host.MakeWindow(0, static_cast<uint32_t>(host.Image().size()), 0, devices.blocks);
    const uint32_t count = scheme.NumBlocksProgGet();
    for (uint32_t logical = 0; logical < count; ++logical) {
        if (!host.Selected(1, logical))
            continue;
        unsigned long phys[4] = {};
        scheme.BlockNumTranslate(logical, phys);
        for (uint32_t page = 0; page < devices.pages; ++page) {
            BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
            unsigned char* pointers[4] = {};
            scheme.PageDataGet(logical, page, mode, pointers, window);
            for (int s = 0; s < 4; ++s) {
                if (!(active & (1u << s)))
                    continue;
                if (phys[s] >= devices.blocks) {
                    if (page == 0)
                        problems.push_back("no physical block: " + Where(s, logical, phys[s]));
                    continue;
                }
                if (page == 0 && std::count(bad[s].begin(), bad[s].end(), phys[s]))
                    problems.push_back("bad block written: " + Where(s, logical, phys[s]));
                const unsigned char* src = mode == BadBlockMgr::DATA_MODE_COMMON ? pointers[0] : pointers[s];
                if (src == nullptr)
                    continue; // left-out page
                std::memcpy(devices.data[s].data() + phys[s] * devices.block_bytes + uint64_t{page} * devices.page_bytes,
                            src, devices.page_bytes);
            }
        }
    }
    host.ClearWindows();
    return problems;
}

std::vector<std::string> ReadWalk(BadBlockMgr& scheme, sim::SimHost&, const SocketDevices& devices,
                                  std::array<std::vector<uint8_t>, 4>& images)
{
    std::vector<std::string> problems;
    const unsigned active = ActiveMask();
    const uint32_t count = scheme.NumBlocksReadGet();
    for (auto& image : images)
        image.assign(count * devices.block_bytes, 0xFF);
    for (uint32_t logical = 0; logical < count; ++logical) {
        unsigned long phys[4] = {};
        scheme.BlockNumTranslate(logical, phys);
        for (int s = 0; s < 4; ++s) {
            if (!(active & (1u << s)) || phys[s] == kNoBlock)
                continue;
            if (phys[s] >= devices.blocks) {
                problems.push_back("read beyond the device: " + Where(s, logical, phys[s]));
                continue;
            }
            std::copy_n(devices.data[s].begin() + phys[s] * devices.block_bytes, devices.block_bytes,
                        images[s].begin() + logical * devices.block_bytes);
        }
    }
    return problems;
}
