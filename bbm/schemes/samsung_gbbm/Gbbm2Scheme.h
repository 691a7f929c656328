// Gbbm2Scheme: the GBBM 2 layout. The image's blocks go to the user block
// area with bad blocks replaced from the RBA, and three control blocks
// follow them in the logical order: 0 the unlocked page control block
// (ULOCKPCH and the unlocked map), 1 the second unlocked block, 2 the locked
// page control block (LOCKPCHD and the locked map). There is no partition
// table of its own: the partition information comes from the image pages of
// the locked control block. "OS: Start block" and "OS: Number of blocks" are
// required and have no effect.
//
// On 512 main words (either bus) the control blocks carry:
//   c 0: pages 0-1 ULOCKPCH, 2-3 0xFF, 4- the unlocked map
//   c 1: 0xFF
//   c 2: pages 0-1 LOCKPCHD, 2-3 the image's pages, 4- the locked map
// every page per socket. Large pages are the scheme's own (its file).
#pragma once

#include "bbm/schemes/samsung_gbbm/GbbmScheme.h"

class Gbbm2Scheme : public GbbmScheme {
public:
    struct OsLines {
        unsigned short os_start, os_blocks;
    };

    Gbbm2Scheme(BB_SCHEME_CTOR_PARAMS, const char* file, const Lines& lines, const OsLines& os_lines);

    void Initialize() override;
    void PageDataGet(unsigned long blk, unsigned long page, DATA_MODE_E& mode, unsigned char** data_p,
                     ImagePageInfo& ipi) override;

    static const char* const m_OS_startblk_str;
    static const char* const m_OS_numblks_str;

protected:
    // Features read after the areas, before the layout checks.
    virtual void ReadLayoutFeatures() {}
    // A large control page (1,024 main words on a 16-bit bus, or 2,048).
    virtual void LargeControlPage(unsigned long blk, uint32_t c, unsigned long page, DATA_MODE_E& mode,
                                  unsigned char** data_p, ImagePageInfo& ipi) = 0;
    // Socket s's buffer: the page `image` whole, but its sectors 0 and 1 the
    // first 512 bytes of socket s's control page n, and spare records 0 and
    // 1 (bytes 2,048-2,079) the first 16 spare bytes of that page.
    void Overlay(int s, const unsigned char* image, uint32_t n);
    // Page 0 of image block blk, from the host's window.
    unsigned char* ImagePageZero(unsigned long blk, ImagePageInfo& ipi);

private:
    const OsLines& m_os_lines;
};
