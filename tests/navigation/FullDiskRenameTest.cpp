// A rename on a nearly full data folder (a small disk of the test's own,
// FullDisk.h, in a child process), or on a disk that fills at any one of
// its file calls (the file layer's fault point): its answer matches the
// folders, as the rename's process and a later start find them. "Done"
// when the element bears the new name; "failed" when every name and folder
// is as it was (the rename and the save of the programme under it are one
// edit).
#include "NavFixture.h"

#include "FileFaults.h"
#include "FullDisk.h"

#include <atomic>
#include <map>
#include <thread>

#include <sys/mman.h>
#include <sys/wait.h>

using namespace navtest;

namespace {
/// The disk: room for the tree and the plug-in's files.
constexpr std::size_t kDiskSize = std::size_t{8} << 20;

struct RenameSeen
{
    int answer = -1;   ///< the rename's: 0 done
    int renamed = 0;   ///< the folders bear the new name
    int asBefore = 0;  ///< the folders bear every old name, in their old places
    int current = 0;   ///< the instance's current preset name is the one the folders give
    char names[200] = {};
};

class FullDiskRename : public NavFixture
{
protected:
    /// The names the folders of Alpha/Keys hold, in folder order: "P0 P1 P2 ";
    /// one a cut renumbering left at a bare number comes last, in brackets.
    std::string namesText() const
    {
        std::map<int, std::string> byNumber;
        const fs::path level = presetDir(0, 0, 0).parent_path();
        for (const auto& entry : fs::directory_iterator(level))
        {
            const std::string folder = entry.path().filename().string();
            const bool numbered = folder.size() > 1 && folder[0] == 'I';
            const std::string digits = numbered ? folder.substr(1) : folder;
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos
                || !fs::exists(entry.path() / "NomInstrument"))
                continue;
            const std::string bytes = readRaw(entry.path() / "NomInstrument");
            const std::string name = bytes.substr(0, bytes.find_first_of(std::string("\0\r\n", 3)));
            byNumber[std::stoi(digits) + (numbered ? 0 : kBare)] = numbered ? name : "[" + name + "]";
        }
        std::string list;
        for (const auto& [number, name] : byNumber)
            list += name + " ";
        return list;
    }
    /// Where namesText puts the folders at bare numbers.
    static constexpr int kBare = 1000;

    /// The names of the sub-bank's preset folders, in folder order.
    std::vector<std::string> presetNames(int bank, int subBank) const
    {
        std::vector<std::string> names;
        for (int k = 0; fs::exists(presetDir(bank, subBank, k) / "NomInstrument"); ++k)
        {
            // The name, without the end the tree writes after it.
            const std::string bytes = readRaw(presetDir(bank, subBank, k) / "NomInstrument");
            names.push_back(bytes.substr(0, bytes.find_first_of(std::string("\0\r\n", 3))));
        }
        return names;
    }
};

