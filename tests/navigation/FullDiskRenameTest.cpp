// A rename on a nearly full data folder (a small disk of the test's own,
// FullDisk.h, in a child process): its answer matches the folders. "Done"
// when the element bears the new name; "failed" when every name and folder
// is as it was (the rename and the save of the programme under it are one
// edit).
#include "NavFixture.h"

#include "FullDisk.h"

#include <sys/mman.h>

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
}  // namespace
