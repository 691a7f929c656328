// Whole jobs of the GBBM and XSR schemes (SchemeJobFixture.h), with each
// socket's plan (its factory bad blocks, the control blocks and replacements
// they lead to) and the control pages its device must hold, written from
// their formats (XsrPages.h).
//
//   const GbbmSocketPlan plans[4] = {{{5}, {24, 25, 31}, {{5, 30}}}, ...};
//   AddBadBlocks(plans);
//   ... RunJobOf(spec, image) ...
//   const ControlSet pages = Generate(plans[s], {10, 24, 0}, {1, 2}, nullptr, spare);
//   ExpectPage(s, plans[s].control[0], 0, TwoPages(pages.ulockpch, xsr::Erased(PageBytes())));
#pragma once

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "support/SchemeJobFixture.h"
#include "support/XsrPages.h"

struct GbbmSocketPlan {
    std::set<uint32_t> bad;
    std::vector<uint32_t> control;
    std::map<uint32_t, uint32_t> replacement; // bad block -> its replacement
};

class GbbmJobTest : public SchemeJobTest {
protected:
    using Bytes = xsr::Bytes;
    using Entries = std::vector<std::pair<uint32_t, uint32_t>>;

    // The areas the maps describe: the locked map [locked_from, unlocked),
    // the unlocked one [unlocked, rba_start).
    struct Areas {
        uint32_t unlocked, rba_start, locked_from;
    };
    // The control blocks the page control blocks name.
    struct Partners {
        uint32_t ulockpch, lockpchd;
    };
    // The partition page: its signature, entries and main-area fill.
    struct PartitionPage {
        const char* signature;
        std::vector<xsr::Partition> entries;
        uint8_t main_fill = 0xFF;
    };
    struct ControlSet {
        Bytes ulockpch, partition, lockpchd, umap, lmap;
    };
    // Writes the spare of page number n.
    using Spare = std::function<void(Bytes& page, int n)>;

    // 32-block devices of 512-word pages on an 8-bit bus (32 pages a block),
    // or of 1,024-word pages on a 16-bit bus.
    void UseControlPageGeometry(bool sixteen)
    {
        if (sixteen) {
            UseBusWidth16();
            UsePages(1024, 64, 64);
        } else {
            UsePages(512, 16, 32);
        }
        UseGeometry(32, 4);
    }
    void AddBadBlocks(const GbbmSocketPlan (&plans)[4])
    {
        for (int s = 0; s < 4; ++s)
            for (uint32_t b : plans[s].bad)
                device(s).AddFactoryBadBlock(b);
        DirtyGoodBlocks();
    }
    size_t Main() { return size_t(geometry().main_words) * geometry().BytesPerWord(); }

    // The spare of the GBBM layouts on this geometry: on 512 main words the
    // page address and code, on larger pages the marker; then, on a 16-bit
    // bus, the whole page swapped word by word.
    Spare StandardSpare(uint32_t rba_start)
    {
        return [this, rba_start](Bytes& page, int n) {
            if (Main() == 512)
                xsr::SmallSpare(page, 512, n, rba_start, Blocks(), PagesPerBlock());
            else
                xsr::LargeMarker(page, Main());
            if (geometry().BytesPerWord() == 2)
                xsr::Swap16(page);
        };
    }
    // A page of 0xFF (the main area `main_fill`), its fields, its spare.
    Bytes Generated(const std::function<void(Bytes&)>& fields, const Spare& spare, int n, uint8_t main_fill = 0xFF)
    {
        Bytes page = xsr::Erased(PageBytes());
        std::fill(page.begin(), page.begin() + std::ptrdiff_t(Main()), main_fill);
        fields(page);
        spare(page, n);
        return page;
    }
    static Entries MapEntries(const GbbmSocketPlan& plan, uint32_t lo, uint32_t hi, uint32_t rba_start)
    {
        Entries e;
        for (const auto& [bad, rep] : plan.replacement)
            if (lo <= bad && bad < hi)
                e.push_back({bad, rep - rba_start});
        return e;
    }
    // Page numbers 0 to 4 of one socket (no partition page without one).
    ControlSet Generate(const GbbmSocketPlan& plan, const Areas& a, const Partners& p, const PartitionPage* parti,
                        const Spare& spare)
    {
        ControlSet c;
        c.ulockpch = Generated([&](Bytes& b) { xsr::Pcb(b, "ULOCKPCH", p.ulockpch); }, spare, 0);
        if (parti)
            c.partition = Generated([&](Bytes& b) { xsr::PartitionPage(b, parti->signature, parti->entries); },
                                    spare, 1, parti->main_fill);
        c.lockpchd = Generated([&](Bytes& b) { xsr::Pcb(b, "LOCKPCHD", p.lockpchd); }, spare, 2);
        c.umap = Generated([&](Bytes& b) { xsr::Map(b, MapEntries(plan, a.unlocked, a.rba_start, a.rba_start), 1); },
                           spare, 3);
        c.lmap = Generated([&](Bytes& b) { xsr::Map(b, MapEntries(plan, a.locked_from, a.unlocked, a.rba_start), 1); },
                           spare, 4);
        return c;
    }
    // Sectors 0 and 1 and their records from a, sectors 2 and 3 and theirs
    // from b; no codes.
    Bytes TwoPages(const Bytes& a, const Bytes& b)
    {
        return xsr::Assemble(PageBytes(), Main(),
                             {{{&a, 0, &a, false}, {&a, 0, &a, false}, {&b, 0, &b, false}, {&b, 0, &b, false}}});
    }
    // The map's sector page: its first sector twice, then `tail` (by
    // default 0xFF with the map's header, every record the map's).
    Bytes MapPage(const Bytes& map, const Bytes* tail = nullptr)
    {
        Bytes header = xsr::Erased(PageBytes());
        std::copy(map.begin(), map.begin() + 4, header.begin());
        const Bytes& t = tail ? *tail : header;
        const Bytes* record = tail ? tail : &map;
        return xsr::Assemble(PageBytes(), Main(),
                             {{{&map, 0, &map, false}, {&map, 0, &map, false}, {&t, 0, record, false},
                               {&t, 0, record, false}}});
    }
    // Socket index s's read: each logical block below `blocks` as its
    // translation's block is expected to hold, the OTP pages the image's.
    Bytes ReadOf(int s, uint32_t blocks, const Bytes& image, const std::function<uint32_t(uint32_t)>& phys)
    {
        Bytes read(image.size(), 0xFF);
        for (uint32_t l = 0; l < blocks; ++l)
            for (uint32_t p = 0; p < PagesPerBlock(); ++p) {
                const Bytes page = Expected(s, phys(l), p);
                std::copy(page.begin(), page.end(), read.begin() + std::ptrdiff_t(l * BlockBytes() + p * PageBytes()));
            }
        std::copy(image.begin() + std::ptrdiff_t(Blocks() * BlockBytes()), image.end(),
                  read.begin() + std::ptrdiff_t(Blocks() * BlockBytes()));
        return read;
    }
    // Physical block of user block l of a plan whose user blocks start at
    // block `first`.
    static uint32_t UserBlock(const GbbmSocketPlan& plan, uint32_t first, uint32_t l)
    {
        const auto rep = plan.replacement.find(l + first);
        return rep == plan.replacement.end() ? l + first : rep->second;
    }
};
