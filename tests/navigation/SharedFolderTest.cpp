// Two hosts on one data folder: separate processes (the peer program, each
// one plug-in instance) edit the same presets, and further processes start
// the instrument module through the command-line host meanwhile. Whatever
// the order, an edit acts on the preset its user named or is refused with
// nothing changed, a start never disturbs an edit under way, no preset is
// lost, doubled or left with another preset's patch, and the next start
// leaves no temporary anywhere in the data folder. A bank file of the
// autoload folder is imported once however the starts meet, and a start
// never waits for another process's import.
#include "FixedPaths.h"
#include "LeftTemporaries.h"
#include "NavFixture.h"
#include "PeerMarker.h"
#include "PipedProcess.h"
#include "ProcessAutoloader.h"
#include "ProgrammeChunk.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

using namespace navtest;

namespace {
/// Generous bounds for a child's answer on a busy machine.
constexpr int kAnswerMs = 60000;
/// Seconds of the two-process soak unless VYR_SHARED_SOAK_SECONDS says.
constexpr double kDefaultSoakSeconds = 3.0;
/// A further process starts the plug-in this often during the soak.
constexpr auto kStartPeriod = std::chrono::milliseconds(300);
/// A start beside another process's import returns within this: five times
/// the longest seen beside eight busy loops (1.4 s at load 50; 1.7 s in the
/// sanitizer build), while a start that waited for the import took 10 s and
/// more.
#ifdef VYR_SANITIZED
constexpr auto kStartBound = std::chrono::seconds(9);
#else
constexpr auto kStartBound = std::chrono::seconds(7);
#endif
/// Runs of two starts at once over a new autoload bank.
constexpr int kTwoStartRuns = 20;
/// The mark A's edits leave in the preset they write.
constexpr float kEditMark = 0.777f;
constexpr float kMarkTolerance = 1e-5f;
/// How long a program change the loader thread carries out may take while
/// this process's save waits for another process's edit (which it does for
/// up to PresetTree::kEditWait).
constexpr auto kServed = std::chrono::seconds(3);
/// Within this a process follows another process's changes of the folders
/// (its clock looks about every second): five times the longest seen beside
/// eight busy loops (1.09 s).
constexpr auto kFollow = std::chrono::seconds(6);
/// How long the tests look for what they wait for at most.
constexpr auto kLookLimit = std::chrono::seconds(60);
/// Longer than two of the process clock's looks at the folders (one a second).
constexpr auto kTwoLooks = std::chrono::milliseconds(2500);

struct DiskPreset
{
    std::string text;  ///< the patch text
};
/// "Bank/Sub/Preset" -> preset, counted as the tree counts (name files).
using Disk = std::map<std::string, DiskPreset>;

class SharedFolder : public NavFixture
{
protected:
    /// A peer program on the data folder, once it reported that its plug-in
    /// instance started.
    std::unique_ptr<vyrtest::PipedProcess> startPeer()
    {
        auto peer = std::make_unique<vyrtest::PipedProcess>(std::vector<std::string>{VYR_STORE_PEER});
        EXPECT_TRUE(peer->waitForLine("ready", kAnswerMs)) << "the peer did not start";
        return peer;
    }

    /// A session file of the test's folders, removed when it goes.
    struct SessionFile
    {
        const fs::path path = vyr::fixedPath("/session.chunk");
        ~SessionFile() { fs::remove(path); }
        void write(const std::string& bytes) const { writeRaw(path, bytes); }
        /// The plug-in's chunk, as a host saves its session; false when it
        /// gave none.
        bool save(NavPlugin& plugin) const
        {
            void* data = nullptr;
            const VstInt32 size = plugin.getChunk(&data, false);
            if (size <= 0)
                return false;
            write(std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)));
            return true;
        }
    };

    /// A start and end of the instrument module as a host makes them.
    static bool startAsHost()
    {
        vyrtest::PipedProcess host({VYR_VSTHOST, VYR_INSTRUMENT_SO, "--get", "0"});
        return host.running() && host.waitForExit(kAnswerMs) == 0;
    }

    static std::string nameIn(const fs::path& file)
    {
        std::string name = readRaw(file);
        name = name.substr(0, name.find_first_of(std::string("\0\n\r", 3)));
        while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ')
            name.pop_back();
        return name;
    }

    /// Every preset the folders hold.
    Disk readDisk() const
    {
        Disk disk;
        for (int i = 0; fs::exists(data / "save" / ("P" + std::to_string(i)) / "NomPreset"); ++i)
        {
            const fs::path bank = data / "save" / ("P" + std::to_string(i));
            for (int j = 0; fs::exists(bank / ("B" + std::to_string(j)) / "NomBanque"); ++j)
                for (int k = 0; fs::exists(presetDir(i, j, k) / "NomInstrument"); ++k)
                    disk[nameIn(bank / "NomPreset") + "/" + nameIn(bank / ("B" + std::to_string(j)) / "NomBanque") + "/"
                         + nameIn(presetDir(i, j, k) / "NomInstrument")] = {readRaw(presetDir(i, j, k) / "Parametres")};
        }
        return disk;
    }

    /// The tree as the peer's "view" writes it, made from the folders.
    static std::string viewOf(const Disk& disk)
    {
        std::string text;
        std::string bank, sub;
        for (const auto& [path, preset] : disk)
        {
            const std::size_t first = path.find('/');
            const std::size_t second = path.find('/', first + 1);
            const std::string b = path.substr(0, first), s = path.substr(first + 1, second - first - 1);
            if (b != bank)
                text += (bank.empty() ? "" : ")}") + b + "{" + s + "(";
            else if (s != sub)
                text += ")" + s + "(";
            else
                text += ",";
            text += path.substr(second + 1);
            bank = b;
            sub = s;
        }
        return text + (bank.empty() ? "" : ")}");
    }

    /// The bank names the folders hold, sorted.
    std::vector<std::string> banksOnDisk() const
    {
        std::vector<std::string> names;
        for (int i = 0; fs::exists(data / "save" / ("P" + std::to_string(i)) / "NomPreset"); ++i)
            names.push_back(nameIn(data / "save" / ("P" + std::to_string(i)) / "NomPreset"));
        std::sort(names.begin(), names.end());
        return names;
    }

    static fs::path autoloadFolder() { return vyr::fixedPath("/Library/Preferences/vyr7391v2/autoload/"); }

    /// A bank file of the bank `name` with one sub-bank "S" of `presets`
    /// presets, as the export writes it, put into the autoload folder.
    static void putAutoloadBank(const std::string& name, int presets)
    {
        const auto record = [](const std::string& tag, const std::string& payload) {
            return tag + static_cast<char>((payload.size() >> 8) & 0xff) + static_cast<char>(payload.size() & 0xff)
                + payload;
        };
        std::string bytes = record("VYR7", "0000") + record("BANK", name) + record("NBSB", "1") + record("SBNK", "S")
            + record("NBPR", std::to_string(presets));
        for (int k = 0; k < presets; ++k)
            bytes += record("PRST", "p" + std::to_string(k)) + record("NBPA", "0");
        writeRaw(autoloadFolder() / (name + ".vyrbank2"), bytes);
    }

    /// An empty data folder with the bank Main, and no autoload folder.
    void freshFolders()
    {
        fs::remove_all(data);
        fs::remove_all(autoloadFolder());
        makeTree({{"Main", {{"Keys", {"a", "b"}}}}});
    }

    /// The preset name in a patch text's header ("" without one).
    static std::string headerName(const std::string& text)
    {
        const std::string label = "Nom de l'instrument : ";
        const std::size_t at = text.find(label);
        return at == std::string::npos ? std::string()
                                       : text.substr(at + label.size(), text.find('\n', at) - at - label.size());
    }

    /// Another process deletes Main/Keys/b of the tree {a, b, c, d}, which
    /// renumbers the presets after it, creates e and saves it with a mark;
    /// `plugin`'s program changes play the presets as the folders now
    /// number them within kFollow.
    void followsTheFolders(NavPlugin& plugin, const char* label)
    {
        plugin.SetIndicePreset(0, 0, 0);
        ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
        plugin.renderFrames(256);

        auto b = startPeer();
        ASSERT_EQ(b->ask("delete-preset Main Keys b", "ok", kAnswerMs), "");
        ASSERT_EQ(b->ask("create-preset Main Keys e", "ok", kAnswerMs), " 0");
        ASSERT_EQ(b->ask("select Main Keys e", "ok", kAnswerMs), " 0 0 3");
        ASSERT_EQ(b->ask("set " + std::to_string(kPeerMarkerIndex) + " " + std::to_string(kEditMark), "ok", kAnswerMs),
                  "");
        ASSERT_EQ(b->ask("save", "ok", kAnswerMs), " 0");
        const auto changed = std::chrono::steady_clock::now();

        // Program change 1 plays c, which was preset 2; program change 3 the
        // new preset e.
        bool followed = false;
        while (!followed && std::chrono::steady_clock::now() - changed < kLookLimit)
        {
            followed = plays(plugin, 1, markerOf(0, 0, 2)) && plays(plugin, 3, kEditMark);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const auto took = std::chrono::steady_clock::now() - changed;
        EXPECT_TRUE(followed);
        EXPECT_LE(took, kFollow) << std::chrono::duration<double>(took).count() << " s";
        std::cout << "[ " << label << " ] program changes followed the folders after "
                  << std::chrono::duration<double>(took).count() << " s\n";
        EXPECT_EQ(b->finish(), 0);
    }

    /// A program change to `program` (after one to preset 0: one to the
    /// preset already selected loads nothing) plays the preset of `marker`
    /// within the call.
    static bool plays(NavPlugin& plugin, int program, float marker)
    {
        hostplay::MidiList change;
        change.add(0xC0, 0, 0);
        change.add(0xC0, program, 0);
        plugin.processEvents(change.list());
        plugin.renderFrames(256);
        return std::abs(plugin.stored(kMarker) - marker) < kMarkTolerance;
    }

    /// The mark a patch text holds.
    float markIn(const std::string& text)
    {
        writeRaw(data.parent_path() / "mark.txt", text);
        std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(specific.get()));
        ParamProgramme p{};
        p.setToDefaultV1();
        if (io->OpenAbsolute((data.parent_path() / "mark.txt").c_str(), "rb") == 0)
        {
            vyr::readPatchText(*io, p, nullptr);
            io->Close();
        }
        return vyr::readParameter(p, kPeerMarkerIndex);
    }
};

