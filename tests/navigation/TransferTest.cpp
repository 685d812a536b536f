// Bank transfer through the plug-in: export of the current bank, sub-bank or
// preset, import under a unique name with the position kept, the All bank
// refused, and the autoload folder read at start-up.
#include "NavFixture.h"

#include "AutoloadNotices.h"
#include "BankFileDialogs.h"
#include "FileFaults.h"
#include "FixedPaths.h"
#include "FolderLock.h"
#include "PluginMessages.h"
#include "ScriptedDialogs.h"

using namespace navtest;

namespace {
class Transfer : public NavFixture
{
protected:
    fs::path exported(const std::string& name) const { return data.parent_path() / (name + ".vyrbank2"); }

    /// Runs one export into a file opened for writing; its result.
    int exportTo(const fs::path& path, const std::function<int(CCPFileIO*)>& run)
    {
        std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(specific.get()));
        if (io->OpenAbsolute(path.string().c_str(), "wb") != 0)
            return -100;
        const int result = run(io.get());
        io->Close();
        return result;
    }

    long importFrom(NavPlugin& plugin, const fs::path& path)
    {
        std::unique_ptr<CCPFileIO> io(CCPFileIO::GetFileIO(specific.get()));
        EXPECT_EQ(io->OpenAbsolute(path.string().c_str(), "rb"), 0);
        const long result = plugin.ImportBank(io.get());
        io->Close();
        return result;
    }

    std::vector<std::string> bankNames(NavPlugin& plugin)
    {
        std::vector<std::string> names;
        for (long i = 0; i + 1 < plugin.GetNbrFichiers(); ++i)
            names.push_back(plugin.LectureNomFichier(i));
        return names;
    }
};

struct ExportCase
{
    const char* what;
    std::function<int(NavPlugin&, CCPFileIO*)> run;
    std::vector<std::string> banksAfterImport;
    long subBanks;  // sub-banks of the imported bank
};

class Exports : public Transfer, public ::testing::WithParamInterface<ExportCase>
{};

// Beta is exported and imported again: the new bank is named Beta0 (Beta
// exists), holds what was exported, and the current preset stays current.
TEST_P(Exports, ImportBackUnderAUniqueName)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(1, 0, 1);  // Beta / Bass / B1
    const fs::path file = exported("beta");
    ASSERT_EQ(exportTo(file, [&](CCPFileIO* io) { return GetParam().run(plugin, io); }), 0);
    plugin.SetIndicePreset(0, 0, 2);  // Alpha / Keys / P2
    EXPECT_EQ(importFrom(plugin, file), 0);
    EXPECT_EQ(bankNames(plugin), GetParam().banksAfterImport);
    EXPECT_EQ(plugin.currentName(0), "Alpha");
    EXPECT_EQ(plugin.currentName(2), "P2");
    EXPECT_EQ(plugin.GetIndiceInstrument(), 2);
    const long imported = 2;
    EXPECT_EQ(plugin.GetNbrBanque(imported), GetParam().subBanks);
    // Its presets load with the sound that was exported.
    plugin.SetIndicePreset(imported, 0, 0);
    const float marker = plugin.stored(kMarker);
    EXPECT_TRUE(marker == markerOf(1, 0, 0) || marker == markerOf(1, 0, 1)) << marker;
}

const ExportCase kExportCases[] = {
    {"Bank", [](NavPlugin& p, CCPFileIO* io) { return p.ExportBank(io); }, {"Alpha", "Beta", "Beta0"}, 1},
    {"SubBank", [](NavPlugin& p, CCPFileIO* io) { return p.ExportSubbank(io); }, {"Alpha", "Beta", "Beta0"}, 1},
    {"Preset", [](NavPlugin& p, CCPFileIO* io) { return p.ExportPreset(io); }, {"Alpha", "Beta", "Beta0"}, 1},
};

INSTANTIATE_TEST_SUITE_P(Cases, Exports, ::testing::ValuesIn(kExportCases),
                         [](const ::testing::TestParamInfo<ExportCase>& c) { return std::string(c.param.what); });

