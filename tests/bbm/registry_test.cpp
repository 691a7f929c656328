// The scheme registry: the listing order, registration, look-up by unique ID
// and construction through the host's "Bad block handling type".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/SchemeFixture.h"
#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_Skip.h"
#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/kernel/SimKernel.h"

namespace {

// One expected row: a unique ID and the exact name its query must answer. A row's index is also
// its expected listing rank, so the row order is part of what is tested. IDs must not repeat,
// since the helpers stop at the first match, but names may: "Voicemate2" stands under both 51 and
// 65.
struct Entry {
    uint32_t id;
    const char* name;
};

// Every scheme of the system, in the order the registry lists them.
const Entry kRegistry[] = {
    {0, "None"},
    {1, "Skip Bad Blocks"},
    {53, "Techsonic Mode4 style"},
    {72, "Techsonic Mode5 style"},
    {11, "File System style"},
    {33, "Samsung GBBM2"},
    {28, "Samsung GBBM2_UPCB"},
    {39, "Skip PalmOne"},
    {51, "Voicemate2"},
    {60, "Skip with Specail Bad Block Mark"},
    {16, "Samsung Windows CE style"},
    {21, "1000 Logical Block Skip"},
    {54, "1000 Logical Block Skip 2.0"},
    {65, "Voicemate2"},
    {66, "Skip with Partition style"},
    {6, "Qualcomm MSM6100 style"},
    {26, "Qualcomm Multiple Partition style"},
    {9, "Qualcomm MSM6100 EFS style"},
    {88, "Skip_Inventec"},
    {84, "Skip with DPS"},
    {93, "Palm MultiPartition"},
    {94, "Skip with Required Good Blocks"},
    {116, "Generic Multiple Partition"},
    {114, "X-Loader Skip"},
    {115, "Qualcomm Multiple Partition v2.1"},
    {98, "Skip Bad Blocks for MLC"},
    {95, "GBBM v2.2 for SMD Image Format"},
    {107, "Skip Bad Blocks within PrivateArea"},
    {108, "Monahans BBM"},
    {112, "AMAX GBBM v2.2"},
    {120, "Skip with Partition style"},
    {111, "Samsung PocketMory Filesystem"},
    {76, "Datalight FlashFX Pro 3.0"},
    {105, "Marvell File System"},
    {99, "MTK File Trans format"},
    {127, "PAN No Map style"},
    {129, "NFC MPF"},
    {134, "Skip_MX31"},
    {23, "Thales Navigation Skip"},
    {56, "Qualcomm MSM6280 EFS style"},
    {138, "Skip bad blocks MLC2"},
    {176, "Skip bad blocks MLC4"},
    {186, "Skip bad blocks MLC5"},
    {140, "BBM_ReadBack"},
    {141, "TI X-Loader and FFX3.0"},
    {142, "FlashFX Pro 3.0 with MarvelECC"},
    {149, "Skip with Partition style"},
    {150, "Magellan Navigation large blocks"},
    {43, "Qualcomm MSM EFS Skip"},
    {152, "BBM ICERA"},
    {136, "Infinion Multiple Partitions style"},
    {153, "Multiple Parition Skip for MLC"},
    {139, "Skip bad blocks MLC3"},
    {156, "Mixed style Multiple Partition"},
    {157, "MTK NAND FDM 4.5"},
    {160, "Multi-Partition w NFC an BBT"},
    {77, "Samsung GBBM2.2 For PIA File"},
    {166, "Skip HCC EFFS"},
    {173, "Generic MPF NFC_IMX_ECC & BBT"},
    {174, "Motorola NAND"},
    {146, "EMP File System for SDKR2A"},
    {181, "Skip with Atmel BBM Largepage"},
    {86, "BroadCom XOR Remapping"},
    {177, "Skip_MX51"},
    {197, "Skip_iMX51_2Kpage"},
    {184, "Multiple Partition Uboot"},
    {183, "Skip in Partitions with Table"},
    {190, "Harman Multiple Partition style"},
    {192, "Skip With Monahans ECC"},
    {201, "Monahans with AtmelECC"},
    {206, "Datalight FlashFX Pro 3.3"},
    {203, "Mixed style Multiple Partition"},
    {208, "FlashFX Pro 3.3 with BCM5892"},
    {209, "Block 0 Only"},
    {172, "XSR with ADI solution"},
    {178, "MTK WCT/SE2/CS5 Style"},
    {148, "WSP NAND Training"},
    {210, "Datalight FlashFX Pro 4.1"},
    {212, "FlashFX Pro 4.1 with OMAP"},
    {213, "MTK_MTD_MP"},
    {214, "MTK_MTD_MP"},
    {215, "Skip with Partition V21 style"},
    {217, "Qualcomm Multiple Partition style"},
    {169, "PAN No Map Config style"},
    {220, "Generic MPF NFC BBT ECC"},
    {219, "QMP with Special BB Mark"},
    {182, "NComputing L300 0.4"},
    {222, "Lexmark RBA style"},
    {221, "Harman Multiple Partition V2 style"},
    {225, "Boot Rom"},
    {227, "Skip_SG_BBT"},
    {230, "Monahans with InternalECC"},
    {233, "Monahans with InternalECC V2"},
    {185, "MTK WCT/SE2/CS5 Style V306"},
    {232, "MTK WCT/SE2/CS5 Style V310"},
    {236, "Monahans_FX41_MIX"},
    {237, "Skip MPF BTSS"},
    {231, "QMP with BRCM ECC"},
    {238, "MTK Android Nand Writer 6516"},
    {240, "BBM ICERA 4bit ECC"},
    {242, "Skip With ReedSolomonECC"},
    {243, "Multi bad block scheme multi partition style"},
    {118, "Pantech Bad Block Management"},
    {244, "Skip_SG_BBT_MPF"},
    {218, "HYUNDAI"},
    {247, "Skip BBT"},
    {248, "Monahans with BCH ECC"},
    {251, "Skip BCH24-EC"},
    {249, "Multi bad block scheme multi partition style"},
    {234, "MPF MECC"},
    {254, "Skip with Check image ECC"},
    {257, "MPF IECC"},
    {252, "Generic MPF NFC IMX25 BBT"},
    {250, "HUMAX UBI Style"},
    {259, "Skip with mixed ECC"},
    {261, "Skip ECC BL"},
    {262, "Samsung GBBM2 XSR"},
    {263, "Datalight FlashFX Tera"},
    {266, "QMP v2.1 Enhance"},
    {267, "Skip Avaya"},
    {270, "Generic MPF IMX27 BBT"},
    {275, "RBALGE25"},
    {163, "ADI With HiFFS System"},
    {278, "Skip With 3 ByteECC"},
    {277, "RBALGE14"},
    {279, "Qualcomm V2.1 FlashFXPro 4"},
    {280, "RBALGE22"},
    {281, "Generic MPF NFC IMX28 BBT"},
    {284, "MPF - Davinci"},
    {283, "Marvell Multiple Partition style"},
    {228, "SKIP OMAP4FX7500"},
    {256, "Harman Multiple Partition V3 Qoros"},
    {75, "BBM ZIMG"},
    {154, "Humax Multiple Partition style"},
    {282, "UBIFS Multiple Partition Style"},
    {193, "BCM Rererved Style"},
    {167, "Harman Multiple Partition V2.1"},
    {265, "BBM_Visteon"},
    {117, "L5000 Multiple Partition style"},
    {273, "None_IgnoreBB"},
    {276, "BBM_Visteon_UBI"},
    {272, "Skip SG BBT MPF V2"},
    {289, "Generic MPF NFC BBT ECC"},
    {291, "Generic MPF NFC BBT ECC"},
    {269, "Skip SNS"},
    {290, "Skip MTK8636"},
    {286, "BBM_Reserve_BBT"},
    {287, "BBM Mixed MM2012"},
    {260, "H4XX UBIFS Style"},
    {292, "Harman Multiple Partition v4"},
    {293, "QMP with Partial OOB Region"},
    {295, "Skip With 3ByteSAMECC"},
    {294, "Harman Multiple Partition v4.1"},
    {296, "MP with MX6 BCH ECC"},
    {298, "QMP v21 En with BB Limitation"},
    {253, "HUMAX IP8855E Ubi Style"},
    {299, "Skip Bad Blocks with ECC"},
    {285, "ST Skip Bad Blocks"},
    {300, "BBM GXO"},
    {303, "Skip SG BBT MPF V2 2PBBT"},
    {302, "MP BBT with 12BitECC"},
    {305, "Skip BBT With 7ByteECC"},
    {306, "Qualcomm Multi PartFormat 2.1"},
    {304, "Generic MPF NFC BBT ECC"},
    {307, "Skip With Block0 BBT"},
    {309, "Skip SG BBT MPF BCH4"},
    {310, "Skip with Segger StorageLayer"},
    {311, "Skip BCH4"},
    {308, "SONY Multiple Partition style"},
    {314, "Skip SG BBT MPF BCH8"},
    {313, "NewSTO MP With BBT"},
    {315, "Skip BB With Hamming Ecc"},
    {316, "QMP v2.1 with Max Bad Blocks"},
    {318, "MPF DavinCi with Bbt"},
    {319, "Skip BBT MPF BCH18 STM"},
    {317, "Skip with Segger Emfile"},
    {322, "Skip BB With BBT With BCH4 Ecc"},
    {323, "Skip BBT MPF HD62ECC HCC"},
    {325, "Skip DBBT MPF BCH8 iMX6"},
    {326, "Generic MPF NFC IMX6 BBT"},
    {327, "Skip MPF unlimit BLK"},
    {329, "Skip SG BCH4 32B Spare"},};

// Walks the table from the front and answers null for an ID that has no row. The listing test
// reads ->name from the result without a null check, which holds only because it has already
// asserted that IndexOf found the same ID.
const Entry* Find(uint32_t id)
{
    for (const Entry& e : kRegistry)
        if (e.id == id)
            return &e;
    return nullptr;
}

// The row index doubles as the expected rank: ID 53 sits in the third row and gives 2, an ID
// without a row gives -1. The int result lets the order checks start from -1, below the first
// valid index.
int IndexOf(uint32_t id)
{
    for (size_t k = 0; k < std::size(kRegistry); ++k)
        if (kRegistry[k].id == id)
            return static_cast<int>(k);
    return -1;
}

// The query writes the ID itself into the pointer-sized answer, not the address of one, so the
// pointer is turned back into a number and narrowed to 32 bits. A refused query is recorded by
// EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void. If the
// query then leaves the answer alone, the result is 0, which is also the ID of "None".
uint32_t EntryID(BadBlockMgr::BBQueryFn query)
{
    void* answer = nullptr;
    EXPECT_TRUE(query(BadBlockMgr::BBQ_UNIQUE_ID, &answer));
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(answer));
}