// ---- an out-of-date process edits while another changed the tree

enum class Change
{
    createPreset,
    deletePreset,
    createBank,
    deleteBank,
};
enum class Edit
{
    save,
    rename,
    remove,
};

struct Pair
{
    Change first;  ///< what process B does first
    Edit then;     ///< what process A, whose view is now out of date, does
};

std::string labelOf(const Pair& pair)
{
    static const char* const changes[] = {"CreatePreset", "DeletePreset", "CreateBank", "DeleteBank"};
    static const char* const edits[] = {"Save", "Rename", "Delete"};
    return std::string("B") + changes[static_cast<int>(pair.first)] + "ThenA" + edits[static_cast<int>(pair.then)];
}

class OutOfDateEdit : public SharedFolder, public ::testing::WithParamInterface<Pair>
{};

// Banks Bass, Main and Pads each hold the sub-bank Keys {a, b, c}; process
// A has Main/Keys/b loaded when B creates or deletes a preset before it or a
// bank before Main, which moves b to another folder or Main to another
// index. A then saves, renames or deletes b as its open editor shows it.
TEST_P(OutOfDateEdit, ActsOnTheNamedPresetOnly)
{
    const Pair pair = GetParam();
    makeTree({{"Bass", {{"Keys", {"a", "b", "c"}}}},
              {"Main", {{"Keys", {"a", "b", "c"}}}},
              {"Pads", {{"Keys", {"a", "b", "c"}}}}});
    Disk expected = readDisk();

    auto a = startPeer();
    auto b = startPeer();
    ASSERT_EQ(a->ask("select Main Keys b", "ok", kAnswerMs), " 1 0 1");
    ASSERT_EQ(a->ask("set " + std::to_string(kPeerMarkerIndex) + " " + std::to_string(kEditMark), "ok", kAnswerMs), "");

    switch (pair.first)
    {
    case Change::createPreset:
        ASSERT_EQ(b->ask("create-preset Main Keys aa", "ok", kAnswerMs), " 0");
        expected["Main/Keys/aa"] = {""};
        break;
    case Change::deletePreset:
        ASSERT_EQ(b->ask("delete-preset Main Keys a", "ok", kAnswerMs), "");
        expected.erase("Main/Keys/a");
        break;
    case Change::createBank:
        ASSERT_EQ(b->ask("create-bank Aaa Keys x", "ok", kAnswerMs), " 0");
        expected["Aaa/Keys/x"] = {""};
        break;
    case Change::deleteBank:
        ASSERT_EQ(b->ask("delete-bank Bass", "ok", kAnswerMs), "");
        for (const char* preset : {"a", "b", "c"})
            expected.erase(std::string("Bass/Keys/") + preset);
        break;
    }

    std::string edited;  // the preset A's edit wrote, if any
    switch (pair.then)
    {
    case Edit::save:
        EXPECT_EQ(a->ask("save", "ok", kAnswerMs), " 0");
        edited = "Main/Keys/b";
        break;
    case Edit::rename:
        EXPECT_EQ(a->ask("rename bb", "ok", kAnswerMs), " 0");
        expected.erase("Main/Keys/b");
        edited = "Main/Keys/bb";
        break;
    case Edit::remove:
        EXPECT_EQ(a->ask("delete", "ok", kAnswerMs), "");
        expected.erase("Main/Keys/b");
        break;
    }

    Disk disk = readDisk();
    if (!edited.empty())
    {
        ASSERT_EQ(disk.count(edited), 1u) << viewOf(disk);
        const std::string name = edited.substr(edited.rfind('/') + 1);
        EXPECT_EQ(headerName(disk[edited].text), name);
        EXPECT_NEAR(markIn(disk[edited].text), kEditMark, kMarkTolerance) << edited << " holds another patch";
        disk.erase(edited);
        expected.erase(edited);
    }
    for (const auto& [path, preset] : expected)
    {
        const auto found = disk.find(path);
        if (found == disk.end())
            ADD_FAILURE() << path << " is gone";
        else if (found->second.text != preset.text)
            ADD_FAILURE() << path << " holds another patch";
    }
    for (const auto& [path, preset] : disk)
        if (expected.count(path) == 0)
            ADD_FAILURE() << path << " appeared";

    // Both processes see the folders as they are now: A after its edit, B
    // after its editor's next re-read.
    const std::string now = viewOf(readDisk());
    EXPECT_EQ(a->ask("view", "view ", kAnswerMs), now);
    ASSERT_EQ(b->ask("refresh", "ok", kAnswerMs), "");
    EXPECT_EQ(b->ask("view", "view ", kAnswerMs), now);
    EXPECT_EQ(a->finish(), 0);
    EXPECT_EQ(b->finish(), 0);
}

std::vector<Pair> allPairs()
{
    std::vector<Pair> pairs;
    for (Change first : {Change::createPreset, Change::deletePreset, Change::createBank, Change::deleteBank})
        for (Edit then : {Edit::save, Edit::rename, Edit::remove})
            pairs.push_back({first, then});
    return pairs;
}

INSTANTIATE_TEST_SUITE_P(Pairs, OutOfDateEdit, ::testing::ValuesIn(allPairs()),
                         [](const auto& param) { return labelOf(param.param); });

// ---- a start while another process edits

// Process A renames Main/Keys/b to d (through the plug-in: the tree's rename
// and the save that follows) and is held at each change of the preset
// folders in turn while the instrument module starts and ends in another
// process. The rename then completes: the folders hold exactly the renamed
// preset with A's patch and everything else as it was, and the start after
// it leaves no temporary.
TEST_F(SharedFolder, AStartDuringAnEditLeavesItWhole)
{
    int held = 0;
    int broken = 0;
    for (int n = 0;; ++n)
    {
        SCOPED_TRACE("held at change " + std::to_string(n));
        fs::remove_all(data / "save");
        makeTree({{"Main", {{"Keys", {"a", "b", "c"}}}}, {"Pads", {{"Keys", {"a", "b"}}}}});
        Disk expected = readDisk();
        expected.erase("Main/Keys/b");

        auto a = startPeer();
        ASSERT_EQ(a->ask("select Main Keys b", "ok", kAnswerMs), " 0 0 1");
        ASSERT_EQ(a->ask("set " + std::to_string(kPeerMarkerIndex) + " " + std::to_string(kEditMark), "ok", kAnswerMs),
                  "");
        ASSERT_EQ(a->ask("hold " + std::to_string(n), "ok", kAnswerMs), "");
        ASSERT_TRUE(a->send("rename d"));
        const std::string line = a->readLine(kAnswerMs);
        const bool wasHeld = line.rfind("held ", 0) == 0;
        if (wasHeld)
        {
            ++held;
            EXPECT_TRUE(startAsHost());
            ASSERT_TRUE(a->send("go"));
            EXPECT_EQ(a->readLine(kAnswerMs), "ok 0");
        }
        else
            EXPECT_EQ(line, "ok 0");
        EXPECT_EQ(a->finish(), 0);

        Disk disk = readDisk();
        bool whole = disk.count("Main/Keys/d") == 1 && headerName(disk["Main/Keys/d"].text) == "d"
            && std::abs(markIn(disk["Main/Keys/d"].text) - kEditMark) < kMarkTolerance;
        disk.erase("Main/Keys/d");
        whole = whole && disk.size() == expected.size()
            && std::equal(disk.begin(), disk.end(), expected.begin(), [](const auto& x, const auto& y) {
                    return x.first == y.first && x.second.text == y.second.text;
                });
        EXPECT_TRUE(whole) << viewOf(readDisk());
        EXPECT_TRUE(startAsHost());
        EXPECT_EQ(vyrtest::leftTemporaries(data), std::vector<std::string>());
        broken += whole ? 0 : 1;
        if (!wasHeld)
            break;  // the rename ended before change n
    }
    EXPECT_GT(held, 5);
    std::cout << "[ held edits ] " << held << " changes held during a start, " << broken << " results broken\n";
}