TEST_F(Transfer, ImportCountsUpFromTheFileName)
{
    makeTree({{"Lead", {{"S", {"p"}}}}, {"Lead0", {{"S", {"p"}}}}});
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(0, 0, 0);
    const fs::path file = exported("lead");
    ASSERT_EQ(exportTo(file, [&](CCPFileIO* io) { return plugin.ExportBank(io); }), 0);
    EXPECT_EQ(importFrom(plugin, file), 0);
    EXPECT_EQ(bankNames(plugin), (std::vector<std::string>{"Lead", "Lead0", "Lead1"}));
}

TEST_F(Transfer, ExportWithTheAllBankCurrentIsRefused)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    const long all = plugin.GetNbrFichiers() - 1;
    plugin.SetIndicePreset(all, 0, 0);
    ASSERT_EQ(plugin.GetIndiceFichier(), all);
    struct Case
    {
        const char* what;
        std::function<int(CCPFileIO*)> run;
    } cases[] = {{"bank", [&](CCPFileIO* io) { return plugin.ExportBank(io); }},
                 {"sub-bank", [&](CCPFileIO* io) { return plugin.ExportSubbank(io); }},
                 {"preset", [&](CCPFileIO* io) { return plugin.ExportPreset(io); }}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path file = exported(std::string("all-") + c.what);
        EXPECT_EQ(exportTo(file, c.run), 1);
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_EQ(plugin.ExportBank(nullptr), 1);
}

TEST_F(Transfer, AutoloadFolderIsImportedAtStartUp)
{
    makeStandardTree();
    {
        NavPlugin& plugin = newPlugin();
        EXPECT_EQ(plugin.getAutoLoadPath(), vyr::fixedPath("/Library/Preferences/vyr7391v2/autoload/"));
        EXPECT_EQ(plugin.getPlugSpecific(), CVyr7391v::sPluginSpecific);
        plugin.SetIndicePreset(1, 0, 0);
        const fs::path folder = plugin.getAutoLoadPath();
        fs::create_directories(folder);
        ASSERT_EQ(exportTo(folder / "Gamma.vyrbank2", [&](CCPFileIO* io) { return plugin.ExportBank(io); }), 0);
        EXPECT_TRUE(plugin.isBankLoaded("Beta"));
        EXPECT_FALSE(plugin.isBankLoaded("Gamma"));
    }
    plugins.clear();  // the last instance takes the tree down
    NavPlugin& plugin = newPlugin();
    EXPECT_EQ(bankNames(plugin), (std::vector<std::string>{"Alpha", "Beta", "Beta0"}));
    fs::remove_all(fs::path(plugin.getAutoLoadPath()));
}

// Another process holds the data folder (here a lock of its own, which
// excludes this process's tree as another process's would): a start imports
// nothing and does not wait; once the folder is free the instance's own
// thread imports the file, once, and a later start does not again.
TEST_F(Transfer, AnAutoloadLeftForLaterIsImportedOnceTheFolderIsFree)
{
    makeStandardTree();
    const fs::path folder = vyr::fixedPath("/Library/Preferences/vyr7391v2/autoload/");
    {
        NavPlugin& plugin = newPlugin();
        plugin.SetIndicePreset(0, 0, 0);
        fs::create_directories(folder);
        ASSERT_EQ(exportTo(folder / "Gamma.vyrbank2", [&](CCPFileIO* io) { return plugin.ExportBank(io); }), 0);
    }
    plugins.clear();
    vyr::FolderLock otherProcess((data / specific->treeLockFile).string());
    ASSERT_TRUE(otherProcess.acquire(std::chrono::milliseconds(0)));
    NavPlugin& plugin = newPlugin();
    EXPECT_FALSE(plugin.isBankLoaded("Alpha0"));
    otherProcess.release();
    // Polled with a wide deadline: the retry thread may be slow to run on a
    // busy machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!plugin.isBankLoaded("Alpha0") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(plugin.isBankLoaded("Alpha0"));
    EXPECT_EQ(bankNames(plugin), (std::vector<std::string>{"Alpha", "Alpha0", "Beta"}));
    plugins.clear();
    EXPECT_EQ(bankNames(newPlugin()), (std::vector<std::string>{"Alpha", "Alpha0", "Beta"}));
    fs::remove_all(folder);
}

