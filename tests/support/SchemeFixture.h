// Test fixture for bad-block schemes: a simulated programmer with the host
// registered, a scheme built through the registry as the engine builds it,
// and the engine's report sequence after a bad-block scan.
//
//   class MySchemeTest : public SchemeTest {};
//   TEST_F(MySchemeTest, Something)
//   {
//       SchemeGeometry g;                 // the device's geometry by default
//       g.dev_blocks = 64;
//       host().SetFeature("...", 1);      // the scheme's own features
//       BadBlockMgr* s = Build(321, g);   // construct + the engine's set-up
//       ReportScan({{{3, 7}, {}, {}, {}}});  // bad blocks per socket index
//       EXPECT_EQ(Translate(0)[0], 0u);
//       auto e = Raised([&] { s->BlockNumTranslate(99, phys); });
//       ASSERT_TRUE(e); EXPECT_EQ(e->code, 40u);
//   }
//
// TearDown destroys a scheme still alive (DeleteObj, as the engine does),
// then expects every host allocation returned and the pool as SetUp found it.
// PoolTop() is where the pool's next entry starts at SetUp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "support/SimFixture.h"
#include "bbm/BadBlockMgr.h"
#include "platform/host/HostException.h"

// The construction record's values; the defaults are the device's: 2048
// blocks of 64 pages of 2048 + 128 bytes on an 8-bit bus, 40 bad blocks.
struct SchemeGeometry {
    uint32_t dev_blocks = 2048;
    uint32_t img_blocks = 2048;
    uint32_t pages_per_block = 64;
    uint32_t blk_bad_max = 40;
    uint32_t main_words = 2048;
    uint32_t spare_words = 128;
    uint8_t bus_width = 8;
    uint32_t die_avail_start = 0;
    uint32_t die_image_start = 0;
    uint32_t die_avail_end = 0;
    uint32_t die_image_end = 0;
    uint32_t dev_avail_size = 0;
};

using SocketBadBlocks = std::array<std::vector<uint32_t>, 4>; // by socket index

class SchemeTest : public SimTest {
protected:
    void SetUp() override;
    void TearDown() override;

    BadBlockMgr::BB_SCHEME_PARAMS Params(const SchemeGeometry& g = {});
    // "Bad block handling type" = id, then BadBlockMgr::Construct. The
    // scheme is kept for TearDown.
    BadBlockMgr* Construct(uint32_t id, const SchemeGeometry& g = {});
    // Construct, then the engine's set-up: GetBadBlockMarkOffset,
    // Initialize, NewImageDataNotify.
    BadBlockMgr* Build(uint32_t id, const SchemeGeometry& g = {});
    BadBlockMgr* scheme() { return m_scheme; }
    void* PoolTop() const { return m_pool_top; }
    // Adopts a scheme built elsewhere, for TearDown.
    void Adopt(BadBlockMgr* scheme) { m_scheme = scheme; }
    // DeleteObj now (debug prints of the destructors can then be checked).
    void Destroy();

    // The engine's sequence after a scan: NewDevicesNotify, one
    // ReportBadBlock per bad block in ascending order with the mask of the
    // sockets where it is bad, ReportBackBadBlock, PostBadBlockInfo, and the
    // answer of BadBlocksReadNotify.
    bool ReportScan(const SocketBadBlocks& bad);

    std::array<unsigned long, 4> Translate(unsigned long blk);

    // One page as the scheme hands it to socket index s: PageDataGet over a
    // window of just that block, holding the host's image there, or every
    // byte `fill` when one is given.
    struct SchemePage {
        std::vector<uint8_t> bytes; // m_page_sz_bytes; empty: no data for the socket
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        bool window_kept = true; // the window holds what it held before
    };
    SchemePage PageFor(unsigned long blk, unsigned long page, int s, std::optional<uint8_t> fill = std::nullopt);

    // Runs f; the host exception it raised, if any.
    template <typename F>
    static std::optional<sim::HostException> Raised(F&& f)
    {
        try {
            f();
        } catch (const sim::HostException& e) {
            return e;
        }
        return std::nullopt;
    }

private:
    BadBlockMgr* m_scheme = nullptr;
    void* m_pool_top = nullptr;
};
