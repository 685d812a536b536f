// The tree's index space, the virtual All bank and the listeners.
#include "TreeFixture.h"

using namespace treetest;

namespace {
// Bank 2 holds "bass" in lower case, next to the "Bass" sub-banks of banks 0 and 1, and an "Empty"
// sub-bank with no presets.
class AllBankTest : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        // Every level in name order, as the start leaves it.
        MakeTree({{"Bank 0", {{"Bass", {"b0", "b1"}}, {"Lead", {"l0"}}}},
                  {"Bank 1", {{"Bass", {"b2"}}, {"Keys", {"k0"}}}},
                  {"Bank 2", {{"Empty", {}}, {"bass", {"x"}}}}});
        BuildTree();
    }
};

TEST_F(AllBankTest, IndexSpaceAroundTheAllBank)
{
    // With three real banks, index 3 is the virtual All bank, so GetNbrFichiers counts 4, and any
    // index past it or below 0 reads "Error". An unknown sub-bank gives 0 instruments in the All
    // bank but -1 in a real bank. The All bank's object says writable, yet IsBankWritable(3) is
    // false, and SearchBankName does not find "All".
    PresetTree& t = *tree;
    EXPECT_EQ(t.GetNbBank(), 3);
    EXPECT_EQ(t.GetNbrFichiers(), 4);
    EXPECT_STREQ(t.lectureNomFichier(3), "All");
    EXPECT_STREQ(t.lectureNomFichier(4), "Error");
    EXPECT_STREQ(t.lectureNomFichier(-1), "Error");
    EXPECT_STREQ(t.lectureNomBanque(0, 2), "Error");
    EXPECT_STREQ(t.lectureNomInstrument(0, 0, 2), "Error");
    EXPECT_EQ(t.GetNbrInstrument(3, 99), 0);
    EXPECT_EQ(t.GetNbrInstrument(0, 99), -1);
    EXPECT_EQ(t.GetNbrInstrument(4, 0), -1);
    EXPECT_EQ(t.GetNbrBanque(4), 0);
    EXPECT_EQ(t.GetBankAt(4), nullptr);
    EXPECT_EQ(t.GetBankAt(-1), nullptr);
    EXPECT_FALSE(t.IsBankWritable(3));
    EXPECT_TRUE(t.GetBankAt(3)->writable);
    EXPECT_TRUE(t.IsBankWritable(0));
    EXPECT_EQ(t.SearchBankName("All"), -1);
    EXPECT_EQ(t.SearchBankName("Bank 1"), 1);
}

TEST_F(AllBankTest, AllBankMergesSubBanksByExactNameInOrderOfFirstAppearance)
{
    PresetTree& t = *tree;
    const int all = t.GetNbBank();
    // Sub-banks with exactly the same name merge, so "Bass" from banks 0 and 1 becomes one entry
    // with b0, b1 and b2. "bass" stays apart because the match is case-sensitive, and "Empty"
    // stays with 0 presets. Each merged sub-bank's index is its place in this list.
    ASSERT_EQ(t.GetNbrBanque(all), 5);
    const char* names[] = {"Bass", "Lead", "Keys", "Empty", "bass"};
    for (int j = 0; j < 5; ++j)
    {
        EXPECT_STREQ(t.lectureNomBanque(all, j), names[j]);
        EXPECT_EQ(t.GetBankAt(all)->GetSubBankAt(j)->index, j);
    }
    EXPECT_EQ(t.GetNbrInstrument(all, 0), 3);
    EXPECT_STREQ(t.lectureNomInstrument(all, 0, 0), "b0");
    EXPECT_STREQ(t.lectureNomInstrument(all, 0, 1), "b1");
    EXPECT_STREQ(t.lectureNomInstrument(all, 0, 2), "b2");
    EXPECT_EQ(t.GetNbrInstrument(all, 3), 0);
}

TEST_F(AllBankTest, AllBankSharesPresetsAndStampsTheirOrigin)
{
    PresetTree& t = *tree;
    const int all = t.GetNbBank();
    // Preset 2 of the merged "Bass" is b2, the same object as bank 1's first preset, so its origin
    // fields name bank 1, sub-bank 0, preset 0.
    CPreset* merged = t.GetBankAt(all)->GetSubBankAt(0)->GetPresetAt(2);
    EXPECT_EQ(merged, t.GetBankAt(1)->GetSubBankAt(0)->GetPresetAt(0)) << "referenced, not copied";
    EXPECT_EQ(merged->originBank, 1);
    EXPECT_EQ(merged->originSubBank, 0);
    EXPECT_EQ(merged->originPreset, 0);
    EXPECT_EQ(merged->position, 0) << "the position stays the one in its real sub-bank";

    // Deleting bank 0 re-stamps the origins at the next rebuild.
    EXPECT_EQ(t.SuprimeRepertoireFichier(0), 0);
    EXPECT_EQ(merged->originBank, 0);
    EXPECT_STREQ(t.lectureNomInstrument(t.GetNbBank(), 0, 0), "b2");
}

TEST_F(AllBankTest, ListenersAreCalledInRegistrationOrderOncePerRegistration)
{
    PresetTree& t = *tree;
    std::vector<std::string> order;
    // Tagged records its tag only on BankListChanged.
    struct Tagged : PresetTreeListener
    {
        Tagged(std::vector<std::string>& o, std::string n)
            : out(o)
            , tag(std::move(n))
        {}
        void BankListChanged() override { out.push_back(tag); }
        void SubBankListChanged() override {}
        void PresetListChanged() override {}
        std::vector<std::string>& out;
        std::string tag;
    };
    Tagged a(order, "a");
    Tagged b(order, "b");
    Tagged never(order, "never");
    t.AddPresetTreeListener(&a);
    t.AddPresetTreeListener(&b);
    // Registering a twice makes it called twice, and removing a listener that was never added
    // changes nothing. Removing a then drops only its first registration, which leaves the order
    // b, a.
    t.AddPresetTreeListener(&a);
    t.RemovePresetTreeListener(&never);
    t.NotifyBankList();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "a"}));
    order.clear();
    t.RemovePresetTreeListener(&a);
    t.NotifyBankList();
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));

    order.clear();
    // After ClearAll, creating a bank notifies no listener, so ClearAll also drops the
    // registrations.
    t.ClearAll();
    char name[1024] = "New";
    t.CreerRepertoireFichier(name, name + 512, name + 768);
    EXPECT_TRUE(order.empty()) << "after ClearAll nobody is told";
    EXPECT_EQ(t.GetNbBank(), 1);
}

TEST_F(TreeFixture, EmptyDataFolderGivesOnlyTheEmptyAllBank)
{
    // With no banks in the data folder, only the All bank exists, at index 0, and it has no
    // sub-banks.
    PresetTree& t = BuildTree();
    EXPECT_EQ(t.GetNbBank(), 0);
    EXPECT_EQ(t.GetNbrFichiers(), 1);
    EXPECT_STREQ(t.lectureNomFichier(0), "All");
    EXPECT_EQ(t.GetNbrBanque(0), 0);
}
}  // namespace
