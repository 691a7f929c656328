#include "bbm/schemes/skip/BBMgr_Segger.h"

#include <cstring>

BBMgr_Segger::~BBMgr_Segger()
{
    for (uint8_t*& buffer : m_PageBuf_p) {
        if (buffer != nullptr) {
            m_flash_prog_api_p->MemFree(buffer);
            buffer = nullptr;
        }
    }
}

void BBMgr_Segger::BlockNumTranslate(unsigned long blk, unsigned long* phys) { BlockNumTranslate_Skip(blk, phys, 0); }

int BBMgr_Segger::QueryExpOnChipECCState(int blk) { return blk != 0 ? 15 : 0; }

void BBMgr_Segger::PageBuffersPrepare(const char* file)
{
    for (uint8_t*& buffer : m_PageBuf_p) {
        if (buffer == nullptr) {
            buffer = static_cast<uint8_t*>(m_flash_prog_api_p->MemAlloc(m_page_sz_bytes));
            if (buffer == nullptr) {
                m_flash_prog_api_p->ExceptionThrow(553, __LINE__, file, "Malloc is not successful.\n");
                return;
            }
        }
        std::memset(buffer, 0xFF, m_page_sz_bytes);
    }
}
