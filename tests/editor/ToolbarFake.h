// A preset tree of the test's own shape behind the toolbar's interface: names,
// counts and the current position answer from it; every command is recorded
// as text ("saveAs 1 0 2", "set 254 15").
#pragma once

#include "ControlMapClient.h"
#include "ToolbarInterface.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace toolbar_test {
// The presets' order in the vector gives their indices, which GetNomInstrument, presetNameExists
// and createPreset use.
struct FakeSubBank
{
    std::string name;
    std::vector<std::string> presets;
};

// A bank's position in banks is its index; writable is what IsBankWritable reports for it.
struct FakeBank
{
    std::string name;
    bool writable;
    std::vector<FakeSubBank> subBanks;
};

// Answers the toolbar's queries from banks and the current position cb, cs, cp. The extra bank
// index allBank(), equal to banks.size(), stands for the All bank, which has a single sub-bank
// holding every preset. Commands are recorded as text; only SetIndicePreset and createPreset move
// the position, and setParameter also stores its value.
class FakeToolbarInterface : public ToolbarInterface
{
public:
    explicit FakeToolbarInterface(std::vector<FakeBank> tree)
        : banks(std::move(tree))
    {
        // Sets names from the starting position 0/0/0, so GetNouveauxNoms answers before any
        // selection.
        adoptNames();
    }

    // ---- the shape
    long allBank() const { return static_cast<long>(banks.size()); }
    /// The All bank holds every real preset in one sub-bank.
    std::vector<std::string> allPresets() const
    {
        // Concatenates the sub-banks in tree order: banks A{K:[P0,P1]} and B{S:[Q0]} give
        // [P0,P1,Q0].
        std::vector<std::string> out;
        for (const auto& b : banks)
            for (const auto& s : b.subBanks)
                out.insert(out.end(), s.presets.begin(), s.presets.end());
        return out;
    }
    const FakeSubBank* sub(long bank, long subBank) const
    {
        // The All bank's index is out of range here too, so callers must treat the All bank before
        // calling sub.
        if (bank < 0 || bank >= allBank())
            return nullptr;
        const auto& b = banks[static_cast<std::size_t>(bank)];
        return subBank >= 0 && subBank < static_cast<long>(b.subBanks.size())
            ? &b.subBanks[static_cast<std::size_t>(subBank)]
            : nullptr;
    }
    // Indices are not checked; any level out of range gets an empty name from the getters.
    void select(long bank, long subBank, long preset)
    {
        cb = bank;
        cs = subBank;
        cp = preset;
        adoptNames();
    }
    void adoptNames()
    {
        // Names longer than kNameBuffer-1 characters come back truncated by snprintf.
        char b[kNameBuffer], s[kNameBuffer], p[kNameBuffer];
        GetNomFichier(b, cb);
        GetNomBanque(s, cs, cb);
        GetNomInstrument(p, cp, cb, cs);
        names[0] = b;
        names[1] = s;
        names[2] = p;
    }
    void record(const std::string& what) { calls.push_back(what); }
    std::string last() const { return calls.empty() ? std::string() : calls.back(); }