// Copies the IDs in their present array order, so a later registration does not change the
// returned vector. Each entry is called through its pointer, so the array must hold no null entry
// at that moment.
std::vector<uint32_t> ListedIDs()
{
    std::vector<uint32_t> ids;
    for (int k = 0; k < BadBlockMgr::iNumBBQEntries; ++k)
        ids.push_back(EntryID(BadBlockMgr::BBQ_Ptrs[k]));
    return ids;
}

// Query functions of test-only entries. kFailName answers no name; kNoCtor
// answers no constructor; all others build a BBMgr_Skip as an alias does.
constexpr uint32_t kFailName = 9001;
constexpr uint32_t kNoCtor = 9002;
constexpr uint32_t kAlias = 9003;
constexpr uint32_t kNoneAlias = 9004; // same name as kAlias, builds a BBMgr_None

// A query function is given only the question and the place for the answer, so the ID has to be
// part of the function itself. Each template argument yields a separate function with its own
// address, ready to be registered.
template <uint32_t ID>
bool FakeQuery(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer)
{
    // Only the name question fails. The unique ID is still answered, so the entry can be placed,
    // found by look-up and chosen, and the failure shows up only when its name is wanted.
    if (ID == kFailName && query == BadBlockMgr::BBQ_NAME)
        return false;
    // An ID without a special case, such as 329 or 53, falls through to the BBMgr_Skip
    // constructor, so new test entries need no change here.
    BadBlockMgr::BBConstructFn ctor = ID == kNoCtor       ? nullptr
                                      : ID == kNoneAlias ? &BBMgr_None::Construct
                                                         : &BBMgr_Skip::Construct;
    // All fakes pass the same name and file name, which leaves the ID as the only answer that
    // tells kAlias and kNoneAlias apart before one is built.
    return BadBlockMgr::BBSchemeAnswer(query, answer, "Fake alias", ID, "..\\BBMgr_Fake", ctor);
}

} // namespace

