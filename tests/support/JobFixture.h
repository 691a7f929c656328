// Test fixture: whole jobs of this load module on the simulated programmer,
// driven as the programmer's host drives them (platform/job/Job.h).
//
//   class MyTest : public ModuleJobTest {};                 // 32-block devices
//   TEST_F(MyTest, Something) {
//       faults.bad = {{2, 5}};                        // socket 2, block 5
//       spec.features = {{"Fill bad block with zero", 1}};
//       sim::job::JobResult r = Run();                // the demonstration image
//       EXPECT_TRUE(r.Passed());
//       EXPECT_EQ(Socket(2).ArrayPage(6, 0), ImagePage(5, 0));
//   }
//
// The devices and the module's device records have Blocks() blocks (the
// records are restored after the test). Run() applies `faults`, takes the
// demonstration image of the device unless spec.image is set, and runs the
// job of `spec`. At the end of the test SimTest expects an empty
// protocol-violation log.
#pragma once

#include <memory>
#include <vector>

#include "ModuleFixture.h"
#include "SimFixture.h"
#include "platform/job/Faults.h"
#include "platform/job/Image.h"
#include "platform/job/Job.h"

class ModuleJobTest : public SimTest {
protected:
    virtual uint32_t Blocks() const { return 32; }
    // Sizes the devices and the module's device records.
    sim::ProgrammerConfig Config() const override;
    void TearDown() override;

    sim::job::JobResult Run();

    // The device in socket n (1 to 4).
    sim::NandDevice& Socket(int n) { return programmer().nand.device(4 - n); }
    sim::job::ImageLayout Layout() const;
    const sim::job::ImageSource& Image();
    // Page `page` of image block `block` (an OTP page: block = Blocks(), page
    // = OTP index).
    std::vector<uint8_t> ImagePage(uint32_t block, uint32_t page);

    sim::job::JobSpec spec;
    sim::job::DeviceFaults faults;

private:
    DeviceRecordsSnapshot m_records;
    std::unique_ptr<sim::job::ImageSource> m_demo;
};
