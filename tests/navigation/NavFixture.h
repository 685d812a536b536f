// Preset fixtures for the plug-in's navigation and editing tests: preset
// folders with patch texts in the data folder under the test root, built
// before the first plug-in instance so that it reads them into its tree.
#pragma once

#include "../hostplay/HostPlayFixture.h"

#include "CBank.h"
#include "CCPFileIO.h"
#include "CPreset.h"
#include "CSubBank.h"
#include "ParameterTable.h"
#include "PatchText.h"
#include "PluginSpecific.h"
#include "PresetTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace navtest {
namespace fs = std::filesystem;

/// The longest a test polls for what a thread of the plug-in does (a load,
/// a hand-off, a save): the worst seen was 0.16 s, with the sanitizers and
/// eight busy loops beside the tests.
constexpr auto kEventually = std::chrono::seconds(30);

/// Index of the fine tune of oscillator 1: each fixture preset holds its own
/// value there, so a loaded preset is recognised by it.
constexpr int kMarker = 1;

struct SubSpec
{
    std::string name;
    std::vector<std::string> presets;
};
struct BankSpec
{
    std::string name;
    std::vector<SubSpec> subs;
};

/// The value that marks preset k of sub-bank j of bank i.
inline float markerOf(int i, int j, int k)
{
    return static_cast<float>(i * 100 + j * 10 + k + 1) / 1000.0f;
}

/// A bank file of `subBanks` sub-banks of `presets` presets each, every
/// preset with a few pairs, as the export writes it.
inline std::string bankFileBytes(const std::string& name, int subBanks, int presets)
{
    const auto record = [](const std::string& tag, const std::string& payload) {
        return tag + static_cast<char>((payload.size() >> 8) & 0xff) + static_cast<char>(payload.size() & 0xff)
            + payload;
    };
    std::string bytes = record("VYR7", "0000") + record("BANK", name) + record("NBSB", std::to_string(subBanks));
    for (int j = 0; j < subBanks; ++j)
    {
        bytes += record("SBNK", "S" + std::to_string(j)) + record("NBPR", std::to_string(presets));
        for (int k = 0; k < presets; ++k)
            bytes += record("PRST", "p" + std::to_string(k)) + record("NBPA", "2") + record("PARA", "WIDTH_OSC1")
                + record("PARV", "5.000000e-01") + record("PARA", "FINE_OSC1") + record("PARV", "1.000000e-02");
    }
    return bytes;
}

/// The instance with the members the tests look at.
struct NavPlugin : hostplay::TestPlugin
{
    std::string currentName(int level)
    {
        char bank[1024], sub[1024], preset[1024];
        GetNouveauxNoms(bank, sub, preset);
        return level == 0 ? bank : level == 1 ? sub : preset;
    }
};

class NavFixture : public hostplay::HostPlay
{
protected:
    void SetUp() override
    {
        hostplay::HostPlay::SetUp();
        specific = std::make_unique<PluginSpecific>(PluginSpecific::kProductName, PluginSpecific::kShortName);
        data = fs::path(PluginDataDirectory::getPath(PluginSpecific::kProductName).getFullPathName().toStdString());
        fs::remove_all(data);
        fs::create_directories(data / "save");
    }

    void TearDown() override
    {
        plugins.clear();
        fs::remove_all(data);
    }

    static void writeRaw(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    static std::string readRaw(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path presetDir(int i, int j, int k) const
    {
        return data / "save" / ("P" + std::to_string(i)) / ("B" + std::to_string(j)) / ("I" + std::to_string(k));
    }

    /// A record whose marker tells the preset, with a vibrato route so that
    /// adapting it after a load changes nothing.
    static ParamProgramme presetRecord(float marker)
    {
        ParamProgramme p{};
        p.setToDefaultV1();
        p.controlMapId = 0;
        p.params[vyr::parameterWord(kMarker)] = marker;
        p.params[vyr::parameterWord(239)] = 60.0f;
        return p;
    }

    void writePatch(const fs::path& folder, const ParamProgramme& p, const vyr::PatchNames& names = {"b", "s", "p"})
    {
        const std::string relative = fs::relative(folder / "Parametres", data).string();
        std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(specific.get()));
        ASSERT_EQ(io->Open(relative.c_str(), "wb"), 0);
        vyr::writePatchText(*io, p, names, nullptr);
        ASSERT_EQ(io->Close(), 0);
    }

    /// Folders P<i>/B<j>/I<k> with name files and patch texts.
    void makeTree(const std::vector<BankSpec>& banks)
    {
        for (size_t i = 0; i < banks.size(); ++i)
        {
            const fs::path bank = data / "save" / ("P" + std::to_string(i));
            writeRaw(bank / "NomPreset", banks[i].name);
            for (size_t j = 0; j < banks[i].subs.size(); ++j)
            {
                writeRaw(bank / ("B" + std::to_string(j)) / "NomBanque", banks[i].subs[j].name);
                for (size_t k = 0; k < banks[i].subs[j].presets.size(); ++k)
                {
                    const int ii = static_cast<int>(i), jj = static_cast<int>(j), kk = static_cast<int>(k);
                    writeRaw(presetDir(ii, jj, kk) / "NomInstrument", banks[i].subs[j].presets[k]);
                    writePatch(presetDir(ii, jj, kk), presetRecord(markerOf(ii, jj, kk)));
                }
            }
        }
    }

    /// The standard layout: two banks, three sub-banks, six presets, with
    /// names in the tree's order, so folder numbers equal tree indices.
    void makeStandardTree()
    {
        makeTree({{"Alpha", {{"Keys", {"P0", "P1", "P2"}}, {"Leads", {"L0"}}}}, {"Beta", {{"Bass", {"B0", "B1"}}}}});
    }

    /// A new instance, its threads started as the module entry starts them.
    NavPlugin& newPlugin()
    {
        plugins.push_back(std::make_unique<NavPlugin>());
        plugins.back()->startWork();
        return *plugins.back();
    }

    /// Polls until `done` holds, for kEventually at most.
    static bool eventually(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + kEventually;
        while (!done())
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::unique_ptr<PluginSpecific> specific;
    fs::path data;
    std::vector<std::unique_ptr<NavPlugin>> plugins;
};
}  // namespace navtest