// A start whose autoload import fails on this side (the new bank's folders
// or the record of the import cannot be made, written or put in place, as
// on a full or read-only disk) imports nothing and leaves the file new, so
// the next start imports it, once. A file that is no bank file is told once
// and left alone afterwards.
struct AutoloadFailure
{
    const char* label;
    bool bankFile;      ///< a bank file, else a file whose second record is not "BANK"
    bool failing;       ///< the first start's operations `op` on paths under `under` fail
    vyr::FileOp op;     ///< when `failing`
    const char* under;  ///< in the data folder
    std::vector<std::string> banksAfterFirst;
    std::vector<std::string> banksAfterSecond;
    std::size_t warnings;  ///< "Import failed" messages over both starts
};

void PrintTo(const AutoloadFailure& c, std::ostream* os)
{
    *os << c.label;
}

/// The titles of the messages an instance has for its editor, taken.
std::vector<std::string> takeMessages(NavPlugin& plugin)
{
    std::vector<std::string> titles;
    for (std::string title, text; plugin.takeMessage(title, text);)
        titles.push_back(title);
    return titles;
}

class AutoloadFailures : public Transfer, public ::testing::WithParamInterface<AutoloadFailure>
{};

TEST_P(AutoloadFailures, OnlyAFailureOfTheFileItselfIsNotTriedAgain)
{
    const AutoloadFailure& c = GetParam();
    makeStandardTree();
    const fs::path folder = vyr::fixedPath("/Library/Preferences/vyr7391v2/autoload/");
    fs::remove_all(folder);
    fs::create_directories(folder);
    if (c.bankFile)
    {
        NavPlugin& plugin = newPlugin();
        plugin.SetIndicePreset(0, 0, 0);
        ASSERT_EQ(exportTo(folder / "Gamma.vyrbank2", [&](CCPFileIO* io) { return plugin.ExportBank(io); }), 0);
        plugins.clear();
    }
    else
    {
        // Records: tag, length (two bytes, big-endian), data.
        const auto record = [](const std::string& tag, const std::string& text) {
            return tag + char(0) + char(text.size()) + text;
        };
        writeRaw(folder / "Gamma.vyrbank2", record("VYR7", "0000") + record("JUNK", "x"));
    }
    struct Fault
    {
        vyr::FileOp op;
        std::string under;
    } fault{c.op, (data / c.under).string()};
    if (c.failing)
        vyr::SetFileFaultHook(
            [](vyr::FileOp op, const char* path, void* context) {
                const auto* f = static_cast<const Fault*>(context);
                return op == f->op && std::string(path).rfind(f->under, 0) == 0;
            },
            &fault);
    std::vector<std::string> first = bankNames(newPlugin());
    vyr::SetFileFaultHook(nullptr, nullptr);
    std::vector<std::string> messages = takeMessages(*plugins.back());
    plugins.clear();
    std::vector<std::string> second = bankNames(newPlugin());
    for (const std::string& title : takeMessages(*plugins.back()))
        messages.push_back(title);
    plugins.clear();
    fs::remove_all(folder);
    EXPECT_EQ(first, c.banksAfterFirst);
    EXPECT_EQ(second, c.banksAfterSecond);
    EXPECT_EQ(messages, std::vector<std::string>(c.warnings, "Import failed"));
}

