// A second program on the same data folder: one plug-in instance, started
// as a host starts it, that edits the shared presets on command. The tests
// run two or more of these at once to play two hosts open side by side.
//
// Commands, one per line on standard input; every command answers one line
// on standard output. Names are single words; a preset is named by its
// bank, sub-bank and preset names and found in this process's own view of
// the tree, which may be out of date, as a user's click in an open editor
// would be. The peer's editor is closed: its clock reads the tree again
// about a second after another process changed the folders, never between
// a command's finding of a preset and its use of the indices found (each
// command holds the tree lock for that time).
//   select BANK SUB PRESET     select and load          -> "ok B S P" | "fail missing"
//   set INDEX VALUE            a parameter of the programme        -> "ok"
//   save                       WriteModularParameter             -> "ok RC"
//   rename NAME                the current preset renamed        -> "ok RC"
//   delete                     the current preset deleted        -> "ok"
//   delete-preset BANK SUB PRESET                                 -> "ok" | "fail missing"
//   delete-bank BANK                                              -> "ok" | "fail missing"
//   create-preset BANK SUB NAME   a tree edit                      -> "ok RC" | "fail missing"
//   create-bank NAME SUB PRESET   a tree edit                      -> "ok RC"
//   rename-bank BANK NAME      a tree edit                         -> "ok RC" | "fail missing"
//   rename-sub-bank BANK SUB NAME  a tree edit                     -> "ok RC" | "fail missing"
//   refresh                    the editor idle's re-read           -> "ok"
//   restore FILE               the plug-in switched on as a host does (its setup
//                              waits for the presets), then the chunk in FILE
//                              restored as a host restores a session -> "ok RC"
//   midi STATUS D1 D2          one message, then 256-frame calls until nothing
//                              waits                                -> "ok MARKER"
//                              (MARKER: the mark parameter, PeerMarker.h)
//   start                      a further plug-in instance constructed, as a host
//                              starts one (its autoload pass)       -> "ok"
//   view                       the tree as this process sees it   -> "view TEXT"
//   hold N                     the N-th change of the preset folders (counted from 0,
//                              a file's writes not counted) of the next command
//                              waits: "held N OP PATH" is
//                              written, then the line "go" is read -> "ok"
//   soak SECONDS SEED PREFIX BANK SUB
//                              random saves, renames, creations and deletions of
//                              this process's own presets (names PREFIX...) of one
//                              sub-bank; a creation and a rename first give the
//                              programme the mark of the new name (PeerMarker.h),
//                              a save writes it as loaded
//                              -> "soak EDITS REFUSED UNSEEN NAME,NAME,..." (UNSEEN:
//                              own presets not in this process's view, or not
//                              loaded, when picked)
//   quit                                                          -> "bye"
#include "FileFaults.h"
#include "PeerMarker.h"
#include "ParameterTable.h"
#include "PluginEntry.h"
#include "PresetTree.h"
#include "Vyr7391v.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {
using navtest::kPeerMarkerIndex;
/// The host the "restore" and "midi" commands play.
constexpr float kRate = 44100.0f;
constexpr int kCallFrames = 256;
/// The longest "midi" plays for what waits after its message.
constexpr auto kPlayFor = std::chrono::seconds(30);
using navtest::peerMarkerFor;

VstIntPtr hostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

using TreeLock = std::lock_guard<std::recursive_mutex>;

/// Writes one answer line; true, so that a command may end with it.
bool reply(const std::string& line)
{
    std::cout << line << std::endl;
    return true;
}

class Peer
{
public:
    Peer()
        : plugin(std::make_unique<CVyr7391v>(hostCallback, &vyr7391vGui()))
    {
        plugin->dispatcher(effOpen, 0, 0, nullptr, 0.0f);  // as a host opens it
    }

    bool find(const std::string& bank, const std::string& sub, const std::string& preset, int& b, int& s, int& p)
    {
        const TreeLock tree(CVyr7391v::treeLock());
        PresetTree* t = CVyr7391v::ptree;
        b = s = p = -1;
        for (int i = 0; i < t->GetNbBank() && b < 0; ++i)
            if (bank == t->lectureNomFichier(i))
                b = i;
        for (int j = 0; b >= 0 && j < t->GetNbrBanque(b) && s < 0; ++j)
            if (sub == t->lectureNomBanque(b, j))
                s = j;
        for (int k = 0; s >= 0 && !preset.empty() && k < t->GetNbrInstrument(b, s) && p < 0; ++k)
            if (preset == t->lectureNomInstrument(b, s, k))
                p = k;
        return b >= 0 && (sub.empty() || s >= 0) && (preset.empty() || p >= 0);
    }