// ---- the autoload folder at starts of several processes

// Two processes start at the same moment (a host that runs each plug-in in
// its own process opens a project) while a new bank file waits in the
// autoload folder. The bank is never imported twice; a start that found the
// folders held left it for later, so after a later start it is there once.
TEST_F(SharedFolder, TwoStartsAtOnceImportAnAutoloadBankOnce)
{
    int importedByThePair = 0;
    int doubled = 0;
    for (int run = 0; run < kTwoStartRuns; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        freshFolders();
        putAutoloadBank("B1", 1);
        {
            vyrtest::PipedProcess first({VYR_VSTHOST, VYR_INSTRUMENT_SO, "--get", "0"});
            vyrtest::PipedProcess second({VYR_VSTHOST, VYR_INSTRUMENT_SO, "--get", "0"});
            EXPECT_EQ(first.waitForExit(kAnswerMs), 0);
            EXPECT_EQ(second.waitForExit(kAnswerMs), 0);
        }
        const std::vector<std::string> afterPair = banksOnDisk();
        EXPECT_TRUE(afterPair == (std::vector<std::string>{"B1", "Main"})
                    || afterPair == std::vector<std::string>{"Main"})
            << viewOf(readDisk());
        importedByThePair += afterPair.size() == 2 ? 1 : 0;
        doubled += afterPair.size() > 2 ? 1 : 0;
        EXPECT_TRUE(startAsHost());
        EXPECT_EQ(banksOnDisk(), (std::vector<std::string>{"B1", "Main"})) << viewOf(readDisk());
    }
    std::cout << "[ two starts ] of " << kTwoStartRuns << " runs the pair imported the bank once in "
              << importedByThePair << ", twice or more in " << doubled << "\n";
}

// Process A imports a new autoload bank (the start of a further instance)
// and is held at each change of the preset folders in turn while process B
// starts as a host starts the instrument: at even changes B starts and ends
// while A is held, and returns at once, importing nothing; at odd ones A's
// import goes on as soon as B was started, so B's start meets its end. A
// later start then finds the bank there once.
TEST_F(SharedFolder, AStartBesideAnImportReturnsAtOnceAndImportsNothingTwice)
{
    int held = 0;
    std::vector<double> seconds;
    for (int n = 0;; ++n)
    {
        SCOPED_TRACE("import held at change " + std::to_string(n));
        freshFolders();
        auto a = startPeer();
        putAutoloadBank("Bulk", 3);
        ASSERT_EQ(a->ask("hold " + std::to_string(n), "ok", kAnswerMs), "");
        ASSERT_TRUE(a->send("start"));
        const std::string line = a->readLine(kAnswerMs);
        const bool wasHeld = line.rfind("held ", 0) == 0;
        if (wasHeld && n % 2 == 0)
        {
            ++held;
            const auto before = std::chrono::steady_clock::now();
            EXPECT_TRUE(startAsHost());
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
            EXPECT_LT(seconds.back(), std::chrono::duration<double>(kStartBound).count()) << line;
            ASSERT_TRUE(a->send("go"));
            EXPECT_EQ(a->readLine(kAnswerMs), "ok");
        }
        else if (wasHeld)
        {
            ++held;
            vyrtest::PipedProcess b({VYR_VSTHOST, VYR_INSTRUMENT_SO, "--get", "0"});
            ASSERT_TRUE(a->send("go"));
            EXPECT_EQ(a->readLine(kAnswerMs), "ok");
            EXPECT_EQ(b.waitForExit(kAnswerMs), 0);
        }
        else
            EXPECT_EQ(line, "ok");
        EXPECT_EQ(a->finish(), 0);
        EXPECT_TRUE(startAsHost());
        EXPECT_EQ(banksOnDisk(), (std::vector<std::string>{"Bulk", "Main"})) << viewOf(readDisk());
        if (!wasHeld)
            break;  // the import ended before change n
    }
    EXPECT_GT(held, 5);
    std::sort(seconds.begin(), seconds.end());
    if (!seconds.empty())
        std::cout << "[ start beside an import ] " << held << " changes held, " << seconds.size()
                  << " starts while held: median " << seconds[seconds.size() / 2] << " s, longest " << seconds.back()
                  << " s\n";
}

// A process that starts while another one holds the folders does not wait,
// and imports the new bank itself once they are free, off the host's
// thread, while it keeps running.
TEST_F(SharedFolder, AStartLeftForLaterImportsOnceTheFoldersAreFree)
{
    freshFolders();
    auto a = startPeer();
    ASSERT_EQ(a->ask("select Main Keys b", "ok", kAnswerMs), " 0 0 1");
    ASSERT_EQ(a->ask("hold 0", "ok", kAnswerMs), "");
    ASSERT_TRUE(a->send("rename d"));
    ASSERT_EQ(a->readLine(kAnswerMs).rfind("held ", 0), 0u);
    putAutoloadBank("Late", 1);
    auto b = startPeer();
    EXPECT_EQ(b->ask("view", "view ", kAnswerMs).find("Late"), std::string::npos);
    ASSERT_TRUE(a->send("go"));
    EXPECT_EQ(a->readLine(kAnswerMs), "ok 0");
    EXPECT_TRUE(vyrtest::eventually([&] { return b->ask("view", "view ", kAnswerMs) == "Late{S(p0)}Main{Keys(a,d)}"; },
                                    kAnswerMs))
        << b->ask("view", "view ", kAnswerMs);
    EXPECT_EQ(b->finish(), 0);
    EXPECT_EQ(a->finish(), 0);
    EXPECT_EQ(banksOnDisk(), (std::vector<std::string>{"Late", "Main"}));
}

// A damaged bank file of the autoload folder met by starts with no editor (a
// host's scan, in processes of their own) is told by the editor of a later
// start, every such file in one box that names each; the box going
// unanswered (its editor closed first) keeps it, and once the user answered
// it no later start tells it again.
TEST_F(SharedFolder, AnAutoloadNoticeWaitsForTheEditorOfALaterStart)
{
    const auto record = [](const std::string& tag, const std::string& payload) {
        return tag + char(0) + char(payload.size()) + payload;
    };
    for (const int files : {1, 20})
    {
        SCOPED_TRACE(std::to_string(files) + " damaged files");
        freshFolders();
        std::vector<std::string> names;
        for (int n = 0; n < files; ++n)
        {
            // Bytes of its own each: the same bytes are read once.
            names.push_back("Damaged" + std::to_string(n) + ".vyrbank2");
            writeRaw(autoloadFolder() / names.back(), record("VYR7", "0000") + record("JUNK", std::to_string(n)));
        }
        ASSERT_TRUE(startAsHost());
        ASSERT_TRUE(startAsHost());

        std::string title, text;
        {
            NavPlugin& plugin = newPlugin();
            ASSERT_TRUE(plugin.showMessages(title, text)) << "the starts without an editor used the notice up";
            EXPECT_EQ(title, "Import failed");
            EXPECT_EQ(text.rfind("Your file seems to be corrupted !", 0), 0u) << text;
            for (const std::string& name : names)
                EXPECT_NE(text.find(name), std::string::npos) << name << " not named in: " << text;
            EXPECT_FALSE(plugin.showMessages(title, text)) << "a second box: " << text;
            plugin.messagesUnanswered();
            plugins.clear();
        }
        ASSERT_TRUE(startAsHost());
        {
            NavPlugin& plugin = newPlugin();
            ASSERT_TRUE(plugin.showMessages(title, text)) << "an unanswered box used the notice up";
            plugin.messagesAnswered();
            plugins.clear();
        }
        ASSERT_TRUE(startAsHost());
        EXPECT_FALSE(newPlugin().showMessages(title, text)) << "told again once answered: " << text;
        plugins.clear();
    }
    fs::remove_all(autoloadFolder());
}