const std::vector<std::string> kWithoutImport = {"Alpha", "Beta"};
const std::vector<std::string> kWithImport = {"Alpha", "Alpha0", "Beta"};

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoloadFailures,
    ::testing::Values(
        AutoloadFailure{"Imported", true, false, vyr::FileOp::write, "save/", kWithImport, kWithImport, 0},
        AutoloadFailure{"FolderNotMade", true, true, vyr::FileOp::makeFolder, "save/", kWithoutImport, kWithImport, 1},
        AutoloadFailure{"FullDisk", true, true, vyr::FileOp::write, "save/", kWithoutImport, kWithImport, 1},
        AutoloadFailure{"NotPutInPlace", true, true, vyr::FileOp::rename, "save/", kWithoutImport, kWithImport, 0},
        AutoloadFailure{"NoRoomForTheRecord", true, true, vyr::FileOp::write, "autoload.dat", kWithoutImport,
                        kWithImport, 0},
        AutoloadFailure{"NoBankFile", false, false, vyr::FileOp::write, "save/", kWithoutImport, kWithoutImport, 1}),
    [](const ::testing::TestParamInfo<AutoloadFailure>& c) { return std::string(c.param.label); });
}  // namespace

// The editor's import and export through scripted dialogs: the file chosen is
// written or read, a replace is asked first, and a cancel does nothing.
TEST_F(Transfer, EditorDialogsExportAndImportBankFiles)
{
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(1, 0, 1);  // Beta / Bass / B1
    ScriptedDialogs dialogs;
    const fs::path target = exported("beta");  // the extension is added
    dialogs.answer(1, (target.parent_path() / "beta").string());
    vyr_editor::exportBankFile(dialogs, plugin, vyr_editor::ExportKind::Bank);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].kind, ADialogs::Kind::SaveFile);
    EXPECT_EQ(dialogs.shown[0].title, "Please select the file you want to export...");
    EXPECT_EQ(dialogs.shown[0].suggestedName, "Beta");
    ASSERT_TRUE(fs::exists(target));
    const std::string written = readRaw(target);

    // Exporting the preset onto it: asked first; "Cancel" keeps the file.
    dialogs.answer(1, target.string());
    dialogs.answer(0);
    vyr_editor::exportBankFile(dialogs, plugin, vyr_editor::ExportKind::Preset);
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.shown[1].suggestedName, "B1");
    EXPECT_EQ(dialogs.boxes()[2],
              "beta.vyrbank2 already exists. Do you want to replace it ?|A file or folder with "
              "the same name already exists. Replacing it will overwrite its contents.");
    EXPECT_EQ(dialogs.shown[2].buttons, (std::vector<std::string>{"Replace", "Cancel"}));
    EXPECT_EQ(readRaw(target), written);

    int imported = 0;
    dialogs.answer(0);  // cancelled: nothing
    vyr_editor::importBankFile(dialogs, plugin, [&] { ++imported; });
    EXPECT_EQ(imported, 0);
    dialogs.answer(1, target.string());
    vyr_editor::importBankFile(dialogs, plugin, [&] { ++imported; });
    EXPECT_EQ(dialogs.shown.back().title, "Please select the file you want to import...");
    EXPECT_EQ(imported, 1);
    EXPECT_EQ(bankNames(plugin), (std::vector<std::string>{"Alpha", "Beta", "Beta0"}));
}

// An export from the editor that cannot open, write or put its file in
// place (a full disk, a folder not writable) says so, and the file it was
// to replace stays as it was.
TEST_F(Transfer, AFailedEditorExportIsReportedAndKeepsTheOldFile)
{
    struct Fault
    {
        vyr::FileOp op;
        std::string path;
    };
    struct Case
    {
        const char* label;
        vyr::FileOp failing;
    } cases[] = {
        {"open", vyr::FileOp::openWrite},
        {"write", vyr::FileOp::write},
        {"put in place", vyr::FileOp::publish},
    };
    const auto failAt = [](vyr::FileOp op, const char* path, void* context) {
        const auto* fault = static_cast<const Fault*>(context);
        return op == fault->op && path == fault->path;
    };
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(1, 0, 1);
    const fs::path target = exported("kept");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        writeRaw(target, "old content");
        ScriptedDialogs dialogs;
        dialogs.answer(1, target.string());  // the file
        dialogs.answer(1);                   // replace it
        Fault fault{c.failing, target.string()};
        vyr::SetFileFaultHook(failAt, &fault);
        vyr_editor::exportBankFile(dialogs, plugin, vyr_editor::ExportKind::Bank);
        vyr::SetFileFaultHook(nullptr, nullptr);
        ASSERT_EQ(dialogs.shown.size(), 3u);
        EXPECT_EQ(dialogs.shown[2].kind, ADialogs::Kind::Message);
        EXPECT_EQ(dialogs.shown[2].icon, ADialogs::Icon::Warning);
        EXPECT_EQ(dialogs.boxes()[2], "Export failed|The bank file could not be written.\n\nkept.vyrbank2");
        EXPECT_EQ(readRaw(target), "old content");
    }
}