    std::string view()
    {
        const TreeLock tree(CVyr7391v::treeLock());
        PresetTree* t = CVyr7391v::ptree;
        std::string text;
        for (int i = 0; i < t->GetNbBank(); ++i)
        {
            text += std::string(t->lectureNomFichier(i)) + "{";
            for (int j = 0; j < t->GetNbrBanque(i); ++j)
            {
                text += std::string(t->lectureNomBanque(i, j)) + "(";
                for (int k = 0; k < t->GetNbrInstrument(i, j); ++k)
                    text += (k > 0 ? "," : "") + std::string(t->lectureNomInstrument(i, j, k));
                text += ")";
            }
            text += "}";
        }
        return text;
    }

    bool run(const std::string& line)
    {
        std::istringstream in(line);
        std::string command;
        in >> command;
        // The indices a command finds are those it acts on.
        std::unique_lock<std::recursive_mutex> found(CVyr7391v::treeLock(), std::defer_lock);
        if (command == "select" || command.rfind("rename", 0) == 0 || command.rfind("delete", 0) == 0)
            found.lock();
        int b = -1, s = -1, p = -1;
        if (command == "select")
        {
            std::string bank, sub, preset;
            in >> bank >> sub >> preset;
            if (!find(bank, sub, preset, b, s, p))
                return reply("fail missing");
            plugin->SetIndicePreset(b, s, p);
            reply("ok " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(p));
        }
        else if (command == "set")
        {
            int index = 0;
            float value = 0.0f;
            in >> index >> value;
            plugin->setParameter(index, value);
            reply("ok");
        }
        else if (command == "save")
            reply("ok " + std::to_string(plugin->WriteModularParameter()));
        else if (command == "rename")
        {
            std::string name;
            in >> name;
            reply("ok " + std::to_string(renameCurrent(name)));
        }
        else if (command == "delete")
        {
            plugin->SupprimeRepertoireInstrument(plugin->GetIndiceFichier(), plugin->GetIndiceBanque(),
                                                 plugin->GetIndiceInstrument());
            reply("ok");
        }
        else if (command == "delete-preset")
        {
            std::string bank, sub, preset;
            in >> bank >> sub >> preset;
            if (!find(bank, sub, preset, b, s, p))
                return reply("fail missing");
            plugin->SupprimeRepertoireInstrument(b, s, p);
            reply("ok");
        }
        else if (command == "delete-bank")
        {
            std::string bank;
            in >> bank;
            if (!find(bank, "", "", b, s, p))
                return reply("fail missing");
            plugin->SupprimeRepertoireFichier(b);
            reply("ok");
        }
        else if (command == "create-preset")
        {
            std::string bank, sub, name;
            in >> bank >> sub >> name;
            if (!find(bank, sub, "", b, s, p))
                return reply("fail missing");
            reply("ok " + std::to_string(createPreset(name, b, s)));
        }
        else if (command == "create-bank")
        {
            std::string bank, sub, preset;
            in >> bank >> sub >> preset;
            char names[3][1024] = {};
            std::snprintf(names[0], sizeof names[0], "%s", bank.c_str());
            std::snprintf(names[1], sizeof names[1], "%s", sub.c_str());
            std::snprintf(names[2], sizeof names[2], "%s", preset.c_str());
            const TreeLock tree(CVyr7391v::treeLock());
            reply("ok " + std::to_string(CVyr7391v::ptree->CreerRepertoireFichier(names[0], names[1], names[2])));
        }
        else if (command == "rename-bank")
        {
            std::string bank, name;
            in >> bank >> name;
            if (!find(bank, "", "", b, s, p))
                return reply("fail missing");
            char text[1024] = {};
            std::snprintf(text, sizeof text, "%s", name.c_str());
            reply("ok " + std::to_string(CVyr7391v::ptree->EcritureNomFichier(text, b)));
        }
        else if (command == "rename-sub-bank")
        {
            std::string bank, sub, name;
            in >> bank >> sub >> name;
            if (!find(bank, sub, "", b, s, p))
                return reply("fail missing");
            char text[1024] = {};
            std::snprintf(text, sizeof text, "%s", name.c_str());
            reply("ok " + std::to_string(CVyr7391v::ptree->EcritureNomBanque(text, b, s)));
        }
        else if (command == "restore")
        {
            std::string path;
            in >> path;
            reply("ok " + std::to_string(restore(path)));
        }
        else if (command == "midi")
        {
            int status = 0, d1 = 0, d2 = 0;
            in >> status >> d1 >> d2;
            reply("ok " + std::to_string(playMessage(status, d1, d2)));
        }
        else if (command == "refresh")
        {
            plugin->UpdateSessionTree();
            reply("ok");
        }
        else if (command == "view")
            reply("view " + view());
        else if (command == "start")
        {
            others.push_back(std::make_unique<CVyr7391v>(hostCallback, &vyr7391vGui()));
            others.back()->dispatcher(effOpen, 0, 0, nullptr, 0.0f);
            reply("ok");
        }
        else if (command == "hold")
        {
            in >> holdAt;
            changes = 0;
            reply("ok");
        }
        else if (command == "soak")
        {
            double seconds = 0;
            unsigned seed = 0;
            std::string prefix, bank, sub;
            in >> seconds >> seed >> prefix >> bank >> sub;
            soak(seconds, seed, prefix, bank, sub);
        }
        else if (command == "quit")
        {
            others.clear();
            plugin.reset();
            reply("bye");
            return false;
        }
        else
            reply("fail unknown");
        return true;
    }

