// An edit the plug-in refuses because another program changed the presets
// first: the toolbar over the real plug-in (the editor's interfaces, the
// preset fixture in the test root) shows the reason in its error box, and
// its names and menus follow the tree as the plug-in read it again. The
// other program is a second preset tree of this process, which holds the
// data folder's lock through a descriptor of its own exactly as another
// process does. A refused edit changes nothing, so the preset's modified
// mark stays as it was.
#include "../navigation/NavFixture.h"
#include "APopups.h"
#include "ScriptedDialogs.h"
#include "Vyr7391GuiInterface.h"
#include "Vyr7391Interface.h"
#include "Vyr7391Toolbar.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {
using namespace navtest;

void renameKeys(PresetTree& t)
{
    char name[1024] = "Pianos";
    t.EcritureNomBanque(name, 0, 0);
}

struct RefusalCase
{
    const char* name;
    /// The other program's change (its tree read the folders as they are).
    std::function<void(PresetTree&)> other;
    /// The toolbar's menu (0 bank, 1 sub-bank, 2 preset, 3 Save As), the
    /// submenus opened in it and the entry the user chooses.
    int menu;
    std::vector<std::string> submenus;
    const char* entry;
    const char* reason;
    /// The menu whose current element the other program took away.
    int gone;
};

const RefusalCase kCases[] = {
    {"DeletePresetDeletedElsewhere",
     [](PresetTree& t) { t.SuprimeRepertoireInstrument(0, 0, 1); },
     2,
     {},
     "Delete preset \"P1\"",
     "The preset \"Alpha/Keys/P1\" was changed in another program; nothing was changed.",
     2},
    {"DeletePresetRenamedElsewhere",
     [](PresetTree& t) {
         char name[1024] = "P1b";
         t.EcritureNomInstrument(name, 0, 0, 1);
     },
     2,
     {},
     "Delete preset \"P1\"",
     "The preset \"Alpha/Keys/P1\" was changed in another program; nothing was changed.",
     2},
    {"DeleteSubBankDeletedElsewhere",
     [](PresetTree& t) { t.SuprimeRepertoireBanque(0, 0); },
     1,
     {},
     "Delete sub bank \"Keys\"",
     "The sub-bank \"Alpha/Keys\" was changed in another program; nothing was changed.",
     1},
    {"NewPresetInASubBankRenamedElsewhere",
     renameKeys,
     2,
     {},
     "New preset ...",
     "The sub-bank \"Alpha/Keys\" was changed in another program; nothing was changed.",
     1},
    {"SaveAsNewPresetInASubBankRenamedElsewhere",
     renameKeys,
     3,
     {"Alpha", "Keys"},
     "New preset ...",
     "The sub-bank \"Alpha/Keys\" was changed in another program; nothing was changed.",
     1},
    {"SaveIntoAPresetDeletedElsewhere",
     [](PresetTree& t) { t.SuprimeRepertoireInstrument(0, 0, 1); },
     3,
     {"Alpha", "Keys"},
     "P1",
     "The preset \"Alpha/Keys/P1\" was changed in another program; nothing was changed.",
     2},
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

/// A case, and whether the preset shows the modified mark before the edit.
using RefusalParam = std::tuple<RefusalCase, bool>;

class ToolbarRefusals : public NavFixture, public ::testing::WithParamInterface<RefusalParam>
{
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        makeStandardTree();
    }
    void TearDown() override
    {
        if (toolbar != nullptr)
            toolbar->forget();
        toolbar = nullptr;
        interfaces.reset();
        NavFixture::TearDown();
    }

    /// The toolbar of an editor on plugin, with scripted dialogs.
    void makeToolbar(NavPlugin& plugin)
    {
        interfaces = std::make_unique<Interfaces>(plugin);
        toolbar = new Vyr7391Toolbar(CRect(0, 0, Vyr7391Toolbar::kWidth, Vyr7391Toolbar::kHeight), nullptr, nullptr,
                                     &interfaces->ii, &interfaces->gui, &dialogs);
    }

    COptionMenu* menu(int level) const
    {
        return level == 0 ? toolbar->bankMenu()
            : level == 1  ? toolbar->subBankMenu()
            : level == 2  ? toolbar->presetMenu()
                          : toolbar->saveAsMenu();
    }

    static long find(COptionMenu* m, const std::string& title)
    {
        for (long i = 0; m != nullptr && i < m->getNbEntries(); ++i)
            if (m->getEntry(i)->getTitle() == title)
                return i;
        return -1;
    }

    /// The title of the entry menu ticks, or "" when none.
    static std::string ticked(COptionMenu* m)
    {
        for (long i = 0; m != nullptr && i < m->getNbEntries(); ++i)
            if (m->getEntry(i)->isChecked())
                return m->getEntry(i)->getTitle();
        return "";
    }

    std::string field(long tag) const { return toolbar->nameField(tag)->getText(); }

    struct Interfaces
    {
        explicit Interfaces(NavPlugin& plugin)
            : ii(&plugin)
        {
            ii.setGuiInterface(&gui);
            gui.setInstrumentInterface(&ii);
        }
        Vyr7391Interface ii;
        Vyr7391GuiInterface gui;
    };
    std::unique_ptr<Interfaces> interfaces;
    ScriptedDialogs dialogs;
    Vyr7391Toolbar* toolbar = nullptr;
};