// The All bank gathers the presets of the other banks and has no folder of
// its own: exporting it, or one of its sub-banks or presets, says so (not
// that the file could not be written: the folder is writable, as the export
// of a real bank there shows), and the file it was to replace stays.
TEST_F(Transfer, ExportingTheAllBankSaysItHasNoFolder)
{
    const std::string noFolder =
        "Export failed|The bank \"All\" gathers the presets of the other banks and has no folder of its own to "
        "export. Choose the bank a preset comes from to export it, its sub-bank or the preset.\n\nkept.vyrbank2";
    makeStandardTree();
    NavPlugin& plugin = newPlugin();
    const fs::path target = exported("kept");
    for (const vyr_editor::ExportKind kind :
         {vyr_editor::ExportKind::Bank, vyr_editor::ExportKind::SubBank, vyr_editor::ExportKind::Preset})
    {
        SCOPED_TRACE(static_cast<int>(kind));
        plugin.SetIndicePreset(2, 0, 0);  // the All bank, after Alpha and Beta
        ASSERT_EQ(plugin.currentName(0), "All");
        writeRaw(target, "old content");
        ScriptedDialogs dialogs;
        dialogs.answer(1, target.string());  // the file
        dialogs.answer(1);                   // replace it
        vyr_editor::exportBankFile(dialogs, plugin, kind);
        ASSERT_EQ(dialogs.shown.size(), 3u);
        EXPECT_EQ(dialogs.boxes()[2], noFolder);
        EXPECT_EQ(readRaw(target), "old content");
    }
    // The same folder takes a real bank's file.
    plugin.SetIndicePreset(1, 0, 0);
    ScriptedDialogs dialogs;
    dialogs.answer(1, target.string());
    dialogs.answer(1);
    vyr_editor::exportBankFile(dialogs, plugin, vyr_editor::ExportKind::Bank);
    EXPECT_EQ(dialogs.shown.size(), 2u);
    EXPECT_NE(readRaw(target), "old content");
}

// What the plug-in has to tell about an import waits for the editor of the
// instance that imported (the host's thread that imported goes on): no other
// instance's editor takes it, and it is taken once.
TEST_F(Transfer, AnImportsMessageWaitsForItsOwnInstancesEditor)
{
    makeStandardTree();
    const fs::path damaged = exported("damaged");
    const auto record = [](const std::string& tag, const std::string& text) {
        return tag + char(0) + char(text.size()) + text;
    };
    writeRaw(damaged, record("VYR7", "0000") + record("JUNK", "x"));
    NavPlugin& first = newPlugin();
    NavPlugin& second = newPlugin();
    EXPECT_EQ(importFrom(first, damaged), 0);
    EXPECT_EQ(takeMessages(second), std::vector<std::string>{});
    EXPECT_EQ(takeMessages(first), std::vector<std::string>{"Import failed"});
    EXPECT_EQ(takeMessages(first), std::vector<std::string>{}) << "told twice";
    EXPECT_EQ(bankNames(first), (std::vector<std::string>{"Alpha", "Beta"}));
}

