// The process-wide store of configurations: reading and writing the
// "control" folder, identifiers, the default configuration, names that must
// stay file names inside the folder.
#include "ControlFixture.h"
#include "FileFaults.h"
#include "HostileFiles.h"
#include "TemporaryFiles.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace controltest {
namespace {
using Repository = ControlFolder;
using Ptr = ControlMapRepository::MapPtr;

TEST_F(Repository, FilesLoadUnderTheirFileNamesWithUniqueIds)
{
    write("b.xml", mapText("whatever", 3, 7, 10));
    write("a.xml", mapText("a", 3, 8, 11));
    write("c.xml", mapText("c", 0, 9, 12));
    write("notes.txt", mapText("n", 5, 1, 1));
    write("broken.xml", "not xml at all");
    ControlMapRepository repository;
    repository.init(folder);
    ASSERT_TRUE(repository.isInitialised());
    EXPECT_EQ(repository.getConfigNames(), juce::StringArray({"a", "b", "c"}));
    EXPECT_EQ(repository.get("b")->getName(), "b");
    EXPECT_EQ(repository.get("b")->getControlId(10), 7);
    // Ids stay unique: of the two files with id 3 one keeps it, and the
    // other takes the smallest free id (0, or 1 when c came first with 0).
    std::set<int> ids;
    for (const auto& name : repository.getConfigNames())
        ids.insert(repository.get(name)->getId());
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids.count(3), 1u);
    EXPECT_EQ(ids.count(0), 1u);
    // Files that cannot be read stay on disk untouched.
    EXPECT_EQ(repository.get("broken")->getId(), -1);
    EXPECT_EQ(repository.get("broken"), repository.getEmptyMap());
}

// A named default that exists is used. Otherwise the first configuration in name order is used, so
// "a" wins even when written after "b". With an empty folder the name is "" and getDefault is
// null, whatever the properties say.
TEST_F(Repository, DefaultConfigurationRules)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> configurations;
        const char* props;  // null: no file
        const char* expected;
    } cases[] = {
        {"named by the properties", {"a", "b"}, "b", "b"},
        {"named configuration missing", {"b", "a"}, "zz", "a"},
        {"no properties file", {"c", "b"}, nullptr, "b"},
        {"malformed properties file", {"b"}, "\" <", "b"},
        {"nothing in the folder", {}, "a", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        folder.deleteRecursively();
        folder.createDirectory();
        // The ids count up from 0 in list order, so no two configurations in a case share one.
        int id = 0;
        for (const char* n : c.configurations)
            write(juce::String(n) + ".xml", mapText(n, id++, 7, 10));
        if (c.props != nullptr)
            write("configurations.props", propsText(c.props));
        ControlMapRepository repository;
        repository.init(folder);
        EXPECT_EQ(repository.getDefaultName(), c.expected);
        EXPECT_EQ(repository.getDefault() != nullptr, *c.expected != '\0');
    }
}

// When init is given a missing folder, the repository stays uninitialised. saveAll then reports
// success yet creates nothing, and a later init on a real folder still loads.
TEST_F(Repository, AbsentFolderLeavesItUninitialisedAndWritesNothing)
{
    write("a.xml", mapText("a", 0, 7, 10));
    ControlMapRepository repository;
    repository.init(folder.getChildFile("missing"));
    EXPECT_FALSE(repository.isInitialised());
    EXPECT_TRUE(repository.getConfigNames().isEmpty());
    repository.add("new", ControlMap(0, "new"));
    EXPECT_TRUE(repository.saveAll());
    EXPECT_FALSE(folder.getChildFile("missing").exists());
    // A later init with a real folder still works once.
    repository.init(folder);
    EXPECT_EQ(repository.getConfigNames(), juce::StringArray({"a"}));
}