TEST_P(ToolbarRefusals, ShowTheReasonInTheErrorBoxAndTheNamesAsTheTreeIsNow)
{
    const RefusalCase& c = std::get<0>(GetParam());
    const bool modified = std::get<1>(GetParam());
    const std::string mark = modified ? Vyr7391Toolbar::kModifiedPrefix : "";
    NavPlugin& plugin = newPlugin();
    plugin.SetIndicePreset(0, 0, 1);  // Alpha/Keys/P1
    makeToolbar(plugin);
    if (modified)
        interfaces->gui.setParameter(0, 0.25f);  // the user turned a knob
    toolbar->idle();
    ASSERT_EQ(field(Vyr7391Toolbar::kTagPresetName), mark + "P1");

    PresetTree other(specific.get());
    c.other(other);
    COptionMenu* m = menu(c.menu);
    for (const std::string& title : c.submenus)
    {
        const long i = find(m, title);
        ASSERT_GE(i, 0) << title;
        m = m->getEntry(i)->getSubmenu();
        ASSERT_NE(m, nullptr) << title;
    }
    const long entry = find(m, c.entry);
    ASSERT_GE(entry, 0) << c.entry;
    m->entryChosen(m, entry);

    ASSERT_EQ(dialogs.boxes(), std::vector<std::string>{std::string(Vyr7391Toolbar::kRefusedTitle) + "|" + c.reason});
    EXPECT_EQ(dialogs.shown[0].icon, ADialogs::Icon::Warning);

    // The fields show the plug-in's names, which a save writes, and the
    // modified mark as it was; a menu ticks and offers for deletion only an
    // element that still bears them.
    toolbar->idle();
    const long tags[3] = {Vyr7391Toolbar::kTagBankName, Vyr7391Toolbar::kTagSubBankName,
                          Vyr7391Toolbar::kTagPresetName};
    for (int level = 0; level < 3; ++level)
    {
        SCOPED_TRACE(level);
        const std::string name = plugin.currentName(level);
        const std::string shown = field(tags[level]);
        EXPECT_EQ(shown, (level == 2 ? mark : "") + name);
        COptionMenu* shownMenu = menu(level);
        const std::string tick = ticked(shownMenu);
        EXPECT_TRUE(tick.empty() || tick == name) << "ticks " << tick << ", shows " << name;
        for (long i = 0; i < shownMenu->getNbEntries(); ++i)
        {
            const std::string title = shownMenu->getEntry(i)->getTitle();
            if (title.compare(0, 7, "Delete ") == 0)
            {
                EXPECT_EQ(title.substr(title.find('"')), "\"" + name + "\"") << title;
            }
        }
    }
    EXPECT_EQ(ticked(menu(c.gone)), "") << "the element another program changed is ticked";

    // Shown once: a later choice that edits nothing shows no box.
    toolbar->valueChanged(toolbar->control(Vyr7391Toolbar::kTagPolyphony));
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

std::string caseName(const ::testing::TestParamInfo<RefusalParam>& param)
{
    return std::string(std::get<0>(param.param).name) + (std::get<1>(param.param) ? "Modified" : "Clean");
}
INSTANTIATE_TEST_SUITE_P(Cases, ToolbarRefusals, ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         caseName);
}  // namespace