// This process's presets are in memory when it reads the folders again, or
// changes them, outside an edit of an instance: its autoload pass takes the
// folders after another process inserted a bank before Main (the hold reads
// them again; the autoload folder holds a damaged file, so nothing is
// imported), the pass imports a bank that sorts before Main, or an export
// reads the folders after another process inserted that bank. Main moves,
// and the presets in memory follow at once: the tree lock is held from
// before the change until after the program change, so neither their worker
// nor the process clock could have read anything, and the program change is
// served from memory within the call, nothing left to the loader.
TEST_F(SharedFolder, AfterTheFoldersAreReadOutsideAnEditProgramChangesPlayFromMemory)
{
    enum class Read
    {
        autoloadHold,
        autoloadImport,
        exportBank,
    };
    struct Row
    {
        const char* label;
        Read read;
    };
    const Row rows[] = {
        {"the autoload pass's hold read the folders again", Read::autoloadHold},
        {"the autoload pass imported a bank", Read::autoloadImport},
        {"an export read the folders again", Read::exportBank},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        freshFolders();
        NavPlugin& plugin = newPlugin();
        plugin.SetIndicePreset(0, 0, 0);
        ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
        plugin.renderFrames(256);
        const float loads = plugin.getTestParameter("deferredLoads");
        {
            const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
            if (row.read != Read::autoloadImport)
            {
                auto b = startPeer();
                ASSERT_EQ(b->ask("create-bank Aa S p0", "ok", kAnswerMs), " 0");
                EXPECT_EQ(b->finish(), 0);
            }
            if (row.read == Read::exportBank)
            {
                std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(specific.get()));
                ASSERT_EQ(io->OpenAbsolute((data.parent_path() / "export.vyrbank2").c_str(), "wb"), 0);
                EXPECT_EQ(plugin.ExportBank(io.get()), 0);
                io->Close();
            }
            else
            {
                if (row.read == Read::autoloadHold)
                    writeRaw(autoloadFolder() / "Damaged.vyrbank2", std::string("VYR7") + char(0) + char(4) + "0000");
                else
                    putAutoloadBank("Bulk", 1);
                ProcessAutoloader::instance().passAtStart();
            }
            ASSERT_EQ(plugin.currentName(0), "Main");
            ASSERT_EQ(plugin.GetIndiceFichier(), 1) << "Main did not move";
            hostplay::MidiList change;
            change.add(0xC0, 1, 0);
            plugin.processEvents(change.list());
            plugin.renderFrames(256);
            EXPECT_EQ(plugin.stored(kMarker), markerOf(0, 0, 1)) << "not played within the call";
            EXPECT_EQ(plugin.getTestParameter("deferredLoads"), loads) << "the program change was left to the loader";
        }
        plugins.clear();
    }
    fs::remove(data.parent_path() / "export.vyrbank2");
    fs::remove_all(autoloadFolder());
}

// ---- two processes editing one sub-bank, starts meanwhile

// Processes A and B save, rename, create and delete presets of their own in
// one sub-bank at random, each through its own (often out-of-date) view,
// while a third process starts the instrument every 0.3 s. Afterwards the
// sub-bank holds exactly the untouched presets and those A and B report as
// theirs, each once, each patch written under its own name; after the next
// start no temporary is left.
TEST_F(SharedFolder, TwoEditorsAndRepeatedStartsLoseNothing)
{
    const char* configured = std::getenv("VYR_SHARED_SOAK_SECONDS");
    const double seconds = configured != nullptr ? std::atof(configured) : kDefaultSoakSeconds;
    const std::vector<std::string> untouched = {"aa1", "aa2", "c1", "c2"};
    makeTree({{"Main", {{"Keys", {"a_1", "a_2", "a_3", "aa1", "aa2", "b_1", "b_2", "b_3", "c1", "c2"}}}},
              {"Pads", {{"Keys", {"p1", "p2"}}}}});
    // Every patch of the sub-bank holds its name and the mark of its name.
    for (int k = 0; fs::exists(presetDir(0, 0, k) / "NomInstrument"); ++k)
    {
        const std::string name = nameIn(presetDir(0, 0, k) / "NomInstrument");
        writePatch(presetDir(0, 0, k), presetRecord(peerMarkerFor(name)), {"Main", "Keys", name.c_str()});
    }
    const Disk before = readDisk();

    auto a = startPeer();
    auto b = startPeer();
    ASSERT_TRUE(a->send("soak " + std::to_string(seconds) + " 1 a_ Main Keys"));
    ASSERT_TRUE(b->send("soak " + std::to_string(seconds) + " 2 b_ Main Keys"));
    int starts = 0;
    auto next = std::chrono::steady_clock::now();
    const auto until = next + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until)
    {
        EXPECT_TRUE(startAsHost());
        ++starts;
        next += kStartPeriod;
        std::this_thread::sleep_until(next);
    }
    std::string resultA, resultB;
    ASSERT_TRUE(a->waitForLine("soak ", kAnswerMs, &resultA));
    ASSERT_TRUE(b->waitForLine("soak ", kAnswerMs, &resultB));
    EXPECT_EQ(a->finish(), 0);
    EXPECT_EQ(b->finish(), 0);
    ASSERT_TRUE(startAsHost());  // the next start

    std::multiset<std::string> expected(untouched.begin(), untouched.end());
    int ops = 0, refused = 0, unseen = 0;
    for (const std::string& result : {resultA, resultB})
    {
        std::istringstream in(result);
        int n = 0, r = 0, u = 0;
        std::string names;
        in >> n >> r >> u >> names;
        ops += n;
        refused += r;
        unseen += u;
        std::istringstream list(names);
        for (std::string name; std::getline(list, name, ',');)
            expected.insert(name);
    }

    std::multiset<std::string> found;
    int mismatched = 0;
    std::map<std::string, std::string> bytes;  // preset -> patch text
    for (int k = 0; fs::exists(presetDir(0, 0, k) / "NomInstrument"); ++k)
    {
        const std::string name = nameIn(presetDir(0, 0, k) / "NomInstrument");
        const std::string text = readRaw(presetDir(0, 0, k) / "Parametres");
        found.insert(name);
        bytes[name] = text;
        // Every patch holds its own name and the mark of it (one made by a
        // creation and not written since is empty).
        if (!text.empty()
            && (headerName(text) != name || std::abs(markIn(text) - peerMarkerFor(name)) > kMarkTolerance))
        {
            ADD_FAILURE() << name << " holds the patch of " << headerName(text) << " with the mark " << markIn(text)
                          << " (its own: " << peerMarkerFor(name) << ")";
            ++mismatched;
        }
    }
    int lost = 0, doubled = 0, extra = 0;
    for (const std::string& name : std::set<std::string>(expected.begin(), expected.end()))
    {
        if (found.count(name) == 0)
            ++lost;
        if (found.count(name) > 1)
            doubled += static_cast<int>(found.count(name)) - 1;
    }
    for (const std::string& name : std::set<std::string>(found.begin(), found.end()))
        if (expected.count(name) == 0)
            ++extra;
    for (const std::string& name : untouched)
        if (bytes.count(name) != 0 && bytes[name] != before.at("Main/Keys/" + name).text)
        {
            ADD_FAILURE() << "untouched " << name << " changed";
            ++mismatched;
        }
    const Disk after = readDisk();
    for (const char* other : {"Pads/Keys/p1", "Pads/Keys/p2"})
        EXPECT_TRUE(after.count(other) == 1 && after.at(other).text == before.at(other).text) << other;
    const std::vector<std::string> left = vyrtest::leftTemporaries(data);

    EXPECT_EQ(lost, 0);
    EXPECT_EQ(doubled, 0);
    EXPECT_EQ(extra, 0);
    EXPECT_EQ(mismatched, 0);
    EXPECT_EQ(left, std::vector<std::string>());
    EXPECT_GT(ops, 0);
    std::cout << "[ shared soak ] " << seconds << " s, " << ops << " edits (" << refused << " refused; " << unseen
              << " picks not yet seen), " << starts << " starts; expected " << expected.size() << ", lost " << lost
              << ", doubled " << doubled << ", extra " << extra << ", mismatched " << mismatched << ", temporaries "
              << left.size() << "\n";
}

// ---- program changes beside another process's edits