// Whatever order the scheme files are linked in, the entries registered so
// far are listed in the fixed order, each with its own name, a source name
// and a constructor.
TEST(Registry, ListsEveryRegisteredSchemeInTheFixedOrder)
{
    // The two checks at the end read entries 0 and 1, so fewer than two entries must stop the test
    // here.
    ASSERT_GE(BadBlockMgr::iNumBBQEntries, 2);
    ASSERT_LE(BadBlockMgr::iNumBBQEntries, static_cast<int>(std::size(kRegistry)));
    // Starts below every valid index, so that "None" at index 0 passes the first comparison.
    int last = -1;
    for (int k = 0; k < BadBlockMgr::iNumBBQEntries; ++k) {
        BadBlockMgr::BBQueryFn query = BadBlockMgr::BBQ_Ptrs[k];
        // Must be fatal and must come before EntryID, which calls through the pointer.
        ASSERT_NE(query, nullptr) << "entry " << k;
        const uint32_t id = EntryID(query);
        const int index = IndexOf(id);
        // A fake such as kAlias has no row and would end the test here, so this check holds only
        // while nothing but listed schemes is registered. It also guards the Find(id)->name
        // further down.
        ASSERT_GE(index, 0) << "unique ID " << id << " is no scheme of the system";
        // Strictly greater catches both a wrong order and a repeat, while gaps are allowed. IDs 0,
        // 1, 72 have the indexes 0, 1, 3 and pass. With 53 after them the index falls back to 2
        // and the check fails.
        EXPECT_GT(index, last) << "unique ID " << id << " listed out of order (or twice)";
        last = index;

        void* name = nullptr;
        void* file = nullptr;
        void* ctor = nullptr;
        // These are fatal because the answers are used right after. The query reports success
        // through its return value, and the null checks below test the answer separately.
        ASSERT_TRUE(query(BadBlockMgr::BBQ_NAME, &name));
        ASSERT_TRUE(query(BadBlockMgr::BBQ_FILE_NAME, &file));
        ASSERT_TRUE(query(BadBlockMgr::BBQ_CONSTRUCTOR, &ctor));
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(static_cast<const char*>(name), Find(id)->name) << "unique ID " << id;
        ASSERT_NE(file, nullptr);
        // A search backwards from position 0 can match only at the very start, so this tests for
        // the prefix and nothing more.
        EXPECT_EQ(std::string(static_cast<const char*>(file)).rfind("..\\", 0), 0u) << "unique ID " << id;
        EXPECT_NE(ctor, nullptr) << "unique ID " << id;
    }
    // The order check alone would accept a registry that lacks one of these two, since gaps pass.
    // Other tests rely on the places: the look-up test expects ID 1 at BBQ_Ptrs[1].
    EXPECT_EQ(EntryID(BadBlockMgr::BBQ_Ptrs[0]), 0u);
    EXPECT_EQ(EntryID(BadBlockMgr::BBQ_Ptrs[1]), 1u);
}