TEST_F(Repository, AddUpdateRemoveAndTheirFailures)
{
    ControlMapRepository repository;
    repository.init(folder);
    // On an empty repository takeAvailableId gives 0.
    ControlMap map(repository.takeAvailableId(), "one");
    EXPECT_EQ(map.getId(), 0);
    repository.add("one", map);
    EXPECT_THROW(repository.add("one", map), ControlMapAlreadyExists);
    try
    {
        repository.add("one", map);
    }
    catch (const ControlMapAlreadyExists& e)
    {
        EXPECT_STREQ(e.what(), "could not add configuration, already exists");
    }
    map.addEntry(ControlMap::kTypeCC, 7, 10);
    repository.update("one", map);
    EXPECT_EQ(repository.get("one")->getControlId(10), 7);
    try
    {
        repository.update("two", map);
        ADD_FAILURE();
    }
    catch (const ControlMapNotFound& e)
    {
        EXPECT_STREQ(e.what(), "could not save configuration, does not exists");
    }
    try
    {
        repository.remove("two");
        ADD_FAILURE();
    }
    catch (const ControlMapNotFound& e)
    {
        EXPECT_STREQ(e.what(), "could not remove configuration, does not exists");
    }
    // Reserved ids stay taken until a map carrying them is added.
    EXPECT_EQ(repository.takeAvailableId(), 1);
    EXPECT_EQ(repository.takeAvailableId(), 2);
    repository.add("two", ControlMap(1, "two"));
    EXPECT_EQ(repository.takeAvailableId(), 3);
    EXPECT_EQ(repository.getConfigName(1), "two");
    // An id that no stored map carries gives an empty name.
    EXPECT_EQ(repository.getConfigName(7), "");
}

TEST_F(Repository, RemovingMovesTheDefaultAndDeletesTheFileAtSave)
{
    for (const char* n : {"a", "b", "c"})
        write(juce::String(n) + ".xml", mapText(n, n[0] - 'a', 7, 10));
    write("configurations.props", propsText("b"));
    {
        ControlMapRepository repository;
        repository.init(folder);
        repository.remove("b");
        EXPECT_EQ(repository.getDefaultName(), "c");               // the next in name order
        EXPECT_TRUE(folder.getChildFile("b.xml").existsAsFile());  // not yet
        repository.remove("c");
        EXPECT_EQ(repository.getDefaultName(), "a");  // none after it: the first
        repository.remove("a");
        EXPECT_EQ(repository.getDefaultName(), "");
        EXPECT_EQ(repository.getDefault(), nullptr);
    }  // the destructor saves
    // Only the folder and its properties file remain, so the removed configurations' files were
    // deleted by the save in the destructor.
    EXPECT_EQ(filesInBase(), juce::StringArray({"data", "data/control", "data/control/configurations.props"}));
    ControlMapRepository again;
    again.init(folder);
    EXPECT_TRUE(again.getConfigNames().isEmpty());
}