// Process B holds the data folder (its save paused at its first change of
// the folders) while this process saves: the save waits for B's edit, and
// meanwhile this process's program changes are served as usual, from
// memory within the call and from the files by the loader thread.
TEST_F(SharedFolder, ProgramChangesGoOnWhileASaveWaitsForAnotherProcess)
{
    makeTree({{"Main", {{"Keys", {"a", "b", "c"}}}}});
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(0, 0, 0);
    ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
    plugin.renderFrames(256);

    auto b = startPeer();
    ASSERT_EQ(b->ask("select Main Keys c", "ok", kAnswerMs), " 0 0 2");
    ASSERT_EQ(b->ask("hold 0", "ok", kAnswerMs), "");
    ASSERT_TRUE(b->send("save"));
    ASSERT_TRUE(b->waitForLine("held ", kAnswerMs));
    std::atomic<int> saved{-1};
    std::thread save([&] { saved = plugin.WriteModularParameter(); });
    struct Join
    {
        vyrtest::PipedProcess& peer;
        std::thread& thread;
        ~Join()
        {
            peer.send("go");
            thread.join();
        }
    } join{*b, save};
    ASSERT_TRUE(eventually([] { return CVyr7391v::ptree->FolderWaits() == 1; })) << "the save does not wait";

    // From memory: within the call.
    hostplay::MidiList toB;
    toB.add(0xC0, 1, 0);
    plugin.processEvents(toB.list());
    plugin.renderFrames(256);
    EXPECT_EQ(plugin.stored(kMarker), markerOf(0, 0, 1));
    // From the files: the loader thread reads it.
    plugin.setTestParameter("presetsInMemory", 0.0f);
    hostplay::MidiList toC;
    toC.add(0xC0, 2, 0);
    const auto asked = std::chrono::steady_clock::now();
    plugin.processEvents(toC.list());
    while (plugin.stored(kMarker) != markerOf(0, 0, 2) && std::chrono::steady_clock::now() - asked < kLookLimit)
    {
        plugin.renderFrames(256);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto took = std::chrono::steady_clock::now() - asked;
    plugin.setTestParameter("presetsInMemory", 1.0f);
    EXPECT_EQ(plugin.stored(kMarker), markerOf(0, 0, 2));
    EXPECT_LE(took, kServed) << std::chrono::duration<double>(took).count() << " s";
    std::cout << "[ beside a waiting save ] a program change from the files took "
              << std::chrono::duration<double>(took).count() << " s\n";
    EXPECT_EQ(saved.load(), -1) << "the program changes came after the save";
    EXPECT_EQ(CVyr7391v::ptree->FolderWaits(), 1);

    // B's edit ends; this process's save follows it.
    ASSERT_TRUE(b->send("go"));
    EXPECT_EQ(b->readLine(kAnswerMs), "ok 0");
    ASSERT_TRUE(eventually([&] { return saved.load() != -1; }));
    EXPECT_EQ(saved.load(), 0);
    EXPECT_EQ(b->finish(), 0);
}

// This process's editor is closed (nothing of it reads the tree again) and
// its presets are in memory; another process deletes a preset, which
// renumbers the ones after it, and creates one. Within kFollow this
// process's program changes play the presets as the folders now number
// them, the new one included.
TEST_F(SharedFolder, WithTheEditorClosedProgramChangesFollowTheFolders)
{
    makeTree({{"Main", {{"Keys", {"a", "b", "c", "d"}}}}});
    followsTheFolders(newPlugin(), "editor closed");
}

// The same while the tree lock is held nearly all the time, as loaders busy
// with a stream of program changes hold it, with short gaps between their
// passes: the look finds a gap.
TEST_F(SharedFolder, WithTheTreeLockBusyProgramChangesFollowTheFolders)
{
    constexpr auto kHeld = std::chrono::milliseconds(80);
    constexpr auto kGap = std::chrono::milliseconds(2);
    makeTree({{"Main", {{"Keys", {"a", "b", "c", "d"}}}}});
    NavPlugin& plugin = newPlugin();
    std::atomic<bool> done{false};
    std::thread busy([&done, kHeld, kGap] {
        while (!done.load())
        {
            {
                const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
                std::this_thread::sleep_for(kHeld);
            }
            std::this_thread::sleep_for(kGap);
        }
    });
    struct Join
    {
        std::atomic<bool>& done;
        std::thread& busy;
        ~Join()
        {
            done = true;
            busy.join();
        }
    } join{done, busy};
    followsTheFolders(plugin, "tree lock busy");
}

// The same with another instance of the process whose editor is open and
// never idled (a hidden window): the process follows the folders all the
// same.
TEST_F(SharedFolder, WithAnotherInstancesEditorOpenAndNotIdledProgramChangesFollowTheFolders)
{
    makeTree({{"Main", {{"Keys", {"a", "b", "c", "d"}}}}});
    newPlugin();  // the instance whose editor is open
    ++CVyr7391v::sOpenEditors;
    struct Close
    {
        ~Close() { --CVyr7391v::sOpenEditors; }
    } close;
    followsTheFolders(newPlugin(), "another instance's editor open, not idled");
}

// Another process saves a preset under the names it had: the folders bear
// the same names, so following them changes nothing of the tree, and the
// presets in memory stay in use; within kFollow a program change plays the
// new patch text, and meanwhile every program change is served from memory.
TEST_F(SharedFolder, AnotherProcessesSaveUnderTheSameNamesPlaysItsNewPatch)
{
    makeTree({{"Main", {{"Keys", {"a", "b", "c", "d"}}}}});
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(0, 0, 0);
    ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
    plugin.renderFrames(256);
    const float treeChanges = plugin.getTestParameter("treeChanges");
    const float loads = plugin.getTestParameter("deferredLoads");

    auto b = startPeer();
    ASSERT_EQ(b->ask("select Main Keys c", "ok", kAnswerMs), " 0 0 2");
    ASSERT_EQ(b->ask("set " + std::to_string(kPeerMarkerIndex) + " " + std::to_string(kEditMark), "ok", kAnswerMs), "");
    ASSERT_EQ(b->ask("save", "ok", kAnswerMs), " 0");
    const auto saved = std::chrono::steady_clock::now();
    bool followed = false;
    while (!followed && std::chrono::steady_clock::now() - saved < kLookLimit)
    {
        ASSERT_TRUE(plays(plugin, 1, markerOf(0, 0, 1))) << "preset b is not played within the call";
        followed = plays(plugin, 2, kEditMark);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto took = std::chrono::steady_clock::now() - saved;
    EXPECT_TRUE(followed);
    EXPECT_LE(took, kFollow) << std::chrono::duration<double>(took).count() << " s";
    EXPECT_EQ(plugin.getTestParameter("deferredLoads"), loads) << "a program change was left to the loader";
    EXPECT_EQ(plugin.getTestParameter("treeChanges"), treeChanges) << "the tree was read again";
    std::cout << "[ same names ] program changes played the new patch after "
              << std::chrono::duration<double>(took).count() << " s\n";
    EXPECT_EQ(b->finish(), 0);
}

// ---- a session saved with no select waiting, the tree changed before it is restored

struct BetweenSessionsRow
{
    const char* label;
    std::vector<std::string> commands;  ///< the other process's edits between the sessions
    /// The sub-bank of Fern played after the restore, by its first index:
    /// Kb, or where Kb itself was renamed, the one its word then names.
    int subBank = 1;
};

void PrintTo(const BetweenSessionsRow& row, std::ostream* os)
{
    *os << row.label;
}

class SessionRestoredAfterTheTreeChanged : public SharedFolder, public ::testing::WithParamInterface<BetweenSessionsRow>
{};

// Banks Amber, Blue, Fern (sub-banks Ka, Kb, Kc), Gold, Hazel and Iris;
// this process starts at Amber, and a bank select, a sub-bank select and
// program changes play Fern/Kb: the session is saved with no select waiting
// (Fern in the first half of the banks: the words, read as positions of
// the changed tree, then name another bank). Before it is
// opened again another process changes the tree so that Fern or Kb moves
// (another bank renamed past it, banks inserted or deleted before it, a
// sibling sub-bank renamed past Kb);
// restored in a new process, program changes 0 and 1 play Fern/Kb's presets.
// Where Kb itself was renamed (and so is found nowhere) they play Fern's
// sub-bank its word names.
TEST_P(SessionRestoredAfterTheTreeChanged, ProgramChangesPlayTheSubBankItPlayed)
{
    const BetweenSessionsRow& row = GetParam();
    makeTree({{"Amber", {{"S", {"p0", "p1"}}}},
              {"Blue", {{"S", {"p0", "p1"}}}},
              {"Fern", {{"Ka", {"p0", "p1"}}, {"Kb", {"p0", "p1"}}, {"Kc", {"p0", "p1"}}}},
              {"Gold", {{"S", {"p0", "p1"}}}},
              {"Hazel", {{"S", {"p0", "p1"}}}},
              {"Iris", {{"S", {"p0", "p1"}}}}});
    constexpr int kFern = 2, kKb = 1;
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(0, 0, 0);
    ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
    plugin.renderFrames(256);
    hostplay::MidiList played;
    played.add(0xB0, 0, kFern + 1);
    played.add(0xB0, 32, kKb + 1);
    played.add(0xC0, 0, 0);
    played.add(0xC0, 1, 0);
    plugin.processEvents(played.list());
    ASSERT_TRUE(eventually([&] {
        plugin.renderFrames(256);
        return plugin.stored(kMarker) == markerOf(kFern, kKb, 1);
    })) << "plays "
        << plugin.stored(kMarker);

    const SessionFile session;
    ASSERT_TRUE(session.save(plugin));

    auto b = startPeer();
    for (const std::string& command : row.commands)
    {
        const std::string answer = b->ask(command, "ok", kAnswerMs);
        ASSERT_TRUE(answer.empty() || answer == " 0") << command << ":" << answer;
    }
    EXPECT_EQ(b->finish(), 0);

    auto restored = startPeer();
    ASSERT_EQ(restored->ask("restore " + session.path.string(), "ok", kAnswerMs), " 0");
    for (const int program : {0, 1})
    {
        SCOPED_TRACE(testing::Message() << "program change " << program);
        const std::string marker = restored->ask("midi 192 " + std::to_string(program) + " 0", "ok", kAnswerMs);
        EXPECT_NEAR(std::strtof(marker.c_str(), nullptr), markerOf(kFern, row.subBank, program), kMarkTolerance)
            << "plays" << marker;
    }
    EXPECT_EQ(restored->finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SessionRestoredAfterTheTreeChanged,
    ::testing::Values(BetweenSessionsRow{"ABankRenamedSoThatItMoves", {"rename-bank Amber Zed"}},
                      BetweenSessionsRow{"TwoBanksInsertedBefore", {"create-bank Aa S p0", "create-bank Ab S p0"}},
                      BetweenSessionsRow{"OneBankDeletedBefore", {"delete-bank Blue"}},
                      BetweenSessionsRow{"ItsSubBanksNeighbourRenamed", {"rename-sub-bank Fern Ka Kz"}},
                      // Kb renamed past Kc: its word names Kc.
                      BetweenSessionsRow{"TwoBanksInsertedBeforeAndItsSubBankRenamed",
                                         {"create-bank Aa S p0", "create-bank Ab S p0", "rename-sub-bank Fern Kb Kz"},
                                         2},
                      BetweenSessionsRow{"OneBankDeletedBeforeAndItsSubBankRenamed",
                                         {"delete-bank Blue", "rename-sub-bank Fern Kb Kz"},
                                         2}),
    [](const auto& row) { return std::string(row.param.label); });

// Banks Amber, Fern and Fern, each with the sub-banks Ka, Kb and Kb of the
// presets p and p: this process plays the second of two same-named banks,
// sub-banks or both, at the second of its two presets named p, and the
// session is saved with no select waiting (the programme edited since).
// Restored in a new process, from the chunk as saved and from one without
// the select mark (an earlier build's), a program change to the current
// number loads nothing (no select waits) and program changes 0 and 1 play
// the presets of the sub-bank it played.
TEST_F(SharedFolder, ARestoredSessionOfASameNamedPlacePlaysIt)
{
    struct Row
    {
        const char* label;
        int bank, subBank;  ///< what the session played (folders, also the tree's positions)
    };
    const Row rows[] = {
        {"the second of two banks", 2, 0},
        {"the second of two sub-banks", 1, 2},
        {"the second of both", 2, 2},
    };
    const SubSpec sameNamed[] = {{"Ka", {"p", "p"}}, {"Kb", {"p", "p"}}, {"Kb", {"p", "p"}}};
    const std::vector<SubSpec> subBanks(std::begin(sameNamed), std::end(sameNamed));
    makeTree({{"Amber", subBanks}, {"Fern", subBanks}, {"Fern", subBanks}});
    constexpr int kPlayedPreset = 1;
    // The programme's mark once edited: a load replaces it.
    constexpr float kEdited = 0.5f;
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(0, 0, 0);
    ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
    plugin.renderFrames(256);
    const SessionFile session;

    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        hostplay::MidiList played;
        played.add(0xB0, 0, row.bank + 1);
        played.add(0xB0, 32, row.subBank + 1);
        played.add(0xC0, 0, 0);
        played.add(0xC0, kPlayedPreset, 0);
        plugin.processEvents(played.list());
        ASSERT_TRUE(eventually([&] {
            plugin.renderFrames(256);
            return plugin.stored(kMarker) == markerOf(row.bank, row.subBank, kPlayedPreset);
        })) << "plays "
            << plugin.stored(kMarker);
        plugin.setParameter(kMarker, kEdited);
        void* data = nullptr;
        const VstInt32 size = plugin.getChunk(&data, false);
        ASSERT_EQ(size, static_cast<VstInt32>(sizeof(ParamProgramme)));
        ParamProgramme saved;
        std::memcpy(&saved, data, sizeof saved);

        for (const bool earlierBuild : {false, true})
        {
            SCOPED_TRACE(earlierBuild ? "an earlier build's session" : "the session as saved");
            ParamProgramme chunk = saved;
            if (earlierBuild)
                vyr::clearSelectMark(chunk);
            session.write(std::string(reinterpret_cast<const char*>(&chunk), sizeof chunk));
            auto restored = startPeer();
            ASSERT_EQ(restored->ask("restore " + session.path.string(), "ok", kAnswerMs), " 0");
            const std::string current =
                restored->ask("midi 192 " + std::to_string(kPlayedPreset) + " 0", "ok", kAnswerMs);
            EXPECT_NEAR(std::strtof(current.c_str(), nullptr), kEdited, kMarkTolerance)
                << "the program change to the current number played" << current;
            for (const int program : {0, 1})
            {
                SCOPED_TRACE(testing::Message() << "program change " << program);
                const std::string marker = restored->ask("midi 192 " + std::to_string(program) + " 0", "ok", kAnswerMs);
                EXPECT_NEAR(std::strtof(marker.c_str(), nullptr), markerOf(row.bank, row.subBank, program),
                            kMarkTolerance)
                    << "plays" << marker;
            }
            EXPECT_EQ(restored->finish(), 0);
        }
    }
}

// Banks Amber, Blue, Fern (sub-banks Ka, Kb, Kc), Gold, Hazel and Iris;
// this process plays Fern/Ka, and a sub-bank select chooses Kc with no
// program change after it: the session is saved with it waiting. Before
// it is opened again another process inserts two banks before Fern (the
// bank word, read as a position of the changed tree, names another bank);
// restored in a new process, program changes 0 and 1 play Fern/Kc.
TEST_F(SharedFolder, ARestoredSubBankSelectChoosesInThePlayedBankAfterTheTreeChanged)
{
    makeTree({{"Amber", {{"S", {"p0", "p1"}}}},
              {"Blue", {{"S", {"p0", "p1"}}}},
              {"Fern", {{"Ka", {"p0", "p1"}}, {"Kb", {"p0", "p1"}}, {"Kc", {"p0", "p1"}}}},
              {"Gold", {{"S", {"p0", "p1"}}}},
              {"Hazel", {{"S", {"p0", "p1"}}}},
              {"Iris", {{"S", {"p0", "p1"}}}}});
    constexpr int kFern = 2, kKc = 2;
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(kFern, 0, 0);
    ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
    plugin.renderFrames(256);
    ASSERT_EQ(plugin.stored(kMarker), markerOf(kFern, 0, 0));
    hostplay::MidiList select;
    select.add(0xB0, 32, kKc + 1);
    plugin.processEvents(select.list());
    ASSERT_TRUE(eventually([&] {
        plugin.renderFrames(256);
        return plugin.getTestParameter("heldEvents") == 0.0f;
    }));
    ASSERT_EQ(plugin.stored(kMarker), markerOf(kFern, 0, 0)) << "the select loaded a preset";

    const SessionFile session;
    ASSERT_TRUE(session.save(plugin));

    auto b = startPeer();
    for (const char* command : {"create-bank Aa S p0", "create-bank Ab S p0"})
        ASSERT_EQ(b->ask(command, "ok", kAnswerMs), " 0") << command;
    EXPECT_EQ(b->finish(), 0);

    auto restored = startPeer();
    ASSERT_EQ(restored->ask("restore " + session.path.string(), "ok", kAnswerMs), " 0");
    for (const int program : {0, 1})
    {
        SCOPED_TRACE(testing::Message() << "program change " << program);
        const std::string marker = restored->ask("midi 192 " + std::to_string(program) + " 0", "ok", kAnswerMs);
        EXPECT_NEAR(std::strtof(marker.c_str(), nullptr), markerOf(kFern, kKc, program), kMarkTolerance)
            << "plays" << marker;
    }
    EXPECT_EQ(restored->finish(), 0);
}

// ---- a program change the moment this process takes another process's change in

struct TakeInRow
{
    const char* label;
    const char* command;  ///< the other process's edit
    bool levelsKept;      ///< every bank and sub-bank keeps its position
};

void PrintTo(const TakeInRow& row, std::ostream* os)
{
    *os << row.label;
}

class ProgramChangeAsTheChangeIsTakenIn : public SharedFolder, public ::testing::WithParamInterface<TakeInRow>
{};

/// A listener of the tree after the instances: the first notification of a
/// change waits, on the thread that takes the change in (which holds the
/// tree lock), until released, so that what the process does between
/// counting the change and its end is held open.
class HeldNotification : public PresetTreeListener
{
public:
    HeldNotification()
    {
        const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
        CVyr7391v::ptree->AddPresetTreeListener(this);
    }
    ~HeldNotification() override
    {
        release();
        const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
        CVyr7391v::ptree->RemovePresetTreeListener(this);
    }
    void BankListChanged() override
    {
        std::unique_lock<std::mutex> guard(lock_);
        if (held_)
            return;
        held_ = true;
        changed_.notify_all();
        changed_.wait_for(guard, kLookLimit, [this] { return released_; });
    }
    void SubBankListChanged() override {}
    void PresetListChanged() override {}
    bool held()
    {
        const std::lock_guard<std::mutex> guard(lock_);
        return held_;
    }
    void release()
    {
        const std::lock_guard<std::mutex> guard(lock_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool held_ = false, released_ = false;
};

// This process plays Fern/Kb with its presets in memory; another process
// edits the folders. Right after this process's tree counted the change it
// took in, while the instances are told of it (held open here), program
// change 1 plays Fern/Kb's p1: from memory, not through the loader, where
// every bank and sub-bank kept its position. Program change 0 after it plays
// Fern/Kb's p0, however Fern or Kb moved.
TEST_P(ProgramChangeAsTheChangeIsTakenIn, PlaysItsSubBankFromMemory)
{
    const TakeInRow& row = GetParam();
    makeTree({{"Amber", {{"S", {"p0", "p1"}}}}, {"Fern", {{"Ka", {"p0", "p1"}}, {"Kb", {"p0", "p1"}}}}});
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(1, 1, 0);
    ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
    plugin.renderFrames(256);
    const float loads = plugin.getTestParameter("deferredLoads");
    HeldNotification held;

    auto b = startPeer();
    ASSERT_EQ(b->ask(row.command, "ok", kAnswerMs).substr(0, 2), " 0") << row.command;
    EXPECT_EQ(b->finish(), 0);
    // The host keeps calling meanwhile.
    const auto edited = std::chrono::steady_clock::now();
    while (!held.held() && std::chrono::steady_clock::now() - edited < kLookLimit)
    {
        plugin.renderFrames(256);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(held.held()) << "the change was not taken in";
    for (const int program : {1, 0})
    {
        SCOPED_TRACE(testing::Message() << "program change " << program);
        hostplay::MidiList change;
        change.add(0xC0, program, 0);
        plugin.processEvents(change.list());
        plugin.renderFrames(256);
        if (program == 1 && row.levelsKept)
        {
            EXPECT_EQ(plugin.getTestParameter("deferredLoads"), loads) << "the program change was left to the loader";
        }
        // The loader waits for the tree lock the notification holds.
        held.release();
        EXPECT_TRUE(eventually([&] {
            plugin.renderFrames(256);
            return std::abs(plugin.stored(kMarker) - markerOf(1, 1, program)) < kMarkTolerance;
        })) << "plays "
            << plugin.stored(kMarker);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ProgramChangeAsTheChangeIsTakenIn,
                         ::testing::Values(TakeInRow{"APresetAddedElsewhere", "create-preset Amber S p2", true},
                                           TakeInRow{"APresetAddedToItsSubBank", "create-preset Fern Kb p2", true},
                                           TakeInRow{"ABankInsertedBefore", "create-bank Aa S p0", false},
                                           TakeInRow{"ItsSubBanksNeighbourRenamed", "rename-sub-bank Fern Ka Kz",
                                                     false}),
                         [](const auto& row) { return std::string(row.param.label); });

// An open editor is shown the tree as it was until it looks at the tree
// itself (its idle) or an edit of this process shows it the tree as it is,
// while the process has followed another process's changes: it reads the
// counts, names and current indices it shows, and an edit it asks for of an
// element that another process removed meanwhile is refused and changes
// nothing.
TEST_F(SharedFolder, AnOpenEditorReadsTheTreeItShowsUntilItLooksOrEdits)
{
    makeTree({{"Bass", {{"Keys", {"a", "b", "c"}}}}, {"Main", {{"Keys", {"a", "b", "c"}}}}});
    NavPlugin& plugin = newPlugin();
    ++CVyr7391v::sOpenEditors;
    struct Close
    {
        ~Close() { --CVyr7391v::sOpenEditors; }
    } close;
    plugin.SetIndicePreset(1, 0, 1);
    auto banksInTree = [] {
        const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
        return CVyr7391v::ptree->GetNbBank();
    };
    auto bankName = [&plugin](long bank) {
        char name[1024] = {};
        plugin.GetNomFichier(name, bank);
        return std::string(name);
    };

    auto b = startPeer();
    ASSERT_EQ(b->ask("create-bank Aaa Keys x", "ok", kAnswerMs), " 0");
    ASSERT_EQ(b->ask("delete-preset Main Keys c", "ok", kAnswerMs), "");
    ASSERT_TRUE(eventually([&] { return banksInTree() == 3; })) << "the process did not follow";
    EXPECT_EQ(plugin.GetNbrFichiers(), 3);  // Bass, Main and the All bank, as shown
    EXPECT_EQ(bankName(1), "Main");
    EXPECT_EQ(plugin.GetIndiceFichier(), 1);
    EXPECT_EQ(plugin.GetNbrInstrument(1, 0), 3);

    plugin.SupprimeRepertoireInstrument(1, 0, 2);  // "c", gone
    EXPECT_NE(plugin.takeEditRefusal(), "");
    EXPECT_EQ(viewOf(readDisk()), "Aaa{Keys(x)}Bass{Keys(a,b,c)}Main{Keys(a,b)}");
    // The edit showed the editor the tree as it is.
    EXPECT_EQ(plugin.GetNbrFichiers(), 4);
    EXPECT_EQ(plugin.GetIndiceFichier(), 2);
    EXPECT_EQ(plugin.GetNbrInstrument(2, 0), 2);

    ASSERT_EQ(b->ask("create-bank Aab Keys y", "ok", kAnswerMs), " 0");
    ASSERT_TRUE(eventually([&] { return banksInTree() == 4; })) << "the process did not follow";
    EXPECT_EQ(plugin.GetNbrFichiers(), 4);
    EXPECT_EQ(plugin.GetIndiceFichier(), 2);
    plugin.UpdateSessionTree();  // the editor's idle looks
    EXPECT_EQ(plugin.GetNbrFichiers(), 5);
    EXPECT_EQ(plugin.GetIndiceFichier(), 3);
    EXPECT_EQ(bankName(3), "Main");
    EXPECT_EQ(b->finish(), 0);
}

// An editor of this process is open and does not look at the tree itself;
// another process creates a bank before the one of the preset the editor
// shows, which moves that bank to another index, and this process follows
// it. A delete the editor asks for afterwards, with the indices it shows,
// removes that preset and not the one now at its old place.
TEST_F(SharedFolder, AnOpenEditorsIndicesNameThePresetItShows)
{
    makeTree({{"Bass", {{"Keys", {"a", "b", "c"}}}}, {"Main", {{"Keys", {"a", "b", "c"}}}}});
    NavPlugin& plugin = newPlugin();
    ++CVyr7391v::sOpenEditors;  // as the plug-in counts an editor the host opened
    struct Close
    {
        ~Close() { --CVyr7391v::sOpenEditors; }
    } close;
    plugin.SetIndicePreset(1, 0, 1);
    ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));

    auto b = startPeer();
    ASSERT_EQ(b->ask("create-bank Aaa Keys x", "ok", kAnswerMs), " 0");
    EXPECT_EQ(b->finish(), 0);
    // Meanwhile the loader thread has its looks, and plays on.
    std::this_thread::sleep_for(kTwoLooks);
    plugin.renderFrames(256);
    plugin.SupprimeRepertoireInstrument(1, 0, 1);

    const Disk disk = readDisk();
    EXPECT_EQ(disk.count("Main/Keys/b"), 0u) << viewOf(disk);
    EXPECT_EQ(disk.count("Bass/Keys/b"), 1u) << viewOf(disk);
    EXPECT_EQ(disk.count("Aaa/Keys/x"), 1u) << viewOf(disk);
}

// ---- a select, then another process's edit of the bank it chose

/// The log's lines while it lives.
struct LogCapture : juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger(this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override
    {
        const std::lock_guard<std::mutex> guard(lock);
        lines.push_back(message.toStdString());
    }
    std::vector<std::string> logged()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return lines;
    }
    std::mutex lock;
    std::vector<std::string> lines;
};

struct OtherEditRow
{
    const char* label;
    const char* command;  ///< the other process's edit of the bank Blue
    bool gone;            ///< it removes Blue
};

void PrintTo(const OtherEditRow& row, std::ostream* os)
{
    *os << row.label;
}

class SelectThenOtherProcessEdits : public SharedFolder,
                                    public ::testing::WithParamInterface<std::tuple<OtherEditRow, bool>>
{};

// Banks Amber, Blue, Cyan and Fern; this process plays Fern and a MIDI bank
// select chooses Blue. Another process renames Blue (in its place, or to a
// name that moves it to the end) or removes it, and this process follows
// the folders before the program change: a renamed Blue plays, from memory
// and through the loader alike; a removed one is logged as gone and the
// programme stays.
TEST_P(SelectThenOtherProcessEdits, TheProgramChangePlaysTheChosenBankWhileItExists)
{
    const OtherEditRow& row = std::get<0>(GetParam());
    const bool inMemory = std::get<1>(GetParam());
    makeTree({{"Amber", {{"S", {"p0", "p1"}}}},
              {"Blue", {{"S", {"p0", "p1"}}}},
              {"Cyan", {{"S", {"p0", "p1"}}}},
              {"Fern", {{"S", {"p0", "p1"}}}}});
    LogCapture log;
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(3, 0, 0);
    ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
    plugin.renderFrames(256);
    hostplay::MidiList select;
    select.add(0xB0, 0, 2);  // Blue
    plugin.processEvents(select.list());
    plugin.renderFrames(256);
    ASSERT_EQ(plugin.GetIndiceFichier(), 1);

    auto b = startPeer();
    ASSERT_EQ(b->ask(row.command, "ok", kAnswerMs), row.gone ? "" : " 0");
    EXPECT_EQ(b->finish(), 0);
    // This process follows the folders: Blue is no more under its name.
    const auto blueShown = [] {
        const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
        for (int i = 0; i < CVyr7391v::ptree->GetNbBank(); ++i)
            if (std::strcmp(CVyr7391v::ptree->lectureNomFichier(i), "Blue") == 0)
                return true;
        return false;
    };
    const auto edited = std::chrono::steady_clock::now();
    while (blueShown() && std::chrono::steady_clock::now() - edited < kLookLimit)
    {
        plugin.renderFrames(256);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_FALSE(blueShown()) << "the process did not follow the folders";
    if (inMemory)
        ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
    else
        plugin.setTestParameter("presetsInMemory", 0.0f);
    struct GiveBack
    {
        NavPlugin& plugin;
        ~GiveBack() { plugin.setTestParameter("presetsInMemory", 1.0f); }
    } giveBack{plugin};

    hostplay::MidiList change;
    change.add(0xC0, 1, 0);
    plugin.processEvents(change.list());
    ASSERT_TRUE(eventually([&] {
        plugin.renderFrames(256);
        return plugin.getTestParameter("heldEvents") == 0.0f
            && (plugin.stored(kMarker) != markerOf(3, 0, 0) || !log.logged().empty());
    })) << "the program change was not carried out";
    const std::vector<std::string> lines = log.logged();
    if (row.gone)
    {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0],
                  "The bank \"Blue\" that a bank select chose is gone; the program change after it was not carried out "
                  "and the programme was not changed.");
        EXPECT_EQ(plugin.stored(kMarker), markerOf(3, 0, 0));
    }
    else
    {
        EXPECT_EQ(plugin.stored(kMarker), markerOf(1, 0, 1)) << (lines.empty() ? "" : lines[0]);
        EXPECT_EQ(plugin.currentName(0), std::string(row.command).substr(std::strlen("rename-bank Blue ")));
        EXPECT_EQ(plugin.currentName(2), "p1");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SelectThenOtherProcessEdits,
    ::testing::Combine(::testing::Values(OtherEditRow{"Renamed", "rename-bank Blue Bluer", false},
                                         OtherEditRow{"RenamedAndMoved", "rename-bank Blue Zed", false},
                                         OtherEditRow{"Removed", "delete-bank Blue", true}),
                       ::testing::Bool()),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).label) + (std::get<1>(row.param) ? "FromMemory" : "ThroughTheLoader");
    });