// The box an editor shows keeps its messages the plug-in's until the user
// answers it: closed unanswered (the editor went first), they show again in
// the next box, also when the instance goes and another's editor opens;
// answered, they go. Damaged bank files imported one after another before
// an idle come as one box that names each, at most a list's worth of names
// and the count of the others.
TEST_F(Transfer, MessagesWaitUntilTheirBoxIsAnsweredAndComeTogether)
{
    makeStandardTree();
    const auto record = [](const std::string& tag, const std::string& text) {
        return tag + char(0) + char(text.size()) + text;
    };
    const std::string damaged = record("VYR7", "0000") + record("JUNK", "x");
    const std::size_t shownNames = PluginMessages::kMaxNamesShown;
    struct Case
    {
        std::size_t files;
        std::size_t named;  ///< of the files, in the order imported
        std::string more;   ///< the box's last line
    } cases[] = {
        {1, 1, "Bad0.vyrbank2"},
        {20, 20, "Bad19.vyrbank2"},
        {shownNames + 6, shownNames, "... and 6 more files"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.files) + " files");
        NavPlugin& first = newPlugin();
        NavPlugin& second = newPlugin();
        for (std::size_t n = 0; n < c.files; ++n)
        {
            const fs::path file = data.parent_path() / ("Bad" + std::to_string(n) + ".vyrbank2");
            writeRaw(file, damaged);
            importFrom(first, file);
        }
        std::string title, text;
        EXPECT_FALSE(second.showMessages(title, text)) << "another instance's editor showed " << text;
        ASSERT_TRUE(first.showMessages(title, text));
        std::string expected = "Your file seems to be corrupted !\n";
        for (std::size_t n = 0; n < c.named; ++n)
            expected += "\nBad" + std::to_string(n) + ".vyrbank2";
        if (c.named < c.files)
            expected += "\n" + c.more;
        EXPECT_EQ(title + "|" + text, "Import failed|" + expected);
        EXPECT_EQ(text.substr(text.rfind('\n') + 1), c.more);
        std::string again;
        EXPECT_FALSE(first.showMessages(title, again)) << "a second box while the first shows";

        // The editor closed before the user answered: the next box.
        first.messagesUnanswered();
        ASSERT_TRUE(first.showMessages(title, again)) << "the unanswered box's messages were lost";
        EXPECT_EQ(again, text);
        // The instance goes with its box unanswered: another's editor shows it.
        plugins.erase(plugins.begin());
        ASSERT_TRUE(second.showMessages(title, again)) << "the messages went with their instance";
        EXPECT_EQ(again, text);
        second.messagesAnswered();
        EXPECT_FALSE(second.showMessages(title, again)) << "told twice: " << again;
        plugins.clear();
    }
}

// Past the most messages kept, the others go only to the log, and the next
// box says how many; every file is counted past the names it lists.
TEST_F(Transfer, MessagesBeyondTheMostKeptAreCountedInTheBox)
{
    struct Quiet : juce::Logger
    {
        Quiet() { juce::Logger::setCurrentLogger(this); }
        ~Quiet() override { juce::Logger::setCurrentLogger(nullptr); }
        void logMessage(const juce::String&) override {}
    } quiet;
    PluginMessages& messages = PluginMessages::instance();
    std::string title, text;
    while (messages.show(nullptr, title, text))  // left by earlier tests of this process
        messages.answered(nullptr);
    const int owner = 0;
    const std::size_t beyond = 3;
    for (std::size_t n = 0; n < PluginMessages::kMaxWaiting + beyond; ++n)
        messages.post(&owner, "Import failed", "Your file seems to be corrupted !",
                      "Bad" + std::to_string(n) + ".vyrbank2");
    ASSERT_TRUE(messages.show(&owner, title, text));
    const std::size_t more = text.find("\n... and ");
    ASSERT_NE(more, std::string::npos) << text;
    // Every file counted, those only in the log too.
    EXPECT_EQ(text.substr(more + 1),
              "... and " + std::to_string(PluginMessages::kMaxWaiting + beyond - PluginMessages::kMaxNamesShown)
                  + " more files\n\n3 of these were written to the log only.");
    messages.answered(&owner);
    EXPECT_FALSE(messages.show(&owner, title, text)) << text;
}

