// Test fixture: the simulated programmer with this load module.
//
//   class MyTest : public ModuleTest {};
//   TEST_F(MyTest, Something) {
//       OLAlgorithm* alg = LoadAndConnect();  // loader, then signal 3
//       driver().Initialize();                // operations through the host's views
//       ...
//       EXPECT_TRUE(driver().Disconnect());   // signal 4, host-memory leak check
//   }
//
// LoadModule() starts the module's main process from its configuration
// record, as the kernel's loader does. The special features "SFSPCFY: ..."
// overwrite the static device records for the rest of the module's life, so
// the fixture saves every device record before the test and restores it
// afterwards.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "SimFixture.h"
#include "frame/MTI_MT29RZ2B2DZZHHT_FBGA162.h"
#include "include/FlashAlg.h"
#include "platform/host/HostDriver.h"

// A copy of every device record, put back by Restore().
class DeviceRecordsSnapshot {
public:
    DeviceRecordsSnapshot();
    void Restore() const;

private:
    DEVPARMS m_parms;
    std::array<DEVPINS, device::kPinCount> m_pins;
    std::array<DEVSECTORGROUPS, 3> m_groups;
    StdNandParamsPins m_alg_params;
    NAND_OTP_Info m_otp_info;
    std::array<NandOtpSector, device::kOtpSectors + 1> m_otp_sectors;
    std::array<uint16_t, 33> m_bbmark;
};

// How often `text` occurs in the kernel's debug output so far.
size_t DebugCount(const std::string& text);

// Where the next entry of the frame's pool would start. While the pool is
// empty this is the pool's start, so a test can tell whether it is empty.
void* PoolStart();

class ModuleTest : public SimTest {
protected:
    void TearDown() override;

    // Starts the module; the driver waits `timeout_ms` for each reply.
    void LoadModule(uint32_t timeout_ms = 5000);
    // LoadModule, then signal 3; the algorithm's OLAlgorithm view.
    OLAlgorithm* LoadAndConnect();
    sim::HostDriver& driver() { return *m_driver; }

private:
    DeviceRecordsSnapshot m_records;
    std::unique_ptr<sim::HostDriver> m_driver;
};
