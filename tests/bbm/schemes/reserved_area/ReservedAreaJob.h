// Whole jobs of the reserved-area schemes through the job layer: devices
// with bad blocks per socket, one socket rejected for them at power-up and
// left untouched, the others passing every operation, and the pages each
// device must hold (SchemeJobTest's expectations).
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "ReservedAreaPages.h"
#include "platform/job/NandModule.h"
#include "support/JobOutcome.h"
#include "support/SchemeChecks.h"
#include "support/SchemeJobFixture.h"

class ReservedAreaJobTest : public SchemeJobTest {
protected:
    using Operation = sim::job::Operation;

    // `blocks` blocks allowing `bad_max` bad blocks, the bad blocks by
    // socket index, every good block dirty so that only the erase leaves it
    // blank; the accelerated FPGA unless `standard`.
    void Devices(uint32_t blocks, const std::array<std::vector<uint32_t>, 4>& bad, uint32_t bad_max = 40,
                 bool standard = false)
    {
        UseGeometry(blocks, bad_max);
        if (!standard)
            UseFpga(0xF110, 6);
        for (int s = 0; s < 4; ++s)
            for (uint32_t b : bad[size_t(s)])
                device(s).AddFactoryBadBlock(b);
        DirtyGoodBlocks();
    }
    // The job of `spec` (scheme, features, operations) over `image`.
    // Socket index `rejected` (-1: none) is rejected at power-up (and left
    // as it was), with each of `lines` in the event log; the other sockets
    // of the job pass every operation. Each socket's read goes to JobRead.
    sim::job::JobResult Run(sim::job::JobSpec spec, const sim::job::ImageSource& image, int rejected,
                            const std::vector<std::string>& lines)
    {
        if (rejected >= 0)
            KeepSocket(rejected);
        spec.image = &image;
        for (Bytes& read : m_job_reads)
            read.assign(image.DataSize(), 0xFF);
        spec.read_out = ReadOutInto(m_job_reads);
        const sim::job::JobResult r = sim::job::RunJob(programmer(), sim::job::NandModule(), spec);
        for (const sim::job::OperationResult& op : r.operations) {
            EXPECT_FALSE(op.raised) << DescribeJob(r);
            for (int socket = 1; socket <= 4; ++socket) {
                const bool in_job = (spec.sockets >> (socket - 1)) & 1;
                const bool refused = socket == 4 - rejected;
                sim::job::Outcome want = sim::job::Outcome::Pass;
                if (!in_job)
                    want = sim::job::Outcome::NotInJob;
                else if (refused && op.op == Operation::PowerUp)
                    want = sim::job::Outcome::Fail;
                else if (refused && op.op != Operation::Initialize)
                    want = sim::job::Outcome::NotInJob;
                EXPECT_EQ(op.sockets[size_t(socket - 1)], want)
                    << sim::job::OperationName(op.op) << " socket " << socket << "\n"
                    << DescribeJob(r);
            }
            for (const auto& report : op.reports)
                EXPECT_EQ(report.socket_mask, rejected >= 0 ? 1u << rejected : 0u) << sim::job::OperationName(op.op);
        }
        for (const std::string& line : lines)
            EXPECT_NE(std::find(r.event_log.begin(), r.event_log.end(), line), r.event_log.end()) << line;
        EXPECT_TRUE(r.disconnected);
        return r;
    }
    sim::job::JobSpec Spec(uint32_t id, std::vector<Operation> ops = {Operation::Erase, Operation::BlankCheck,
                                                                        Operation::Program, Operation::Verify})
    {
        sim::job::JobSpec spec = JobOf(id);
        spec.ops = std::move(ops);
        return spec;
    }
    // Block `phys` of socket index s holds image block `logical` from page
    // `from` on.
    void ExpectData(int s, uint32_t phys, const reserved_pages::SparseImage& image, uint32_t logical,
                    uint32_t from = 0)
    {
        for (uint32_t p = from; p < PagesPerBlock(); ++p)
            ExpectPage(s, phys, p, image.Page(logical, p));
    }
    // Every socket but `except` holds the image's data blocks [first, end)
    // on logical + offset, but for the blocks of `moved` (logical, physical
    // or ~0u for none, socket index).
    void ExpectInPlace(const reserved_pages::SparseImage& image, uint32_t first, uint32_t end, int except,
                       const std::vector<std::array<uint32_t, 3>>& moved = {}, uint32_t offset = 0)
    {
        for (int s = 0; s < 4; ++s) {
            if (s == except)
                continue;
            for (uint32_t l = first; l < end; ++l) {
                uint32_t phys = l + offset;
                bool placed = true;
                for (const auto& [logical, physical, socket] : moved)
                    if (logical == l && int(socket) == s) {
                        phys = physical;
                        placed = physical != ~0u;
                    }
                if (placed)
                    ExpectData(s, phys, image, l);
            }
        }
    }
    const Bytes& JobReadOf(int s) const { return m_job_reads[size_t(s)]; }

private:
    std::array<Bytes, 4> m_job_reads;
};