// An export from the editor that the plug-in refuses because a name cannot
// travel in a bank file says why in the editor's box, once, and the file it
// was to replace stays.
TEST_F(Transfer, AnEditorExportOfANameTooLongSaysWhy)
{
    const std::string longName(static_cast<std::size_t>(CBank::kMaxImportedName) + 1, 'n');
    makeTree({{"Alpha", {{"Keys", {longName}}}}});
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(0, 0, 0);
    const fs::path target = exported("kept");
    writeRaw(target, "old content");
    ScriptedDialogs dialogs;
    dialogs.answer(1, target.string());  // the file
    dialogs.answer(1);                   // replace it
    vyr_editor::exportBankFile(dialogs, plugin, vyr_editor::ExportKind::Preset);
    ASSERT_EQ(dialogs.shown.size(), 3u);
    EXPECT_EQ(dialogs.boxes()[2],
              "Export failed|The name \"" + longName
                  + "\" is too long for a bank file, which keeps 120 bytes of a name. Rename it "
                    "and export again.\n\nkept.vyrbank2");
    EXPECT_EQ(readRaw(target), "old content");
    EXPECT_EQ(takeMessages(plugin), std::vector<std::string>{}) << "told twice";
}

namespace {
/// Scripted dialogs whose message boxes stay open until answerBoxes: the
/// user has not answered them yet.
class HeldBoxes : public ScriptedDialogs
{
public:
    void show(const Request& request, Answer answer) override
    {
        if (request.kind != Kind::Message)
            return ScriptedDialogs::show(request, std::move(answer));
        shown.push_back(request);
        held.push_back(std::move(answer));
    }
    bool isBusy() const override { return !held.empty(); }
    void answerBoxes()
    {
        std::vector<Answer> answers;
        answers.swap(held);
        for (const Answer& a : answers)
            if (a)
                a(1, {});
    }
    std::vector<Answer> held;
};
}  // namespace

// An export from the editor fails while other messages wait for its box (an
// autoload notice told while the chooser was open, an import of this
// instance): the box tells them all, the export's own reason about its file,
// and the notice's kept copy stays until the user answers that box.
TEST_F(Transfer, AFailedEditorExportLeavesTheWaitingMessagesToItsBox)
{
    const std::string longName(static_cast<std::size_t>(CBank::kMaxImportedName) + 1, 'n');
    const std::string reason = "The name \"" + longName
        + "\" is too long for a bank file, which keeps 120 bytes of a name. Rename it and export again.";
    const std::string notWritten = "The bank file could not be written.";
    const std::string corrupted = "Your file seems to be corrupted !";
    struct Case
    {
        const char* label;
        std::string preset;  ///< the name of the one exported
        bool notPut;         ///< the file cannot be put in place
        bool importFirst;    ///< a damaged bank file imported by this instance before
        std::string text;    ///< the box's, after the notice of the autoload file "Notice<n>"
    } cases[] = {
        {"not written", "P", true, false, "\n\nExport failed: " + notWritten + "\n\nkept.vyrbank2"},
        {"name too long", longName, false, false, "\n\nExport failed: " + reason + "\n\nkept.vyrbank2"},
        {"after an import", "P", true, true, "\nBad.vyrbank2\n\nExport failed: " + notWritten + "\n\nkept.vyrbank2"},
    };
    const auto record = [](const std::string& tag, const std::string& text) {
        return tag + char(0) + char(text.size()) + text;
    };
    const fs::path autoload = vyr::fixedPath("/Library/Preferences/vyr7391v2/autoload/");
    const auto keptNotices = [this] {
        std::size_t count = 0;
        if (fs::is_directory(data / "autoload-notices"))
            for (const auto& entry : fs::directory_iterator(data / "autoload-notices"))
                count += entry.is_regular_file() ? 1 : 0;
        return count;
    };
    struct Fault
    {
        std::string path;
    };
    const auto notPutInPlace = [](vyr::FileOp op, const char* path, void* context) {
        return op == vyr::FileOp::publish && path == static_cast<const Fault*>(context)->path;
    };
    makeTree({{"Alpha", {{"Keys", {longName, "P"}}}}});
    std::string title, text;
    while (PluginMessages::instance().show(nullptr, title, text))  // left by earlier tests of this process
        PluginMessages::instance().answered(nullptr);
    fs::remove_all(autoload);
    fs::create_directories(autoload);
    const fs::path target = exported("kept");
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        plugins.clear();  // the next instance's start reads the autoload folder again
        const std::string notice = "Notice" + std::to_string(n++) + ".vyrbank2";
        writeRaw(autoload / notice, record("VYR7", "0000") + record("JUNK", notice));
        NavPlugin& plugin = newPlugin();
        ASSERT_EQ(keptNotices(), 1u);
        if (c.importFirst)
        {
            const fs::path bad = data.parent_path() / "Bad.vyrbank2";
            writeRaw(bad, record("VYR7", "0000") + record("JUNK", "x"));
            importFrom(plugin, bad);
        }
        // A preset of the bank Alpha (the plug-in starts in the All bank).
        for (long k = 0; k < 2 && (k == 0 || plugin.currentName(2) != c.preset); ++k)
            plugin.SetIndicePreset(0, 0, k);
        ASSERT_EQ(plugin.currentName(0), "Alpha");
        ASSERT_EQ(plugin.currentName(2), c.preset);
        fs::remove(target);
        HeldBoxes dialogs;
        dialogs.answer(1, target.string());
        Fault fault{target.string()};
        if (c.notPut)
            vyr::SetFileFaultHook(notPutInPlace, &fault);
        vyr_editor::exportBankFile(dialogs, plugin, vyr_editor::ExportKind::Preset);
        vyr::SetFileFaultHook(nullptr, nullptr);
        EXPECT_FALSE(fs::exists(target));
        ASSERT_EQ(dialogs.shown.size(), 2u);
        EXPECT_EQ(dialogs.boxes()[1], "Import failed|" + corrupted + "\n\n" + notice + c.text);
        EXPECT_EQ(keptNotices(), 1u) << "the notice went before its box was answered";
        dialogs.answerBoxes();
        EXPECT_EQ(keptNotices(), 0u) << "the notice stayed after its box was answered";
        EXPECT_FALSE(plugin.showMessages(title, text)) << "told twice: " << text;
    }
    plugins.clear();
    fs::remove_all(autoload);
}