    // ---- ToolbarInterface
    void setParameter(int index, float value) override
    {
        char text[64];
        // %g drops a zero fraction, so setting parameter 254 to 15.0f is recorded as "set 254 15".
        std::snprintf(text, sizeof text, "set %d %g", index, static_cast<double>(value));
        record(text);
        params[index] = value;
    }
    float getParameter(int index) override { return params.count(index) != 0 ? params[index] : 0.0f; }
    int getMidiActive() override
    {
        // Reports the value once and then clears it; later calls return 0 until a test sets
        // midiActive again.
        const int active = midiActive;
        midiActive = 0;
        return active;
    }
    int readPreference(const char* key, int defaultValue) override
    {
        // Only the key "skin" answers from skinPreference; every other key gets its default.
        return std::string(key) == "skin" ? skinPreference : defaultValue;
    }
    void GetNouveauxNoms(char* b, char* s, char* p) override
    {
        std::snprintf(b, kNameBuffer, "%s", names[0].c_str());
        std::snprintf(s, kNameBuffer, "%s", names[1].c_str());
        std::snprintf(p, kNameBuffer, "%s", names[2].c_str());
    }
    void SetNouveauxNoms(const char* b, const char* s, const char* p) override
    {
        // Replaces the shown names without moving the position; the next select overwrites them.
        names[0] = b;
        names[1] = s;
        names[2] = p;
        record(std::string("names ") + b + "/" + s + "/" + p);
    }
    void GetNomFichier(char* out, long bank) override
    {
        // The All bank's index gives "All" and any other out-of-range index gives an empty name.
        std::snprintf(out, kNameBuffer, "%s",
                      bank == allBank()                   ? "All"
                          : bank >= 0 && bank < allBank() ? banks[std::size_t(bank)].name.c_str()
                                                          : "");
    }
    void GetNomBanque(char* out, long subBank, long bank) override
    {
        const FakeSubBank* s = sub(bank, subBank);
        std::snprintf(out, kNameBuffer, "%s", bank == allBank() ? "All" : s != nullptr ? s->name.c_str() : "");
    }
    void GetNomInstrument(char* out, long preset, long bank, long subBank) override
    {
        // For the All bank, sub returns null, so the list stays allPresets whatever subBank is;
        // for a bad index the list is empty and the name is "".
        std::vector<std::string> list = bank == allBank() ? allPresets() : std::vector<std::string>();
        if (const FakeSubBank* s = sub(bank, subBank))
            list = s->presets;
        std::snprintf(out, kNameBuffer, "%s",
                      preset >= 0 && preset < static_cast<long>(list.size()) ? list[std::size_t(preset)].c_str() : "");
    }
    // Counts the All bank too, so two real banks give 3.
    long GetNbrFichier() override { return allBank() + 1; }
    long GetNbrBanque(long bank) override
    {
        // The All bank has one sub-bank; an invalid bank gives -1.
        if (bank == allBank())
            return 1;
        return bank >= 0 && bank < allBank() ? static_cast<long>(banks[std::size_t(bank)].subBanks.size()) : -1;
    }
    long GetNbrInstrument(long bank, long subBank) override
    {
        // For the All bank, subBank is ignored and the count covers every preset.
        if (bank == allBank())
            return static_cast<long>(allPresets().size());
        const FakeSubBank* s = sub(bank, subBank);
        return s != nullptr ? static_cast<long>(s->presets.size()) : -1;
    }
    long GetIndiceFichier() override { return cb; }
    long GetIndiceBanque() override { return cs; }
    long GetIndiceInstrument() override { return cp; }
    bool IsBankWritable(long bank) override
    {
        // The All bank's index is out of range, so it is never writable.
        return bank >= 0 && bank < allBank() && banks[std::size_t(bank)].writable;
    }
    bool bankNameExists(const char* name) override
    {
        for (const auto& b : banks)
            if (b.name == name)
                return true;
        return false;
    }
    bool subbankNameExists(const char* name, int bank) override
    {
        if (bank < 0 || bank >= allBank())
            return false;
        for (const auto& s : banks[std::size_t(bank)].subBanks)
            if (s.name == name)
                return true;
        return false;
    }
    bool presetNameExists(const char* name, int bank, int subBank) override
    {
        if (const FakeSubBank* s = sub(bank, subBank))
            for (const auto& p : s->presets)
                if (p == name)
                    return true;
        return false;
    }
    // Holds one listener only; removing clears it whatever pointer is passed.
    void AddPresetTreeListener(PresetTreeListener* l) override { treeListener = l; }
    void RemovePresetTreeListener(PresetTreeListener*) override { treeListener = nullptr; }
    void setPresetModifListener(Vyr7391PresetModifListener* l) override { modifListener = l; }

    void SetIndicePreset(long b, long s, long p) override
    {
        // Records first and then selects, so the log shows the load and the names follow the new
        // position.
        record("load " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(p));
        select(b, s, p);
    }
    void incrementPreset() override { record("next"); }
    void decrementPreset() override { record("previous"); }
    void createBank() override { record("createBank"); }
    void createSubBank(int b) override { record("createSubBank " + std::to_string(b)); }
    void createPreset(int b, int s) override
    {
        record("createPreset " + std::to_string(b) + " " + std::to_string(s));
        // The new preset is named from the count before the append: a sub-bank of two presets
        // gains "P2", which becomes current at index 2.
        auto& list = banks[std::size_t(b)].subBanks[std::size_t(s)].presets;
        list.push_back("P" + std::to_string(list.size()));
        select(b, s, static_cast<long>(list.size()) - 1);
    }
    // The delete commands only record; the tree and position stay as they were.
    void deleteBank(int b) override { record("deleteBank " + std::to_string(b)); }
    void deleteSubbank(int b, int s) override
    {
        record("deleteSubbank " + std::to_string(b) + " " + std::to_string(s));
    }
    void deletePreset(int b, int s, int p) override
    {
        record("deletePreset " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(p));
    }
    void save() override { record("save"); }
    int WriteModularParameter() override
    {
        // Records the write and reports 0.
        record("write");
        return 0;
    }
    void saveAs(int b, int s, int p) override
    {
        record("saveAs " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(p));
    }
    void importBank() override { record("importBank"); }
    void exportBank() override { record("exportBank"); }
    void exportSubbank() override { record("exportSubbank"); }
    void exportPreset() override { record("exportPreset"); }
    void closeLearnWindow() override { record("closeLearnWindow"); }
    ControlMapClient& getControlMapClient() override { return client; }
    void showPresetBrowser(SMToolbarSupport&) override { record("soundMap"); }
    std::string getHostVendor() override { return "Test Host"; }

    std::vector<FakeBank> banks;
    // Current bank, sub-bank and preset indices, all starting at 0.
    long cb = 0, cs = 0, cp = 0;
    // Shown names of the bank, sub-bank and preset, in that order.
    std::string names[3];
    // Every recorded command in call order; last() gives the newest, or "" when none.
    std::vector<std::string> calls;
    // Values written by setParameter; an index never written reads as 0.
    std::map<int, float> params;
    int midiActive = 0;
    int skinPreference = 0;
    PresetTreeListener* treeListener = nullptr;
    Vyr7391PresetModifListener* modifListener = nullptr;
    ControlMapClient client;
};
}  // namespace toolbar_test