TEST_F(Repository, SaveAllWritesWhatLoadReads)
{
    {
        ControlMapRepository repository;
        repository.init(folder);
        ControlMap one(repository.takeAvailableId(), "one");
        one.addEntry(ControlMap::kTypeNRPN, 261, 118);
        one.setMin(ControlMap::kTypeNRPN, 261, 118, 0.75f);
        repository.add("one", one);
        repository.add("zwei", ControlMap(repository.takeAvailableId(), "zwei"));
        repository.remove("zwei");
        // "zwei" is removed and then added again with id 5. The reload below shows 5, so the later
        // map is the one written.
        repository.add("zwei", ControlMap(5, "zwei"));
        EXPECT_TRUE(repository.saveAll());
    }
    juce::String props;
    ASSERT_TRUE(ControlMap::readTextFile(folder.getChildFile("configurations.props"), props));
    EXPECT_TRUE(props.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE(props.contains("<PROPERTIES"));
    ControlMapRepository repository;
    repository.init(folder);
    EXPECT_EQ(repository.getConfigNames(), juce::StringArray({"one", "zwei"}));
    EXPECT_EQ(repository.get("zwei")->getId(), 5);
    EXPECT_EQ(repository.get("one")->getMin(ControlMap::kTypeNRPN, 261, 118), 0.75f);
}

// Configuration names become file names: none may reach outside the folder.
TEST_F(Repository, NamesThatAreNoFileNamesInTheFolderAreRefused)
{
    // Each name must fail isValidName, throw on add and leave nothing stored.
    const char* bad[] = {"",         "../escape", "..",     ".",         ".hidden",     "a/b",      "a\\b",
                         "/tmp/abs", "~",         "~/home", "tab\there", "line\nbreak", "bell\x07", "del\x7f"};
    ControlMapRepository repository;
    repository.init(folder);
    for (const char* name : bad)
    {
        SCOPED_TRACE(testing::PrintToString(name));
        EXPECT_FALSE(ControlMapRepository::isValidName(name));
        EXPECT_THROW(repository.add(name, ControlMap(0, name)), ControlMapInvalidName);
        EXPECT_FALSE(repository.exists(name));
    }
    // A 201-character name is refused.
    EXPECT_FALSE(ControlMapRepository::isValidName(juce::String::repeatedString("x", 201)));
    for (const char* good : {"Live set", "a..b", "x~", "Ärger", "Imported old-style MIDI template"})
    {
        SCOPED_TRACE(good);
        EXPECT_TRUE(ControlMapRepository::isValidName(juce::String::fromUTF8(good)));
    }
    // A stored map renamed by an update to an unsafe name is not written.
    repository.add("safe", ControlMap(0, "safe"));
    repository.update("safe", ControlMap(0, "../../outside"));
    // saveAll returns false, and the listing shows nothing written besides the properties file.
    EXPECT_FALSE(repository.saveAll());
    EXPECT_EQ(filesInBase(), juce::StringArray({"data", "data/control", "data/control/configurations.props"}));
}

// a.xml and b.xml are symbolic links to one file outside the folder. Removing a deletes only its
// link. Updating b replaces its link with a regular file, and the outside file keeps its text.
TEST_F(Repository, ASymbolicLinkedConfigurationNeverWritesOrDeletesItsTarget)
{
    const juce::File outside = base.getChildFile("outside.xml");
    const juce::String text = mapText("outside", 0, 7, 10);
    ASSERT_TRUE(outside.replaceWithText(text));
    ASSERT_TRUE(outside.createSymbolicLink(folder.getChildFile("a.xml"), false));
    ASSERT_TRUE(outside.createSymbolicLink(folder.getChildFile("b.xml"), false));
    {
        ControlMapRepository repository;
        repository.init(folder);
        ASSERT_EQ(repository.getConfigNames(), juce::StringArray({"a", "b"}));
        repository.remove("a");
        ControlMap changed(*repository.get("b"));
        changed.clear();
        repository.update("b", changed);
    }
    EXPECT_FALSE(folder.getChildFile("a.xml").exists());
    EXPECT_FALSE(folder.getChildFile("b.xml").isSymbolicLink());
    EXPECT_EQ(outside.loadFileAsString(), text);
}

TEST_F(Repository, TheDefaultIsWrittenAsAPropertiesFile)
{
    write("a.xml", mapText("a", 0, 7, 10));
    write("b.xml", mapText("b", 1, 7, 10));
    write("configurations.props", propsText("b"));
    {
        ControlMapRepository repository;
        repository.init(folder);
    }
    EXPECT_EQ(folder.getChildFile("configurations.props").loadFileAsString(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n  <VALUE name=\"default\" val=\"b\"/>\n"
              "</PROPERTIES>\n");
}

// Runs `body` in a child process and waits for it at most `limit`: its exit
// code, 128 + the signal that ended it, or -1 when it had to be killed.
int runInChild(const std::function<int()>& body, std::chrono::seconds limit)
{
    // The forked child runs the body, so a crash or an endless loop ends only the child.
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    if (child < 0)
        return -2;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // The parent polls without blocking every 10 ms until the child ends or the deadline passes.
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(child, SIGKILL);
            // A killed child is reaped before returning so it does not linger as a zombie.
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child ended by signal 11, for example, gives 128 + 11 = 139.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// Counts the lines written to JUCE's log.
struct CountingLogger : juce::Logger
{
    void logMessage(const juce::String& message) override { lines.add(message); }
    juce::StringArray lines;
};

struct HostileProperties : ControlFolder, ::testing::WithParamInterface<HostileText>
{};

// A hostile "configurations.props" beside a valid map: the start takes the
// first map as default, the save at the end neither crashes nor hangs, the
// file stays byte for byte as it was, and it is reported once.
TEST_P(HostileProperties, AreLeftAsTheyAreAndReportedOnce)
{
    const std::string& bytes = GetParam().bytes;
    // replaceWithData writes the bytes unchanged, including the ones that are not UTF-8.
    ASSERT_TRUE(folder.getChildFile("configurations.props").replaceWithData(bytes.data(), bytes.size()));
    write("a.xml", mapText("a", 0, 7, 10));
    // The outcome codes become the child's exit code and stay below 128, so they cannot be
    // mistaken for a signal result.
    enum Outcome
    {
        kFine = 0,
        kWrongDefault = 1,
        kNotReportedOnce = 2,
        kSaveReportedSuccess = 3,
    };
    const int outcome = runInChild(
        [this] {
            CountingLogger logger;
            // The logger is set in the child only, so it counts the child's messages and does not
            // touch the parent's.
            juce::Logger::setCurrentLogger(&logger);
            int result = kFine;
            {
                ControlMapRepository repository;
                repository.init(folder);
                if (repository.getDefaultName() != "a")
                    result = kWrongDefault;
                else if (repository.saveAll())
                    result = kSaveReportedSuccess;
            }  // and the destructor saves again
            // One line in total across init, saveAll and the destructor's save: the file is
            // reported once, not at every attempt.
            if (result == kFine && logger.lines.size() != 1)
                result = kNotReportedOnce;
            juce::Logger::setCurrentLogger(nullptr);
            return result;
        },
        std::chrono::seconds(60));
    EXPECT_EQ(outcome, kFine) << "-1: hung, above 128: ended by a signal";
    juce::MemoryBlock onDisk;
    ASSERT_TRUE(folder.getChildFile("configurations.props").loadFileAsData(onDisk));
    EXPECT_TRUE(onDisk.matches(bytes.data(), bytes.size())) << "the file was changed";
    EXPECT_TRUE(folder.getChildFile("a.xml").existsAsFile());
}

// Each case's label becomes its test name.
INSTANTIATE_TEST_SUITE_P(Files, HostileProperties, ::testing::ValuesIn(hostileProperties()),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// A save cut by a crash leaves a hidden temporary; the next start removes
// the temporaries of this folder's own files and nothing else.
TEST_F(Repository, TheStartRemovesTheTemporariesOfCutSaves)
{
    // As the cases show, a leftover is removed when its name has a leading dot, then an .xml or
    // configurations.props name, optional digits, and ".part". A name without the dot, with
    // another extension, the bare ".part" or a differently shaped name is left. isTemporaryName is
    // static, so it judges by the name alone.
    struct Case
    {
        const char* name;
        bool ours;
    } cases[] = {
        {".a.xml.part", true},
        {".a.xml2.part", true},
        {".configurations.props.part", true},
        {".configurations.props3.part", true},
        {".notes.txt.part", false},
        {"a.xml.part", false},
        {".part", false},
        {"b_temp1234.xml.bak", false},
    };
    write("a.xml", mapText("a", 0, 7, 10));
    for (const Case& c : cases)
        write(c.name, "half");
    ControlMapRepository repository;
    repository.init(folder);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ControlMapRepository::isTemporaryName(c.name), c.ours);
        // A file survives exactly when it is not one of the folder's temporaries.
        EXPECT_EQ(folder.getChildFile(c.name).existsAsFile(), !c.ours);
    }
    // The leftovers never appear as configurations.
    EXPECT_EQ(repository.getConfigNames(), juce::StringArray({"a"}));
}

// A temporary that another process (a second host) is writing now stays;
// the leftovers of cut saves go.
TEST_F(Repository, TheStartLeavesATemporaryBeingWritten)
{
    // A held TemporaryClaim marks a temporary as being written. temporarySiblingOf makes the same
    // kind of name with no claim behind it. The fourth case shows that a claim on
    // configurations.props protects only its own temporary, not another one for the same target.
    struct Case
    {
        const char* target;
        bool beingWritten;
    } cases[] = {
        {"a.xml", true},
        {"b.xml", false},
        {"configurations.props", true},
        {"configurations.props", false},  // beside the one being written
    };
    write("a.xml", mapText("a", 0, 7, 10));
    // The claims live in this vector until the test ends, so they are still held while init clears
    // the folder.
    std::vector<vyr::TemporaryClaim> writers;
    std::vector<juce::File> temporaries;
    for (const Case& c : cases)
    {
        if (c.beingWritten)
        {
            writers.emplace_back(folder.getChildFile(c.target));
            ASSERT_TRUE(writers.back().isHeld());
            temporaries.push_back(writers.back().file());
        }
        else
        {
            temporaries.push_back(vyr::temporarySiblingOf(folder.getChildFile(c.target)));
            ASSERT_TRUE(temporaries.back().replaceWithText("half"));
        }
    }
    ControlMapRepository repository;
    repository.init(folder);
    for (std::size_t n = 0; n < temporaries.size(); ++n)
    {
        SCOPED_TRACE(temporaries[n].getFileName());
        // A temporary survives exactly when a claim holds it.
        EXPECT_EQ(temporaries[n].existsAsFile(), cases[n].beingWritten);
    }
    EXPECT_EQ(repository.getConfigNames(), juce::StringArray({"a"}));
}

// A save at the end that fails is reported once; one that works says
// nothing.
TEST_F(Repository, AFailedSaveAtTheEndIsReported)
{
    struct Case
    {
        const char* label;
        bool publishFails;
        int reports;
    } cases[] = {
        {"saved", false, 0},
        {"not put in place", true, 1},
    };
    // The hook fails only the publish step, and only while the bool its context points to is true.
    const auto failPublishing = [](vyr::FileOp op, const char*, void* context) {
        return op == vyr::FileOp::publish && *static_cast<const bool*>(context);
    };
    write("a.xml", mapText("a", 0, 7, 10));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        bool publishFails = c.publishFails;
        CountingLogger logger;
        juce::Logger::setCurrentLogger(&logger);
        // The hook is set before the repository is built and cleared after its destructor, because
        // the save at the end happens in that destructor.
        vyr::SetFileFaultHook(failPublishing, &publishFails);
        {
            ControlMapRepository repository;
            repository.init(folder);
        }
        vyr::SetFileFaultHook(nullptr, nullptr);
        juce::Logger::setCurrentLogger(nullptr);
        EXPECT_EQ(logger.lines.size(), c.reports) << logger.lines.joinIntoString("\n");
    }
}

// A map file the reader refuses is not written over, even by a
// configuration of the same name made later.
TEST_F(Repository, ARefusedMapFileIsNeverWrittenOver)
{
    // The reader refuses this text, so b.xml stays an unreadable file in the folder.
    const std::string hostile = "<map>" + std::string(64, '\xff');
    ASSERT_TRUE(folder.getChildFile("b.xml").replaceWithData(hostile.data(), hostile.size()));
    {
        ControlMapRepository repository;
        repository.init(folder);
        repository.add("b", ControlMap(repository.takeAvailableId(), "b"));
        // Adding "b" later does not give it the right to replace the refused file: saveAll returns
        // false and the bytes stay as they were.
        EXPECT_FALSE(repository.saveAll());
    }
    juce::MemoryBlock onDisk;
    ASSERT_TRUE(folder.getChildFile("b.xml").loadFileAsData(onDisk));
    EXPECT_TRUE(onDisk.matches(hostile.data(), hostile.size()));
}

// The singleton counts references, and the instance lives while any remain. Once the count falls
// to 0 the instance is gone, and the next getInstance builds a fresh one without the "x" added
// earlier.
TEST(RepositorySingleton, TheLastReferenceSavesAndALaterOneStartsAfresh)
{
    using Singleton = RefCountedSingleton<ControlMapRepository>;
    EXPECT_EQ(Singleton::references(), 0);
    ControlMapRepository* first = nullptr;
    {
        auto a = Singleton::getInstance();
        auto b = a;
        first = a.get();
        EXPECT_EQ(Singleton::references(), 2);
        a->add("x", ControlMap(0, "x"));
        b.reset();
        // Releasing one of two references leaves the same instance alive.
        EXPECT_EQ(Singleton::getInstanceWithoutCreating(), first);
    }
    EXPECT_EQ(Singleton::references(), 0);
    EXPECT_EQ(Singleton::getInstanceWithoutCreating(), nullptr);
    auto c = Singleton::getInstance();
    EXPECT_FALSE(c->exists("x"));
}
}  // namespace
}  // namespace controltest