TEST(Registry, KnowsTheListingPositionOfEveryScheme)
{
    // The count covers the full listing, whatever number of schemes is registered: ranks exist for
    // IDs without an entry in BBQ_Ptrs too.
    ASSERT_EQ(BadBlockMgr::BBSchemeListingCount(), static_cast<int>(std::size(kRegistry)));
    for (size_t k = 0; k < std::size(kRegistry); ++k)
        EXPECT_EQ(BadBlockMgr::BBSchemeListingRank(kRegistry[k].id), static_cast<int>(k)) << kRegistry[k].id;
    // ID 2 is a gap between listed IDs, while kAlias lies above the largest of them, 329. Both
    // must give -1, which cannot be mistaken for rank 0, the place of "None".
    EXPECT_EQ(BadBlockMgr::BBSchemeListingRank(2), -1);
    EXPECT_EQ(BadBlockMgr::BBSchemeListingRank(kAlias), -1);
}

// Registration places an entry by its ID, not by when it comes; IDs the
// listing does not know follow every known one.
TEST(Registry, PlacesLateRegistrationsByTheirID)
{
    // Taken before anything is added, because the return value of each registration is checked
    // against a count that starts here.
    const int before = BadBlockMgr::iNumBBQEntries;
    std::vector<uint32_t> known = ListedIDs();
    // IDs from the listing that no scheme of this build has taken yet.
    struct Late {
        uint32_t id;
        BadBlockMgr::BBQueryFn query;
    };
    // The unlisted ID is registered first on purpose. If entries were merely appended, kAlias
    // would end up in front of the later ones instead of last.
    std::vector<Late> late = {{kAlias, &FakeQuery<kAlias>}};
    // 329 has the last row of the table and comes before 53 and 72, so those two must move in
    // front of an entry already present. From a registry of 0 and 1 the result would be 0, 1, 53,
    // 72, 329, 9003. An ID already registered is left out, since a second entry with the same
    // index would fail the strictly rising check below.
    for (Late candidate : {Late{329, &FakeQuery<329>}, Late{53, &FakeQuery<53>}, Late{72, &FakeQuery<72>}})
        if (std::find(known.begin(), known.end(), candidate.id) == known.end())
            late.push_back(candidate);
    int count = before;
    // A successful registration returns the new number of entries, so the expected value grows by
    // one before each comparison.
    for (const Late& l : late)
        EXPECT_EQ(BadBlockMgr::AddBBScheme(l.query), ++count);

    std::vector<uint32_t> ids = ListedIDs();
    ASSERT_EQ(ids.size(), static_cast<size_t>(count));
    EXPECT_EQ(ids.back(), kAlias);
    int last = -1;
    // Leaves out the last entry, kAlias, whose index is -1 by design. Writing k + 1 < size instead
    // of k < size - 1 also avoids unsigned wrap-around on an empty list.
    for (size_t k = 0; k + 1 < ids.size(); ++k) {
        const int index = IndexOf(ids[k]);
        EXPECT_GT(index, last) << ids[k];
        last = index;
    }
}

