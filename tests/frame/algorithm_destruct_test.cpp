// OLAlgorithm::AlgorithmDestruct: how the frame destroys an object by the
// family in its type word, and by where the object lives.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "frame/LM_Phapi.h"
#include "include/FlashAlg64.h"
#include "support/ModuleFixture.h"

namespace {

int g_destructed = 0;
int g_deleted = 0;

constexpr const char kPoolDestruct[] = "OLAlg Destruct: manual delete from LM_Phapi buffer\n";

// Counts the objects operator delete frees.
struct CountedDelete {
    static void* operator new(size_t size) { return ::operator new(size); }
    static void* operator new(size_t, void* place) { return place; }
    static void operator delete(void* p)
    {
        ++g_deleted;
        ::operator delete(p);
    }
};

// An algorithm of the older families: a flash algorithm without an
// image-paging part.
class PlainAlg final : public FlashAlg, public CountedDelete {
public:
    explicit PlainAlg(uint32_t type_word) : FlashAlg(nullptr, nullptr, nullptr) { m_algo_type = type_word; }
    ~PlainAlg() override { ++g_destructed; }
};

// An algorithm built on FlashAlg64; AlgoTypeGet keeps its default, which
// answers the whole type word, bit 31 included.
class PagedAlg final : public FlashAlg64, public CountedDelete {
public:
    explicit PagedAlg(uint32_t type_word)
        : FlashAlg64(nullptr, nullptr, nullptr, nullptr, nullptr, ALGO_TYPE_FLASH_PAGED)
    {
        m_algo_type = type_word;
    }
    ~PagedAlg() override { ++g_destructed; }
};

enum class Kind { Plain, PagedOnHeap, PagedInPool };

struct DestructCase {
    const char* name;
    Kind kind;
    uint32_t type_word;
    bool destroyed; // the destructor ran once
    bool deleted;   // and operator delete freed the object
};

constexpr uint32_t kPool = AlgorithmTypes::ALGO_TYPE_POOL_PLACED;

const DestructCase kCases[] = {
    {"family 3", Kind::Plain, 3, true, true},
    {"family 4", Kind::Plain, 4, true, true},
    {"family 5 on the heap", Kind::PagedOnHeap, 5, true, true},
    {"family 8 on the heap", Kind::PagedOnHeap, 8, true, true},
    {"family 9 on the heap", Kind::PagedOnHeap, 9, true, true},
    {"family 5 in the pool", Kind::PagedInPool, kPool | 5, true, false},
    {"family 8 in the pool", Kind::PagedInPool, kPool | 8, true, false},
    {"family 9 in the pool", Kind::PagedInPool, kPool | 9, true, false},
    {"family 6", Kind::PagedOnHeap, 6, true, true},
    {"family 6 ignores the pool bit", Kind::PagedOnHeap, kPool | 6, true, true},
    {"family 1", Kind::PagedOnHeap, 1, false, false},
    {"family 2", Kind::PagedOnHeap, 2, false, false},
    {"family 7", Kind::PagedOnHeap, 7, false, false},
    {"family 5 without an image-paging part", Kind::Plain, 5, false, false},
};

} // namespace

TEST(AlgorithmDestruct, ByFamilyAndPlacement)
{
    for (const DestructCase& c : kCases) {
        SCOPED_TRACE(c.name);
        g_destructed = 0;
        g_deleted = 0;
        const size_t pool_texts = DebugCount(kPoolDestruct);
        void* pool_start = PoolStart();

        OLAlgorithm* alg = nullptr;
        switch (c.kind) {
        case Kind::Plain:
            alg = new PlainAlg(c.type_word);
            break;
        case Kind::PagedOnHeap:
            alg = new PagedAlg(c.type_word);
            break;
        case Kind::PagedInPool:
            alg = new (LM_Phapi::AlignedBufGet(sizeof(PagedAlg))) PagedAlg(c.type_word);
            break;
        }

        OLAlgorithm::AlgorithmDestruct(alg);
        EXPECT_EQ(g_destructed, c.destroyed ? 1 : 0);
        EXPECT_EQ(g_deleted, c.deleted ? 1 : 0);
        const bool in_pool = c.kind == Kind::PagedInPool;
        EXPECT_EQ(DebugCount(kPoolDestruct) - pool_texts, in_pool ? 1u : 0u);
        // A pool-placed object gives back exactly its own entry.
        EXPECT_EQ(PoolStart(), pool_start);

        if (!c.destroyed) {
            ASSERT_FALSE(in_pool);
            if (c.kind == Kind::Plain)
                delete static_cast<PlainAlg*>(static_cast<FlashAlg*>(alg));
            else
                delete static_cast<PagedAlg*>(static_cast<FlashAlg*>(alg));
        }
    }
}

TEST(AlgorithmDestruct, NullDoesNothing)
{
    const size_t pool_texts = DebugCount(kPoolDestruct);
    OLAlgorithm::AlgorithmDestruct(nullptr);
    EXPECT_EQ(DebugCount(kPoolDestruct), pool_texts);
}