// The current preset P2 of Alpha/Keys is renamed "A0" (it moves first) with
// 1, 2 and 4 pages free.
TEST_F(FullDiskRename, ItsAnswerMatchesTheFolders)
{
    const std::vector<std::string> before = {"P0", "P1", "P2"};
    for (const long free : {1L, 2L, 4L})
    {
        SCOPED_TRACE(std::to_string(free) + " pages free");
        auto* seen = static_cast<RenameSeen*>(
            mmap(nullptr, sizeof(RenameSeen), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(seen, MAP_FAILED);
        new (seen) RenameSeen();
        const int status = fulldisk::InChild(data, kDiskSize, [&] {
            fs::create_directories(data / "save");
            makeTree({{"Alpha", {{"Keys", before}}}});
            NavPlugin& plugin = newPlugin();
            plugin.SetIndicePreset(0, 0, 2);
            if (!fulldisk::LeaveFree(data / ".filler", free))
                return 2;
            seen->answer = plugin.EcritureNomInstrument("A0", 0, 0, 2);
            const std::vector<std::string> names = presetNames(0, 0);
            seen->renamed = std::find(names.begin(), names.end(), "A0") != names.end() ? 1 : 0;
            seen->asBefore = names == before ? 1 : 0;
            seen->current = plugin.currentName(2) == names[static_cast<std::size_t>(plugin.GetIndiceInstrument())];
            std::string list;
            for (const std::string& n : names)
                list += n + " ";
            std::strncpy(seen->names, list.c_str(), sizeof seen->names - 1);
            plugins.clear();
            return 0;
        });
        const RenameSeen out = *seen;
        munmap(seen, sizeof(RenameSeen));
        ASSERT_NE(status, fulldisk::kNoDisk) << "no disk of the test's own (mount namespace)";
        ASSERT_EQ(status, 0) << "2: the disk could not be filled";
        std::cout << "[ full disk ] rename, " << free << " pages free: answer " << (out.answer == 0 ? "done" : "failed")
                  << ", folders " << out.names << std::endl;
        if (out.answer == 0)
            EXPECT_EQ(out.renamed, 1) << "done, but the folders do not bear the new name: " << out.names;
        else
            EXPECT_EQ(out.asBefore, 1) << "failed, but the folders changed: " << out.names;
        EXPECT_EQ(out.current, 1) << out.names;
    }
}

// How the disk fails at a file call and after it.
enum class Fill
{
    room,        ///< full from there on: what takes room fails, renames and removals go on
    everything,  ///< full from there on, refusing renames and removals too (copy-on-write, a quota)
    once,        ///< that call only fails (room freed again at once)
};

struct Filling
{
    const char* label;
    Fill fill;
};

/// What the rename's process and a later start saw, in memory shared with the test.
struct CallSeen
{
    int reached = 0;  ///< the disk filled at the call (else the rename made fewer calls)
    int answer = -1;
    int current = 0;  ///< the instance's current preset name is the one the folders give
    char names[200] = {};
    char later[200] = {};   ///< the folders after a later start
    char calls[1000] = {};  ///< the rename's file calls up to the one the disk filled at
};

// The current preset P2 of Alpha/Keys is renamed "A0" (it moves first, so
// the sub-bank is renumbered) while the disk fills at each of the rename's
// file calls in turn (its name file, the renumbering's renames, the save
// of the programme under the new name, the undo). Each row runs in a child
// process of its own, then a later start builds the tree from the folders
// (settling a level a renumbering left, putting it in order).
TEST_F(FullDiskRename, ItsAnswerMatchesTheFoldersAtEveryFileCall)
{
    const std::vector<std::string> before = {"P0", "P1", "P2"};
    const std::string beforeText = "P0 P1 P2 ";
    auto* seen = static_cast<CallSeen*>(
        mmap(nullptr, sizeof(CallSeen), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(seen, MAP_FAILED);
    int points = 0, wrong = 0;
    for (const Filling filling :
         {Filling{"room", Fill::room}, Filling{"everything", Fill::everything}, Filling{"that call only", Fill::once}})
        for (int n = 0;; ++n)
        {
            SCOPED_TRACE(std::string("the disk fills at call ") + std::to_string(n) + ", " + filling.label + " fails");
            fs::remove_all(data);
            fs::create_directories(data / "save");
            makeTree({{"Alpha", {{"Keys", before}}}});
            new (seen) CallSeen();
            std::fflush(stdout);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0)
            {
                NavPlugin& plugin = newPlugin();
                plugin.SetIndicePreset(0, 0, 2);
                static int countdown;
                static Fill fill;
                static std::atomic<bool> filled;
                static std::thread::id renaming;
                countdown = n;
                fill = filling.fill;
                filled = false;
                renaming = std::this_thread::get_id();
                vyr::SetFileFaultHook(
                    [](vyr::FileOp op, const char* path, void* context) {
                        auto* out = static_cast<CallSeen*>(context);
                        // The rename's own calls are counted (the writes of
                        // one file as one); once the disk is full, it is so
                        // for every thread.
                        static std::string last;
                        const bool own = std::this_thread::get_id() == renaming;
                        const std::string step = std::string(vyr::FileOpName(op)) + " " + path;
                        const bool counted = own && !(op == vyr::FileOp::write && step == last);
                        if (own)
                            last = step;
                        const bool wasFull = filled;
                        const bool here = counted && countdown-- == 0;
                        if (here)
                        {
                            filled = true;
                            out->reached = 1;
                        }
                        if (counted && (!wasFull || here))
                        {
                            const std::string call = std::string(vyr::FileOpName(op)) + " "
                                + fs::path(path).parent_path().filename().string() + "/"
                                + fs::path(path).filename().string() + (here ? " <- fails; " : "; ");
                            std::strncat(out->calls, call.c_str(), sizeof out->calls - std::strlen(out->calls) - 1);
                        }
                        const bool needsRoom = op == vyr::FileOp::openWrite || op == vyr::FileOp::write
                            || op == vyr::FileOp::publish || op == vyr::FileOp::makeFolder;
                        switch (fill)
                        {
                        case Fill::room:
                            return filled && needsRoom;
                        case Fill::everything:
                            return filled.load();
                        case Fill::once:
                            return here;
                        }
                        return false;
                    },
                    seen);
                seen->answer = plugin.EcritureNomInstrument("A0", 0, 0, 2);
                vyr::SetFileFaultHook(nullptr, nullptr);
                // The instance's current preset is the one the folders give,
                // unless they are left mid-renumbering (then its list misses
                // what lies at a bare number until the folders are settled).
                const std::vector<std::string> names = presetNames(0, 0);
                const auto at = static_cast<std::size_t>(plugin.GetIndiceInstrument());
                const std::string text = namesText();
                seen->current =
                    text.find('[') != std::string::npos || (at < names.size() && plugin.currentName(2) == names[at])
                    ? 1
                    : 0;
                std::strncpy(seen->names, text.c_str(), sizeof seen->names - 1);
                plugins.clear();
                std::_Exit(0);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the rename's process did not end";
            if (seen->reached == 0)
                break;  // the rename made fewer file calls
            ++points;
            // A later start, with room: its build of the tree settles the
            // folders and puts them in order.
            {
                const PresetTree later(specific.get());
            }
            const CallSeen out = *seen;
            const std::string names = out.names, laterNames = namesText();
            const bool done = out.answer == 0;
            const bool agrees = done
                ? names.find("A0") != std::string::npos && laterNames.find("A0 ") != std::string::npos
                : names == beforeText && laterNames == beforeText;
            std::cout << "[ full disk ] rename, filling at call " << n << " (" << filling.label << "): answer "
                      << (done ? "done" : "failed") << ", folders " << names << ", after a later start " << laterNames
                      << (agrees ? "" : "  <- disagrees") << "\n    calls: " << out.calls << std::endl;
            EXPECT_TRUE(agrees) << "answer " << (done ? "done" : "failed") << ", folders " << names
                                << ", after a later start " << laterNames;
            EXPECT_EQ(out.current, 1) << names;
            wrong += agrees ? 0 : 1;
        }
    munmap(seen, sizeof(CallSeen));
    EXPECT_GT(points, 8);
    std::cout << "[ full disk ] rename: " << points << " call points, " << wrong << " answered against the folders"
              << std::endl;
}
}  // namespace