TEST(Registry, RefusesThe257thRegistration)
{
    // Cleared first, so that the message found below must come from the calls made in this test.
    sim::clear_debug_text();
    // The same function is registered again and again, which works because registration does not
    // refuse duplicates. The ASSERT also ends the loop: if a registration failed, the count would
    // stay below the limit and the loop would not finish.
    while (BadBlockMgr::iNumBBQEntries < BadBlockMgr::kMaxBBQEntries)
        ASSERT_GT(BadBlockMgr::AddBBScheme(&FakeQuery<kAlias>), 0);
    EXPECT_EQ(BadBlockMgr::AddBBScheme(&FakeQuery<kAlias>), -1);
    // The limit is written as 256 here and not as kMaxBBQEntries, so changing the constant makes
    // this test fail. The refused call must leave the count as it was, and the message shows that
    // same count.
    EXPECT_EQ(BadBlockMgr::iNumBBQEntries, 256);
    EXPECT_NE(sim::debug_text().find("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n"),
              std::string::npos);
}

TEST(Registry, LooksUpByUniqueID)
{
    BadBlockMgr::BBQueryFn query = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(1, &query));
    // Compares function addresses: the look-up hands back the registered pointer itself.
    EXPECT_EQ(query, BadBlockMgr::BBQ_Ptrs[1]);

    // Filled with a valid function beforehand, so the null found afterwards proves that a failed
    // look-up clears the caller's pointer instead of leaving an old one to be called.
    query = &FakeQuery<kAlias>;
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(12345, &query));
    EXPECT_EQ(query, nullptr);

    // A selector beyond the four questions is refused, the answer untouched.
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0, &query));
    // A marker value that is compared but not followed. It shows that a refused question writes
    // nothing, not even null.
    void* answer = reinterpret_cast<void*>(uintptr_t{0x1234});
    EXPECT_FALSE(query(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(4), &answer));
    EXPECT_EQ(answer, reinterpret_cast<void*>(uintptr_t{0x1234}));

    // The name is overwritten either way: with the scheme's name on success and with null on
    // failure. A caller therefore cannot go on using an earlier name after a failed call.
    const char* name = "untouched";
    EXPECT_TRUE(BadBlockMgr::BBSchemeGetName(query, &name));
    EXPECT_STREQ(name, "None");
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(&FakeQuery<kFailName>, &name));
    EXPECT_EQ(name, nullptr);

    // Another marker that is only compared. Unlike the name getter, a failed construction leaves
    // the caller's pointer unchanged, so the return value has to be checked before the pointer is
    // used.
    BadBlockMgr* scheme = reinterpret_cast<BadBlockMgr*>(uintptr_t{0x10});
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&FakeQuery<kNoCtor>, nullptr, &scheme));
    EXPECT_EQ(scheme, reinterpret_cast<BadBlockMgr*>(uintptr_t{0x10}));
}

