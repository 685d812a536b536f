// Shared fixture of the autoload pass's tests: a fake plug-in side that
// imports into the real folders, bank files, and an autoload folder beside
// the data folder.
#pragma once

#include "AutoloadNotices.h"
#include "BankAutoLoader.h"
#include "TreeDisk.h"
#include "TreeFixture.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace treetest {
/// The plug-in's side: banks by name, imports into the real folders.
class FakeSupport final : public IAutoloaderSupport
{
public:
    ~FakeSupport() = default;
    FakeSupport(PluginSpecific* specific_, std::string folder_)
        : specific(specific_)
        , folder(std::move(folder_))
    {}

    bool isBankLoaded(const char* name) override { return banks.count(name) > 0; }
    std::string freeBankName(const std::string& name) override
    {
        std::string free = name;
        for (int n = 0; banks.count(free) > 0; ++n)
            free = name + std::to_string(n);
        return free;
    }
    bool addBank(std::unique_ptr<CBank> bank, const std::string& temporary) override
    {
        // On failure the temporary folder stays for the pass.
        if (banks.count(bank->GetName()) > 0 || bank->PutInPlace(temporary, false) != 0)
            return false;
        banks.insert(bank->GetName());
        imported.push_back(bank->GetName());
        return true;
    }
    void tellUser(const AutoloadNotice& notice) override
    {
        // A count stands for its files.
        messages.insert(messages.end(), std::max<std::size_t>(1, notice.loggedOnly), notice.title);
        if (notice.loggedOnly > 0 && notice.key.empty())
            countedHereOnly += notice.loggedOnly;
    }
    std::string getAutoLoadPath() override { return folder; }
    PluginSpecific* getPlugSpecific() override { return specific; }
    bool holdFolders() override
    {
        ++holds;
        return onHold ? onHold() : true;
    }
    void releaseFolders() override { ++releases; }

    PluginSpecific* specific;
    std::string folder;
    std::set<std::string> banks;
    std::vector<std::string> imported;
    /// The titles of the messages the pass had for the user.
    std::vector<std::string> messages;
    /// Files of counts told that could not be kept for a later box.
    std::size_t countedHereOnly = 0;
    /// What happens when the pass takes the data folder (another process's
    /// work just before); whether it is held.
    std::function<bool()> onHold;
    int holds = 0;
    int releases = 0;
};

inline std::string BankFile(const std::string& bank)
{
    auto count = [](const std::string& tag) { return Record(tag, "01"); };
    return Record("VYR7", "0000") + Record("BANK", bank) + count("NBSB") + Record("SBNK", "S") + count("NBPR")
        + Record("PRST", "P") + Record("NBPA", "00");
}

/// A file whose second record is not the bank name: the import has its
/// message for the user.
inline std::string Corrupted()
{
    return Record("VYR7", "0000") + Record("JUNK", "x");
}

class AutoloaderTest : public TreeFixture
{
protected:
    void SetUp() override
    {
        TreeFixture::SetUp();
        specific->FillProductValues();
        folder = data.parent_path() / "autoload";
        fs::remove_all(folder);
        fs::create_directories(folder);
        support = std::make_unique<FakeSupport>(specific.get(), folder.string() + "/");
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        TreeFixture::TearDown();
    }

    /// The names of the banks of the user folder, sorted.
    std::vector<std::string> BanksOnDisk() const
    {
        std::vector<std::string> names;
        for (int i = 0; fs::exists(BankDir(i) / "NomPreset"); ++i)
            names.push_back(NameOf(ReadRaw(BankDir(i) / "NomPreset"), true));
        std::sort(names.begin(), names.end());
        return names;
    }

    /// The plug-in side of a later start: the banks on disk, nothing imported.
    std::unique_ptr<FakeSupport> NextStart() const
    {
        auto next = std::make_unique<FakeSupport>(specific.get(), folder.string() + "/");
        const std::vector<std::string> names = BanksOnDisk();
        next->banks.insert(names.begin(), names.end());
        return next;
    }

    fs::path folder;
    std::unique_ptr<FakeSupport> support;
};
}  // namespace treetest