    /// Before every change of the disk: the held one waits for "go".
    static bool atChange(vyr::FileOp op, const char* path, void* context)
    {
        auto* peer = static_cast<Peer*>(context);
        // The bytes of one file count once, with its opening.
        if (op == vyr::FileOp::write || std::strstr(path, "/save/") == nullptr || peer->holdAt < 0)
            return false;
        if (peer->changes++ == peer->holdAt)
        {
            peer->holdAt = -1;
            reply("held " + std::to_string(peer->changes - 1) + " " + vyr::FileOpName(op) + " " + path);
            std::string line;
            std::getline(std::cin, line);
        }
        return false;
    }

    int holdAt = -1;
    int changes = 0;

private:
    /// Switched on, then the chunk of `path` restored; its answer.
    int restore(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::vector<char> chunk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file || chunk.empty())
            return -1;
        plugin->dispatcher(effSetSampleRate, 0, 0, nullptr, kRate);
        plugin->dispatcher(effSetBlockSize, 0, kCallFrames, nullptr, 0.0f);
        plugin->dispatcher(effMainsChanged, 0, 1, nullptr, 0.0f);
        return static_cast<int>(
            plugin->dispatcher(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data(), 0.0f));
    }

    /// One message through processEvents, then calls until nothing waits
    /// (for kPlayFor at most); the mark parameter then.
    float playMessage(int status, int d1, int d2)
    {
        VstMidiEvent event{};
        event.type = kVstMidiType;
        event.byteSize = sizeof event;
        event.midiData[0] = static_cast<char>(status);
        event.midiData[1] = static_cast<char>(d1);
        event.midiData[2] = static_cast<char>(d2);
        VstEvents events{};
        events.numEvents = 1;
        events.events[0] = reinterpret_cast<VstEvent*>(&event);
        plugin->dispatcher(effProcessEvents, 0, 0, &events, 0.0f);
        std::vector<float> left(kCallFrames), right(kCallFrames);
        float* outputs[] = {left.data(), right.data()};
        const auto until = std::chrono::steady_clock::now() + kPlayFor;
        do
        {
            plugin->processReplacing(nullptr, outputs, kCallFrames);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (plugin->getTestParameter("heldEvents") != 0.0f && std::chrono::steady_clock::now() < until);
        return plugin->getParameter(kPeerMarkerIndex);
    }

    int renameCurrent(const std::string& name)
    {
        return plugin->EcritureNomInstrument(name.c_str(), plugin->GetIndiceFichier(), plugin->GetIndiceBanque(),
                                             plugin->GetIndiceInstrument());
    }

    int createPreset(const std::string& name, int bank, int subBank)
    {
        char text[1024] = {};
        std::snprintf(text, sizeof text, "%s", name.c_str());
        const TreeLock tree(CVyr7391v::treeLock());
        return CVyr7391v::ptree->CreerRepertoireInstrument(text, bank, subBank);
    }

    /// Selects and loads a preset; whether it is loaded under that name.
    bool load(int bank, int subBank, int preset, const std::string& name)
    {
        plugin->SetIndicePreset(bank, subBank, preset);
        char names[3][1024] = {};
        plugin->GetNouveauxNoms(names[0], names[1], names[2]);
        return name == names[2];
    }

    /// Random edits of this process's own presets for `seconds`; each
    /// reported success counts as done, each failure as nothing changed.
    void soak(double seconds, unsigned seed, const std::string& prefix, const std::string& bank, const std::string& sub)
    {
        std::mt19937 random(seed);
        std::set<std::string> own;
        std::set<std::string> unwritten;  // created, no patch written yet
        {
            const TreeLock tree(CVyr7391v::treeLock());
            int b = -1, s = -1, p = -1;
            if (find(bank, sub, "", b, s, p))
                for (int k = 0; k < CVyr7391v::ptree->GetNbrInstrument(b, s); ++k)
                {
                    const std::string name = CVyr7391v::ptree->lectureNomInstrument(b, s, k);
                    if (name.compare(0, prefix.size(), prefix) == 0)
                        own.insert(name);
                }
        }
        int next = 0;
        auto freshName = [&] { return prefix + std::to_string(seed % 1000) + "n" + std::to_string(next++); };
        int ops = 0;
        int refused = 0;
        int unseen = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until)
        {
            if ((ops + unseen) % 8 == 7)
                plugin->UpdateSessionTree();  // as an open editor does now and then
            // The indices found are those the edit acts on.
            const TreeLock edit(CVyr7391v::treeLock());
            ++ops;
            const unsigned kind = own.empty() ? 0 : random() % 4;
            int b = -1, s = -1, p = -1;
            if (kind == 0)
            {
                // A new preset gets its first patch, with its mark, at once.
                const std::string name = freshName();
                if (!find(bank, sub, "", b, s, p) || createPreset(name, b, s) != 0)
                {
                    ++refused;
                    continue;
                }
                own.insert(name);
                unwritten.insert(name);
                if (find(bank, sub, name, b, s, p) && load(b, s, p, name))
                {
                    plugin->setParameter(kPeerMarkerIndex, peerMarkerFor(name));
                    if (plugin->WriteModularParameter() == 0)
                        unwritten.erase(name);
                }
                continue;
            }
            auto pick = own.begin();
            std::advance(pick, static_cast<long>(random() % own.size()));
            const std::string name = *pick;
            if (!find(bank, sub, name, b, s, p))
            {
                // Not in this process's view yet: no edit made.
                --ops;
                ++unseen;
                continue;
            }
            if (kind == 3)
            {
                plugin->SupprimeRepertoireInstrument(b, s, p);
                int gb = -1, gs = -1, gp = -1;
                if (find(bank, sub, name, gb, gs, gp))
                    ++refused;
                else
                    own.erase(name);
                continue;
            }
            if (!load(b, s, p, name))
            {
                // Not loaded (its folder moved since this view was read):
                // the programme is still the one before, not this preset's.
                --ops;
                ++unseen;
                continue;
            }
            if (kind == 1)
            {
                // The programme as loaded: a load from another preset's
                // folder would show as a patch under the wrong name. A
                // preset whose first patch was not written yet gets it now.
                if (unwritten.count(name) != 0)
                    plugin->setParameter(kPeerMarkerIndex, peerMarkerFor(name));
                if (plugin->WriteModularParameter() != 0)
                    ++refused;
                else
                    unwritten.erase(name);
                continue;
            }
            const std::string renamed = freshName();
            plugin->setParameter(kPeerMarkerIndex, peerMarkerFor(renamed));
            if (renameCurrent(renamed) == 0)
            {
                own.erase(name);
                own.insert(renamed);
            }
            else
                ++refused;
        }
        std::string names;
        for (const std::string& name : own)
            names += (names.empty() ? "" : ",") + name;
        reply("soak " + std::to_string(ops) + " " + std::to_string(refused) + " " + std::to_string(unseen) + " "
              + names);
    }

    std::unique_ptr<CVyr7391v> plugin;
    std::vector<std::unique_ptr<CVyr7391v>> others;  ///< instances of "start"
};
}  // namespace

int main()
{
    Peer peer;
    vyr::SetFileFaultHook(&Peer::atChange, &peer);
    reply("ready");
    std::string line;
    while (std::getline(std::cin, line))
        if (!peer.run(line))
            break;
    vyr::SetFileFaultHook(nullptr, nullptr);
    return 0;
}