// Adds nothing to SchemeTest. It only gives these tests a suite name of their own, with the
// fixture's host, pool and helpers such as Construct, Destroy and Params at hand.
class RegistryConstruct : public SchemeTest {};

TEST_F(RegistryConstruct, BuildsTheChosenSchemeInThePool)
{
    BadBlockMgr* s = Construct(1);
    ASSERT_NE(s, nullptr);
    // The name posted to the host comes from the query, so it says nothing about the class that
    // was built. The cast checks the object itself.
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(s), nullptr);
    // The object must start exactly at the newest pool entry, which shows that it was built in the
    // pool and not on the ordinary heap.
    EXPECT_EQ(static_cast<void*>(s), PoolTop());
    EXPECT_EQ(host().EventLog(), std::vector<std::string>{"Bad blocking scheme = Skip Bad Blocks"});
    // The first scheme is given back before the second is built, and the log is cleared, because
    // the comparison below expects exactly one event.
    Destroy();

    host().ClearEventLog();
    s = Construct(0);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(dynamic_cast<BBMgr_None*>(s), nullptr);
    EXPECT_EQ(static_cast<void*>(s), PoolTop());
    EXPECT_EQ(host().EventLog(), std::vector<std::string>{"Bad blocking scheme = None"});
}

// Entries are found by ID, never by name: two entries share a name here.
TEST_F(RegistryConstruct, AnAliasEntryBuildsItsConstructorsClassUnderItsOwnName)
{
    BadBlockMgr::AddBBScheme(&FakeQuery<kAlias>);
    BadBlockMgr::AddBBScheme(&FakeQuery<kNoneAlias>);
    // Both entries post the same text, so only the class reveals which one was used. A look-up by
    // name would build the same class in both rounds, and one of them would fail.
    for (uint32_t id : {kNoneAlias, kAlias}) {
        host().ClearEventLog();
        BadBlockMgr* s = Construct(id);
        ASSERT_NE(s, nullptr);
        // Comparing two truth values tests both directions in one line: for kAlias the Skip cast
        // must succeed and the None cast must fail, for kNoneAlias the other way round.
        EXPECT_EQ(dynamic_cast<BBMgr_Skip*>(s) != nullptr, id == kAlias);
        EXPECT_EQ(dynamic_cast<BBMgr_None*>(s) != nullptr, id == kNoneAlias);
        EXPECT_EQ(host().EventLog(), std::vector<std::string>{"Bad blocking scheme = Fake alias"});
        Destroy();
    }
}