// ---- a select, another process's renames, and the session restored

struct RenameRow
{
    const char* label;
    int controller, value;              ///< the select: Blue (bank select 2) or Fern's Kb (sub-bank select 2)
    std::vector<std::string> commands;  ///< the other process's renames
    const char* followed;               ///< the tree's banks and Fern's sub-banks once this process followed
    int bank, subBank;                  ///< where the chosen folders are then
    int folderBank, folderSubBank;      ///< the chosen folders (their presets' marks)
};

void PrintTo(const RenameRow& row, std::ostream* os)
{
    *os << row.label;
}

class SelectThenOtherProcessRenames : public SharedFolder, public ::testing::WithParamInterface<RenameRow>
{
protected:
    /// Bank names, then Fern's sub-bank names, as this process's tree has them.
    static std::string names()
    {
        const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
        const PresetTree& t = *CVyr7391v::ptree;
        std::string text;
        int fern = -1;
        for (int i = 0; i < t.GetNbBank(); ++i)
        {
            text += std::string(i > 0 ? "," : "") + t.lectureNomFichier(i);
            fern = std::strcmp(t.lectureNomFichier(i), "Fern") == 0 ? i : fern;
        }
        text += "|";
        for (int j = 0; fern >= 0 && j < t.GetNbrBanque(fern); ++j)
            text += std::string(j > 0 ? "," : "") + t.lectureNomBanque(fern, j);
        return text;
    }
};

