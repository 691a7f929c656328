#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/nand/PageStore.h"

using sim::PageStore;

namespace {

std::vector<uint8_t> Page(uint32_t tag, size_t bytes)
{
    std::vector<uint8_t> p(bytes, 0xFF);
    for (int i = 0; i < 4; ++i)
        p[static_cast<size_t>(i)] = static_cast<uint8_t>(tag >> (8 * i));
    return p;
}

} // namespace

// Random interns and releases of a few hundred contents, checked against a
// plain model: every held handle keeps its bytes, a content held twice has
// one handle, and removals from the hash table (which shift later entries
// back) never lose a page that is still held.
TEST(PageStore, InternsAndReleasesAgreeWithAPlainModel)
{
    constexpr size_t kBytes = 24;
    constexpr uint32_t kContents = 900;
    PageStore store;
    std::mt19937 rng(12345);
    struct Held {
        PageStore::Handle handle = PageStore::kErased;
        uint32_t refs = 0;
    };
    std::map<uint32_t, Held> model;
    std::vector<std::pair<uint32_t, PageStore::Handle>> refs; // one entry per reference
    for (int step = 0; step < 40000; ++step) {
        const bool intern = refs.empty() || rng() % 100 < (refs.size() < 1500 ? 60u : 40u);
        if (intern) {
            const uint32_t tag = rng() % kContents;
            const auto bytes = Page(tag, kBytes);
            const PageStore::Handle h = store.Intern(bytes.data(), bytes.size());
            ASSERT_NE(h, PageStore::kErased);
            Held& m = model[tag];
            if (m.refs) {
                ASSERT_EQ(h, m.handle) << "content " << tag << " stored twice";
            }
            m.handle = h;
            ++m.refs;
            refs.emplace_back(tag, h);
        } else {
            const size_t k = rng() % refs.size();
            const auto [tag, h] = refs[k];
            refs[k] = refs.back();
            refs.pop_back();
            store.Release(h);
            if (--model[tag].refs == 0)
                model.erase(tag);
        }
        if (step % 997 == 0 || refs.empty()) {
            ASSERT_EQ(store.DistinctPages(), model.size());
            for (const auto& [tag, m] : model)
                ASSERT_EQ(std::memcmp(store.Bytes(m.handle), Page(tag, kBytes).data(), kBytes), 0) << tag;
        }
    }
    for (const auto& [tag, h] : refs)
        store.Release(h);
    EXPECT_EQ(store.DistinctPages(), 0u);
    EXPECT_EQ(store.BytesHeld(), 0u);
}

TEST(PageStore, ErasedPagesAreNotStoredAndMisuseIsRefused)
{
    PageStore store;
    const std::vector<uint8_t> erased(2176, 0xFF);
    EXPECT_EQ(store.Intern(erased.data(), erased.size()), PageStore::kErased);
    store.Release(PageStore::kErased);
    EXPECT_EQ(store.DistinctPages(), 0u);

    auto page = Page(7, 2176);
    page[2175] = 0x00; // a single programmed byte at the end is content
    const PageStore::Handle h = store.Intern(page.data(), page.size());
    ASSERT_NE(h, PageStore::kErased);
    EXPECT_EQ(store.BytesHeld(), 2176u);
    const auto other = Page(8, 100);
    EXPECT_THROW(store.Intern(other.data(), other.size()), std::logic_error) << "pages of one size a store";
    store.Release(h);
    EXPECT_THROW(store.Release(h), std::logic_error) << "a page released more often than held";
    EXPECT_THROW(store.Release(h + 5), std::logic_error);
}