// Each failure raises 553 before anything is built or posted, except the
// missing constructor, which is found only after the name is posted.
TEST_F(RegistryConstruct, RaisesForWhatCannotBeBuilt)
{
    BadBlockMgr::AddBBScheme(&FakeQuery<kFailName>);
    BadBlockMgr::AddBBScheme(&FakeQuery<kNoCtor>);
    struct Case {
        const char* feature;      // looked up instead of the default; null: the default
        std::optional<uint32_t> id; // none: the feature is missing
        const char* message;
        const char* posted;
    };
    // The ID is printed in hexadecimal, at least two characters wide and filled with a blank: 500
    // gives 0x1F4 and 5 gives "0x 5". kFailName and kNoCtor are registered, so they get past the
    // look-up and fail at the name and at the constructor.
    const Case cases[] = {
        {nullptr, std::nullopt, "Missing parameter: Bad block handling type", nullptr},
        {nullptr, 500, "Unsupported Bad block handling type ID=0x1F4", nullptr},
        {nullptr, 5, "Unsupported Bad block handling type ID=0x 5", nullptr},
        {nullptr, kFailName, "Error querying BadBlocking Scheme", nullptr},
        {nullptr, kNoCtor, "Error constructing BadBlocking Scheme", "Bad blocking scheme = Fake alias"},
        {"Other BB type", std::nullopt, "Missing parameter: Other BB type", nullptr},
        {"Other BB type", 500, "Unsupported Other BB type ID=0x1F4", nullptr},
        // Feature text is data, never a format.
        {"%s%n%x", std::nullopt, "Missing parameter: %s%n%x", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // A null feature is replaced only for setting up the host. Construct still receives
        // c.feature itself, so the null cases also test that it falls back to the default name.
        const std::string feature = c.feature ? c.feature : BadBlockMgr::m_spec_func_BB_type;
        // The host keeps features from one round to the next. Without the removal, a case with no
        // ID would find the value set by an earlier case and not report a missing parameter.
        host().RemoveFeature(feature);
        if (c.id)
            host().SetFeature(feature, *c.id);
        host().ClearEventLog();
        BadBlockMgr::BB_SCHEME_PARAMS p = Params();
        // Construct raises before the assignment inside the lambda takes place, so s must still be
        // null afterwards.
        BadBlockMgr* s = nullptr;
        // Raised runs the call and hands back the host's exception, or an empty result if none
        // came, which is why the ASSERT has to precede each e->.
        auto e = Raised([&] { s = BadBlockMgr::Construct(&p, c.feature); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->file, "..\\BadBlockMgr");
        EXPECT_EQ(e->message, c.message);
        EXPECT_EQ(s, nullptr);
        if (c.posted)
            EXPECT_EQ(host().EventLog(), std::vector<std::string>{c.posted});
        else
            EXPECT_TRUE(host().EventLog().empty());
    }
}

// The listing names these IDs without any scheme behind them: they stay
// unregistered, and choosing one is refused like any unknown ID.
TEST_F(RegistryConstruct, RefusesTheListedIDsThatHaveNoScheme)
{
    // Each ID must have a rank and yet fail the look-up: being listed and being registered are
    // separate facts. Giving one of them a scheme means taking it out of this list.
    for (uint32_t id : {182u, 276u, 51u, 65u, 247u, 305u, 307u, 303u, 309u, 314u, 302u, 319u, 323u, 156u, 75u, 234u,
                        249u, 300u, 177u, 197u, 160u}) {
        SCOPED_TRACE(id);
        EXPECT_GE(BadBlockMgr::BBSchemeListingRank(id), 0);
        BadBlockMgr::BBQueryFn query = nullptr;
        EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(id, &query));
        // The feature has to be present, or Construct would stop earlier with the
        // missing-parameter message and the look-up would not be reached.
        host().SetFeature(BadBlockMgr::m_spec_func_BB_type, id);
        BadBlockMgr::BB_SCHEME_PARAMS p = Params();
        BadBlockMgr* s = nullptr;
        auto e = Raised([&] { s = BadBlockMgr::Construct(&p, nullptr); });
        ASSERT_TRUE(e);
        char message[64];
        // Uses the two-wide hexadecimal form that the message is expected to have: 75 becomes 4B
        // and 300 becomes 12C. The fixed text is 41 characters long, so 64 bytes hold it with the
        // digits.
        std::snprintf(message, sizeof message, "Unsupported Bad block handling type ID=0x%2X", id);
        EXPECT_EQ(e->code, 553u);
        EXPECT_EQ(e->message, message);
        EXPECT_EQ(s, nullptr);
    }
}

TEST_F(RegistryConstruct, LooksUpAnOtherFeatureByItsWholeName)
{
    // Longer than the 255 characters a message may have, so a name cut to that size before the
    // look-up would not match the feature. The value 0 selects "None".
    const std::string name(300, 'n');
    host().SetFeature(name, 0);
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    // Adopt hands the scheme to the fixture, after which scheme() returns it.
    Adopt(BadBlockMgr::Construct(&p, name.c_str()));
    EXPECT_NE(dynamic_cast<BBMgr_None*>(scheme()), nullptr);

    host().RemoveFeature(name);
    auto e = Raised([&] { BadBlockMgr::Construct(&p, name.c_str()); });
    ASSERT_TRUE(e);
    // The fixed text has 19 characters and would make 319 with the whole name. The message must
    // therefore be cut, while its beginning stays readable.
    EXPECT_EQ(e->message.rfind("Missing parameter: nnnn", 0), 0u);
    EXPECT_LT(e->message.size(), 256u);
}

// Without a host the full pool answers null: no scheme is built on it.
TEST_F(RegistryConstruct, ANullPoolEntryBuildsNothing)
{
    // Kept so that the host can be put back: the pointer is static and shared with all other code
    // that uses LM_Phapi.
    FlashProgAPI* api = LM_Phapi::m_flashapi_p;
    std::vector<void*> entries;
    // Takes every live entry the pool allows while the host is still present, so that the request
    // made by Construct below is one too many.
    for (unsigned k = 0; k < LM_Phapi::kPoolMaxLive; ++k)
        entries.push_back(LM_Phapi::AlignedBufGet(4));
    LM_Phapi::m_flashapi_p = nullptr;
    BadBlockMgr::BB_SCHEME_PARAMS p = Params();
    // EXPECT rather than ASSERT: a failure here must not skip the lines that restore the host and
    // give the entries back.
    EXPECT_EQ(BBMgr_Skip::Construct(&p), nullptr);
    LM_Phapi::m_flashapi_p = api;
    // Frees the newest entry first, in reverse order of allocation. With four entries the indexes
    // would be 3, 2, 1, 0.
    for (size_t k = 0; k < entries.size(); ++k)
        LM_Phapi::AlignedBufFree(entries[entries.size() - 1 - k]);
}

TEST_F(RegistryConstruct, ListsTheRegistryOnTheDebugPrint)
{
    // Adds an entry whose name cannot be had, to see how the listing copes with it. The debug text
    // is cleared only afterwards, so the heading must be the first thing in it.
    BadBlockMgr::AddBBScheme(&FakeQuery<kFailName>);
    sim::clear_debug_text();
    // The entry that fails still counts towards the returned total.
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), BadBlockMgr::iNumBBQEntries);
    const std::string text = sim::debug_text();
    EXPECT_EQ(text.rfind("Registered Bad Blocking schemes are:\n", 0), 0u);
    // Names and file names are padded with blanks to fixed columns and the ID to two characters,
    // so a change of width in the listing breaks these exact texts.
    EXPECT_NE(text.find("\n    None                          \tID=0x 0  FileName=..\\BBMgr_None       \n"),
              std::string::npos);
    EXPECT_NE(text.find("\n    Skip Bad Blocks               \tID=0x 1  FileName=..\\BBMgr_Skip       \n"),
              std::string::npos);
    // Here the failed name query becomes a line in the listing. The same failure raises an
    // exception when the entry is chosen for construction.
    EXPECT_NE(text.find("\nError querying BadBlocking Scheme\n"), std::string::npos);
}

// A null entry cannot be listed; the look-ups pass over it.
TEST_F(RegistryConstruct, ANullEntryStopsTheListingOnly)
{
    // Registration takes the null without raising. The first code to object is the listing, with
    // an assertion reported as code 32.
    BadBlockMgr::AddBBScheme(nullptr);
    auto e = Raised([] { BadBlockMgr::GetAllBBSchemes(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 32u);
    EXPECT_EQ(e->message, "assert failed: fpQuery!=NULL");

    host().ClearEventLog();
    // Registered after the null entry, and still found by its ID and built, so the null does not
    // block later registrations or look-ups.
    BadBlockMgr::AddBBScheme(&FakeQuery<kAlias>);
    EXPECT_NE(Construct(kAlias), nullptr);
}
