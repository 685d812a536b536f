// Shared fixture of the preset tree tests: builds preset folders in the data
// folder under the temporary test root and describes folders and model in
// one comparable text.
#pragma once

#include "CBank.h"
#include "CCPFileIO.h"
#include "CPreset.h"
#include "CSubBank.h"
#include "PluginSpecific.h"
#include "PresetTree.h"
#include "PresetTreeListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace treetest {
namespace fs = std::filesystem;

struct SubLayout
{
    std::string name;
    std::vector<std::string> presets;
};

struct BankLayout
{
    std::string nameFile;  ///< raw content of NomPreset
    std::vector<SubLayout> subs;
};

/// Records the notifications in order.
class RecordingListener : public PresetTreeListener
{
public:
    void BankListChanged() override { calls.push_back("bank"); }
    void SubBankListChanged() override { calls.push_back("sub"); }
    void PresetListChanged() override { calls.push_back("preset"); }
    std::vector<std::string> calls;
};

class TreeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        specific = std::make_unique<PluginSpecific>(PluginSpecific::kProductName, PluginSpecific::kShortName);
        data = fs::path(PluginDataDirectory::getPath(PluginSpecific::kProductName).getFullPathName().toStdString());
        fs::remove_all(data);
        fs::create_directories(data / "save");
        outside = data.parent_path() / "outside";
        fs::remove_all(outside);
        fs::create_directories(outside);
    }

    void TearDown() override
    {
        tree.reset();
        fs::remove_all(outside);
    }

    static void WriteRaw(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    static std::string ReadRaw(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path Save() const { return data / "save"; }
    fs::path BankDir(int i) const { return Save() / ("P" + std::to_string(i)); }
    fs::path SubDir(int i, int j) const { return BankDir(i) / ("B" + std::to_string(j)); }
    fs::path PresetDir(int i, int j, int k) const { return SubDir(i, j) / ("I" + std::to_string(k)); }

    /// Writes banks P0.. with their sub-banks and presets (name files hold the
    /// names alone; every preset gets an empty Parametres).
    void MakeTree(const std::vector<BankLayout>& layout)
    {
        for (size_t i = 0; i < layout.size(); ++i)
        {
            const int bi = static_cast<int>(i);
            WriteRaw(BankDir(bi) / "NomPreset", layout[i].nameFile);
            for (size_t j = 0; j < layout[i].subs.size(); ++j)
            {
                const int sj = static_cast<int>(j);
                WriteRaw(SubDir(bi, sj) / "NomBanque", layout[i].subs[j].name);
                for (size_t k = 0; k < layout[i].subs[j].presets.size(); ++k)
                {
                    const int pk = static_cast<int>(k);
                    WriteRaw(PresetDir(bi, sj, pk) / "NomInstrument", layout[i].subs[j].presets[k]);
                    WriteRaw(PresetDir(bi, sj, pk) / "Parametres", "");
                }
            }
        }
    }

    /// The folders as text: counted like the tree counts them (first missing
    /// name file), names as each name file's first line without blanks at
    /// either end (and, for a bank, without a final " FACTORY").
    std::string Disk() const
    {
        std::string text;
        for (int i = 0; fs::exists(BankDir(i) / "NomPreset"); ++i)
        {
            text += NameOf(ReadRaw(BankDir(i) / "NomPreset"), true) + "{";
            for (int j = 0; fs::exists(SubDir(i, j) / "NomBanque"); ++j)
            {
                text += NameOf(ReadRaw(SubDir(i, j) / "NomBanque"), false) + "(";
                for (int k = 0; fs::exists(PresetDir(i, j, k) / "NomInstrument"); ++k)
                    text += (k > 0 ? "," : "") + NameOf(ReadRaw(PresetDir(i, j, k) / "NomInstrument"), false);
                text += ")";
            }
            text += "}";
        }
        return text;
    }

    /// The model of the tree as the same text (real banks only).
    static std::string Model(const PresetTree& t)
    {
        std::string text;
        for (int i = 0; i < t.GetNbBank(); ++i)
        {
            text += std::string(t.lectureNomFichier(i)) + "{";
            for (int j = 0; j < t.GetNbrBanque(i); ++j)
            {
                text += std::string(t.lectureNomBanque(i, j)) + "(";
                for (int k = 0; k < t.GetNbrInstrument(i, j); ++k)
                    text += (k > 0 ? "," : "") + std::string(t.lectureNomInstrument(i, j, k));
                text += ")";
            }
            text += "}";
        }
        return text;
    }

    static std::string NameOf(const std::string& bytes, bool bank)
    {
        std::string name = bytes.substr(0, bytes.find_first_of(std::string("\0\n\r", 3)));
        const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
        const auto trim = [&blank](std::string& text) {
            while (!text.empty() && blank(text.back()))
                text.pop_back();
            while (!text.empty() && blank(text.front()))
                text.erase(0, 1);
        };
        trim(name);
        const std::string word = "FACTORY";
        if (bank && name.size() > word.size() && name.compare(name.size() - word.size(), word.size(), word) == 0
            && blank(name[name.size() - word.size() - 1]))
        {
            name.erase(name.size() - word.size());
            trim(name);
        }
        return name;
    }

    /// Instance markers counted by the session scheme.
    void AddInstanceMarkers(int count)
    {
        for (int n = 1; n <= count; ++n)
            WriteRaw(data / PluginSpecific::kProductName / ("running" + std::to_string(n)), "");
    }

    PresetTree& BuildTree()
    {
        tree = std::make_unique<PresetTree>(specific.get());
        return *tree;
    }

    std::unique_ptr<PluginSpecific> specific;
    std::unique_ptr<PresetTree> tree;
    fs::path data;
    fs::path outside;  ///< a folder beside the data folder, for link tests
};

/// Text of one cache record: tag, big-endian length, data.
inline std::string Record(const std::string& tag, const std::string& payload)
{
    std::string bytes = tag.substr(0, 4);
    bytes.push_back(static_cast<char>((payload.size() >> 8) & 0xff));
    bytes.push_back(static_cast<char>(payload.size() & 0xff));
    return bytes + payload;
}

/// The lines written to JUCE's log while it lives.
class LogCapture : public juce::Logger
{
public:
    LogCapture() { juce::Logger::setCurrentLogger(this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    int count(const std::string& part) const
    {
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }
    std::vector<std::string> lines;

private:
    void logMessage(const juce::String& message) override { lines.push_back(message.toStdString()); }
};

}  // namespace treetest
