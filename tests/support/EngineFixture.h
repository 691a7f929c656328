// Test fixture: the load module with its NAND engine, loaded by the
// simulated host, on four simulated NAND sockets.
//
//   class MyTest : public EngineTest {};          // 32-block devices, 4 bad max
//   TEST_F(MyTest, Something)
//   {
//       FactoryBad(2, {5, 17});                   // socket index 2 (socket 2)
//       host().SetFeature("Verify Level", 50);    // features before Load/Start
//       StartJob();                               // load, signal 3, Initialize, PowerUp
//       auto image = MakeImage(7);                // the whole device image
//       ImagePageInfo w = Window(image);
//       EXPECT_EQ(driver().Program(w).value, 0);
//       ExpectSkipLayout(image);                  // every socket, byte for byte
//       Finish();                                 // PowerDown, signal 4, leak check
//   }
//
// The engine's geometry comes from the module's static device records; the
// fixture sets them to the simulated devices' geometry before the module is
// loaded (UseGeometry rebuilds the programmer with another block count and
// maximum of bad blocks) and restores them after the test. The host gets one
// sector per block and per OTP page, all selected in the three lists, and
// "Bad block handling type" 1 ("Skip Bad Blocks") unless the test sets
// another.
//
// At the end of the test a module still loaded is sent signal 4, and the
// host must have every allocation back; SimTest then expects an empty
// protocol-violation log.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "NandFixture.h"
#include "ModuleFixture.h"
#include "engine/StdNand_MT29FOTP.h"
#include "platform/host/HostDriver.h"

class EngineTest : public NandTest {
protected:
    static constexpr uint32_t kOtpPages = 30;

    sim::ProgrammerConfig Config() const override;
    void SetUp() override;
    void TearDown() override;

    // A new programmer with devices of `blocks` blocks and device records
    // that allow `bad_max` bad blocks per socket; a loaded module is
    // unloaded first.
    void UseGeometry(uint32_t blocks, uint32_t bad_max);
    // A new programmer with another FPGA kind (the same way).
    void UseFpga(uint16_t version, uint8_t revision);
    // A new programmer whose devices have a 16-bit bus: pages of 1024 + 64
    // words, the same bytes a page (the same way).
    void UseBusWidth16();
    // A new programmer whose devices have pages of `main_words` +
    // `spare_words` bus words and `pages_per_block` pages a block, with
    // device records to match (the same way). The OTP pages lie in pages 2
    // to 31 of block 0: with fewer pages a block the records have no OTP
    // area (no OTP sectors, OtpPages() 0).
    void UsePages(uint32_t main_words, uint32_t spare_words, uint32_t pages_per_block);
    // The OTP pages of the records and of MakeImage's image.
    uint32_t OtpPages() { return PagesPerBlock() >= 32 ? kOtpPages : 0; }

    // Loads the module, exchanges signal 3; the engine object.
    StdNand* Load();
    // Load (when not loaded), Initialize and PowerUp, each expected to pass.
    StdNand* StartJob();
    // PowerDown (expected to pass), then Unload.
    void Finish();
    // Signal 4 with the host's check that every allocation came back.
    void Unload();
    sim::HostDriver& driver() { return *m_driver; }
    // An operation's result, expected not raised (a raise gives -1).
    static int64_t Result(const sim::OpResult& r)
    {
        EXPECT_FALSE(r.raised) << r.op << " raised " << r.exception.describe();
        return r.raised ? -1 : r.value;
    }
    StdNand* engine() { return m_engine; }

    uint32_t Blocks() const { return m_blocks; }
    uint32_t BadMax() const { return m_bad_max; }
    uint32_t PageBytes() { return geometry().PageBytes(); }
    uint32_t PagesPerBlock() { return geometry().pages_per_block; }
    uint32_t BlockBytes() { return PageBytes() * PagesPerBlock(); }

    // The whole device image: every block, then the OTP pages; every page
    // different, and the bad-block mark byte of each block's mark page 0xFF
    // as a valid image needs it.
    std::vector<uint8_t> MakeImage(unsigned seed);
    // A window over the whole image, or over `num` sectors from sector
    // `first` to the image's end (its buffer starting with that sector); the
    // image is handed to the host first.
    ImagePageInfo Window(const std::vector<uint8_t>& image, uint32_t first = 0, uint32_t num = ~0u);
    std::vector<uint8_t> ImagePage(const std::vector<uint8_t>& image, uint32_t block, uint32_t page);
    std::vector<uint8_t> ImageOtpPage(const std::vector<uint8_t>& image, uint32_t index);

    // Runs the host's read with an empty window of `bytes` over the whole
    // image, the single-socket window reading socket index `socket_index`;
    // the bytes the read left in the window, and the result in *result.
    std::vector<uint8_t> ReadBack(int socket_index, size_t bytes, sim::OpResult* result = nullptr);
    // The single-socket window reads socket index `socket_index`.
    void SelectReadSocket(int socket_index);

    // Four sockets, each with factory bad blocks of its own (32-block devices).
    void SetUpBadBlocks();
    // No failure report reached the host; the protocol-violation log is empty.
    void ExpectNoReports();
    void ExpectNoViolations();

    // Factory bad blocks per socket index, as the fixture set them.
    std::set<uint32_t> BadBlocks(int socket_index);
    // The physical block of logical block `logical` under "Skip Bad Blocks".
    uint32_t SkipPhysical(int socket_index, uint32_t logical);
    // Every socket: logical block L of `image` at its skip position, the
    // blocks past the image erased and the bad blocks untouched.
    void ExpectSkipLayout(const std::vector<uint8_t>& image, uint32_t logical_blocks);

    // Where the frame's pool started before the test loaded anything.
    void* PoolAtSetUp() const { return m_pool_at_setup; }

    bool Logged(const std::string& line);
    bool LoggedPrefix(const std::string& prefix);

private:
    DeviceRecordsSnapshot m_records;
    std::unique_ptr<sim::HostDriver> m_driver;
    StdNand* m_engine = nullptr;
    bool m_connected = false;
    void* m_pool_at_setup = nullptr;
    uint32_t m_blocks = 32;
    uint32_t m_bad_max = 4;
    uint32_t m_bus_width = 8;
    uint32_t m_main_words = 0; // 0: the bus width's
    uint32_t m_spare_words = 0;
    uint32_t m_pages_per_block = 0;
    uint16_t m_fpga_version = 0; // 0: NandTest's
    uint8_t m_fpga_revision = 0;
    void PrepareHostAndRecords();
    void Reconfigure();
};
