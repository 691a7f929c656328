// LM_Phapi's static services: the object pool, error raising, event-log
// posting, the bounded formatted print and the debug allocation register.
#include <cinttypes>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "include/Kernel.h"

namespace {

const char kFile[] = "..\\LM_Phapi";

// Pool entries are aligned for any object the frame places there (64-bit
// pointers and integers here), not just to 4 bytes.
constexpr uintptr_t kPoolAlign = alignof(std::max_align_t);
static_assert(LM_Phapi::kPoolBytes % kPoolAlign == 0);

alignas(kPoolAlign) unsigned char PsHeapBuff[LM_Phapi::kPoolBytes];
// Boundaries: entry 0 is the pool start, entry k + 1 the end of allocation k.
unsigned char* pPsElements[LM_Phapi::kPoolMaxLive + 1];
unsigned pPSCurPtrNum = 0;

unsigned char* align_up(unsigned char* p)
{
    uintptr_t v = reinterpret_cast<uintptr_t>(p);
    return p + ((kPoolAlign - (v % kPoolAlign)) % kPoolAlign);
}

constexpr size_t kEvtLogPiece = 85;

} // namespace

void* LM_Phapi::AlignedBufGet(unsigned size)
{
    if (pPSCurPtrNum == 0)
        pPsElements[0] = align_up(PsHeapBuff);
    if (pPSCurPtrNum >= kPoolMaxLive) {
        ExceptionThrow(31, __LINE__, kFile, "too many elements allocated");
        return nullptr;
    }
    if (size == 0)
        size = 1;
    unsigned char* begin = pPsElements[pPSCurPtrNum];
    unsigned char* pool_end = PsHeapBuff + kPoolBytes;
    // Compare with the room left, so that no size can wrap past the end.
    if (size > static_cast<size_t>(pool_end - begin)) {
        char message[64];
        std::snprintf(message, sizeof message, "unable to alloc %u bytes", size);
        ExceptionThrow(31, __LINE__, kFile, message);
        return nullptr;
    }
    // The pool's end is aligned, so rounding up stays inside it.
    pPsElements[pPSCurPtrNum + 1] = align_up(begin + size);
    ++pPSCurPtrNum;
    return begin;
}

void LM_Phapi::AlignedBufFree(void* /*p: entries are freed in reverse order*/)
{
    // With nothing live there is nothing to pop; the count must not wrap.
    if (pPSCurPtrNum > 0)
        --pPSCurPtrNum;
}

void LM_Phapi::ExceptionThrow(unsigned code, unsigned short line, const char* file, const char* message)
{
    if (m_flashapi_p) {
        m_flashapi_p->ExceptionThrow(code, line, file, message);
        return;
    }
    const char* f = file ? file : "";
    if (message)
        kern::dbg_printf("Error at %s line %d: %s\n", f, line, message);
    else
        kern::dbg_printf("Error at %s line %d\n", f, line);
}

void ExcErrorMsg(unsigned code, unsigned short line, const char* file, const char* message)
{
    if (!LM_Phapi::m_initialized)
        LM_Phapi::Initialize();
    // Without a registered host the error can only be printed.
    LM_Phapi::ExceptionThrow(code, line, file, message);
}

void Post2EvtLog(const char* text)
{
    FlashProgAPI* host = LM_Phapi::m_flashapi_p;
    if (!text || !host)
        return;
    std::string rest(text);
    size_t pos = 0;
    for (;;) {
        size_t split = rest.find('\n', pos);
        if (split == std::string::npos)
            split = rest.find('\r', pos);
        bool found = split != std::string::npos;
        size_t line_end = found ? split : rest.size();
        size_t next = line_end;
        if (found) {
            // The split character and the run of CR and LF after it end the
            // line; so does a CR right before a split LF (a CR LF line end).
            while (next < rest.size() && (rest[next] == '\n' || rest[next] == '\r'))
                ++next;
            if (rest[split] == '\n')
                while (line_end > pos && rest[line_end - 1] == '\r')
                    --line_end;
        }
        std::string line = rest.substr(pos, line_end - pos);
        for (size_t at = 0; at < line.size(); at += kEvtLogPiece) {
            std::string piece = line.substr(at, kEvtLogPiece);
            host->EvtLogPost(piece.c_str());
        }
        if (!found)
            break;
        pos = next;
    }
}

int kv_printf(const char* format, ...)
{
    static char buffer[1000];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0) {
        buffer[0] = '\0';
        n = 0;
    }
    int length = n < static_cast<int>(sizeof buffer) ? n : static_cast<int>(sizeof buffer) - 1;
    if (LM_Phapi::m_initialized && theLM_Phapi.m_bDebugToEvtLog)
        Post2EvtLog(buffer);
    else
        kern::dbg_printf("%s", buffer);
    return length;
}

// ---- Debug allocation register ---------------------------------------------

namespace {

struct MallocInfoRecord {
    uintptr_t address;
    uint32_t line;
    char file[100];
};

constexpr size_t kMaxMallocInfo = 0xFFFF; // the count is 16 bits

std::vector<std::unique_ptr<MallocInfoRecord>> MallocInfo;

} // namespace

void AddMallocInfo(uintptr_t address, uint32_t line, const char* file)
{
    if (MallocInfo.size() >= kMaxMallocInfo)
        return;
    auto rec = std::make_unique<MallocInfoRecord>();
    rec->address = address;
    rec->line = line;
    std::snprintf(rec->file, sizeof rec->file, "%s", file ? file : "");
    MallocInfo.push_back(std::move(rec));
}

void RemoveMallocInfo(uintptr_t address)
{
    for (auto it = MallocInfo.begin(); it != MallocInfo.end(); ++it)
        if ((*it)->address == address) {
            MallocInfo.erase(it);
            return;
        }
}

void DumpMallocInfo()
{
    kern::dbg_printf("DumpMallocInfo:\n");
    for (const auto& rec : MallocInfo)
        kern::dbg_printf("MALLOC: p=0x%" PRIXPTR ", %s line %d\n", rec->address, rec->file,
                         static_cast<int>(rec->line));
}