// Banks Amber, Blue, Cyan and Fern (sub-banks Ka, Kb, Kc); this process
// plays Fern/Ka and a MIDI select chooses Blue, or Fern's Kb, with no
// program change. Another process renames what was chosen so that it moves,
// or swaps two banks' names, and this process follows: the host's select
// words read the chosen folders' positions, and a session saved then and
// restored in a new process plays the chosen folders' presets on program
// changes 0 (the current number) and 1.
TEST_P(SelectThenOtherProcessRenames, TheWordsAndTheRestoredSessionKeepTheChosenFolders)
{
    const RenameRow& row = GetParam();
    makeTree({{"Amber", {{"S", {"p0", "p1"}}}},
              {"Blue", {{"S", {"p0", "p1"}}}},
              {"Cyan", {{"S", {"p0", "p1"}}}},
              {"Fern", {{"Ka", {"p0", "p1"}}, {"Kb", {"p0", "p1"}}, {"Kc", {"p0", "p1"}}}}});
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(3, 0, 0);
    ASSERT_TRUE(eventually([&] { return plugin.getTestParameter("presetsInMemory") == 1.0f; }));
    plugin.renderFrames(256);
    hostplay::MidiList select;
    select.add(0xB0, row.controller, row.value);
    plugin.processEvents(select.list());
    plugin.renderFrames(256);

    // The chosen folders (the tree's order is the folders' at the start).
    vyr::FolderIdentity bankFolder, subBankFolder;
    {
        const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
        bankFolder = CVyr7391v::ptree->BankIdentity(row.folderBank);
        subBankFolder = CVyr7391v::ptree->SubBankIdentity(row.folderBank, row.folderSubBank);
    }
    ASSERT_TRUE(bankFolder.known() && subBankFolder.known());

    auto b = startPeer();
    for (const std::string& command : row.commands)
        ASSERT_EQ(b->ask(command, "ok", kAnswerMs), " 0") << command;
    EXPECT_EQ(b->finish(), 0);
    // This process follows: the chosen folders are where the row says.
    const auto followed = [&] {
        const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
        return names() == row.followed && CVyr7391v::ptree->BankIdentity(row.bank) == bankFolder
            && CVyr7391v::ptree->SubBankIdentity(row.bank, row.subBank) == subBankFolder;
    };
    const auto edited = std::chrono::steady_clock::now();
    while (!followed() && std::chrono::steady_clock::now() - edited < kLookLimit)
    {
        plugin.renderFrames(256);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(followed()) << "the process did not follow the folders: " << names();

    int banks = 0, subBanks = 0;
    {
        const std::lock_guard<std::recursive_mutex> tree(CVyr7391v::treeLock());
        banks = CVyr7391v::ptree->GetNbrFichiers();
        subBanks = CVyr7391v::ptree->GetNbrBanque(row.bank);
    }
    EXPECT_EQ(vyr::selectionPosition(banks, plugin.getParameter(vyr::kParamSelectBank)), row.bank);
    EXPECT_EQ(vyr::selectionPosition(subBanks, plugin.getParameter(vyr::kParamSelectSubBank)), row.subBank);

    // The session, saved now, restored in a new process.
    const SessionFile session;
    ASSERT_TRUE(session.save(plugin));
    auto restored = startPeer();
    ASSERT_EQ(restored->ask("restore " + session.path.string(), "ok", kAnswerMs), " 0");
    for (const int program : {0, 1})
    {
        SCOPED_TRACE(testing::Message() << "program change " << program);
        const std::string marker = restored->ask("midi 192 " + std::to_string(program) + " 0", "ok", kAnswerMs);
        EXPECT_NEAR(std::strtof(marker.c_str(), nullptr), markerOf(row.folderBank, row.folderSubBank, program),
                    kMarkTolerance)
            << "plays" << marker;
    }
    EXPECT_EQ(restored->finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SelectThenOtherProcessRenames,
    ::testing::Values(
        RenameRow{
            "BankRenamedSoThatItMoves", 0, 2, {"rename-bank Blue Zed"}, "Amber,Cyan,Fern,Zed|Ka,Kb,Kc", 3, 0, 1, 0},
        RenameRow{"TwoBanksNamesSwapped",
                  0,
                  2,
                  {"rename-bank Blue Tmp", "rename-bank Cyan Blue", "rename-bank Tmp Cyan"},
                  "Amber,Blue,Cyan,Fern|Ka,Kb,Kc",
                  2,
                  0,
                  1,
                  0},
        RenameRow{"SubBankRenamedSoThatItMoves",
                  32,
                  2,
                  {"rename-sub-bank Fern Kb Kz"},
                  "Amber,Blue,Cyan,Fern|Ka,Kc,Kz",
                  3,
                  2,
                  3,
                  1}),
    [](const auto& row) { return std::string(row.param.label); });
}  // namespace