namespace {
/// Counts the lines written to JUCE's log that hold a text.
class LogLines : public juce::Logger
{
public:
    explicit LogLines(std::string text)
        : text_(std::move(text))
    {
        juce::Logger::setCurrentLogger(this);
    }
    ~LogLines() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& line) override
    {
        if (line.toStdString().find(text_) != std::string::npos)
            ++count;
    }
    std::atomic<int> count{0};

private:
    std::string text_;
};
}  // namespace

// Notices an earlier process kept: a start without an editor (a host's
// scan) neither reads them nor writes them to the log again; the editor of
// a later start still shows them, and they go once its box is answered.
TEST_F(Transfer, AStartWithoutAnEditorDoesNotLogTheKeptNoticesAgain)
{
    constexpr int kNotices = 40;
    makeStandardTree();
    std::string title, text;
    while (PluginMessages::instance().show(nullptr, title, text))  // left by earlier tests of this process
        PluginMessages::instance().answered(nullptr);
    const fs::path notices = data / autoloadnotices::kFolderName;
    fs::create_directories(notices);
    for (int n = 0; n < kNotices; ++n)
    {
        char key[65];
        std::snprintf(key, sizeof key, "%064x", 0xabc000 + n);
        writeRaw(notices / key,
                 autoloadnotices::Format({key, "Kept" + std::to_string(n) + ".vyrbank2", "Import failed",
                                          "Your file seems to be corrupted !"}));
    }
    {
        LogLines log("Your file seems to be corrupted !");
        newPlugin();
        newPlugin();
        plugins.clear();
        EXPECT_EQ(log.count, 0) << "the kept notices were logged again";
    }
    NavPlugin& plugin = newPlugin();
    ASSERT_TRUE(plugin.showMessages(title, text));
    EXPECT_EQ(title, "Import failed");
    EXPECT_NE(text.find("Kept0.vyrbank2"), std::string::npos) << text;
    EXPECT_NE(text.find("... and 16 more files"), std::string::npos) << text;
    plugin.messagesAnswered();
    EXPECT_TRUE(fs::is_empty(notices));
    plugins.clear();
}
