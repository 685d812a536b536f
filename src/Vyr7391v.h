// The plug-in class: one object per plug-in instance the host creates.
//
// Threads and the engine gate. The host constructs and destroys instances on
// a thread of its choice; dispatcher operations come from the host's GUI or
// worker threads; processEvents, process and processReplacing from its
// audio thread. The engine, its mailbox and the connection state are touched
// only while the instance's engine gate (EngineGate) is held:
//  - the audio thread never waits for a lock: processReplacing/process try
//    the gate and, when another thread holds it, write silence (replacing
//    form) and keep the waiting notes for the next call (the engine is not
//    reset: it was kept waiting, not interrupted); MIDI of a processEvents
//    that cannot enter waits in the MIDI list (MidiHandOff) for the next
//    entry;
//  - while the host is processing, a parameter change or an on-screen key
//    from another thread does not take the gate: the setter writes the
//    record word (an atomic word, so getParameter and getChunk see it at
//    once) and marks the index pending, the key goes into a small queue; the
//    audio thread sends pending indices to the engine in order of arrival,
//    and plays the queued keys, at the start of its next call. A knob turn
//    therefore never costs the audio thread a buffer;
//  - when the host is not processing (switched off, or no audio call for a
//    while), those changes wait for the gate and apply at once;
//  - whole-programme operations (chunk restore, preset load, programme
//    selection and the preset selectors, programme rename, sample rate) wait
//    for the gate on any thread, the audio thread included, since a host
//    that makes every call on one thread is not rendering at that moment;
//    each may cost the audio thread one silent call, as may the sound map's
//    process lock;
//  - a MIDI program change (a bank or sub-bank select only chooses where the
//    next one loads from) applies its preset on the audio thread inside the
//    processEvents call that carries it, from the presets in memory
//    (PresetMemory): no file, lock or allocation and no silent call. While the preset is not in memory yet (at start-up,
//    after a change of the tree), the MIDI hand-off (MidiHandOff.h: its
//    rules and threads) leaves it to the instance's loader thread and holds
//    the MIDI that follows;
//  - a parameter change on the audio thread that cannot enter is stored and
//    marked pending like one from another thread.
// The programme record's parameter words are single atomic words; its other
// fields and whole-record copies are guarded by the record lock, which the
// audio thread never takes.
// The audio thread is the one that last called processEvents, process or
// processReplacing.
//
// Process-wide objects (the preset tree, the constants record, the GUI
// framework) are created by the first instance and removed by the last one
// under the start-up lock; a later instance in the same process starts afresh.
#pragma once

#include "AudioEffectX.h"
#include "IAutoloaderSupport.h"
#include "CVyr7391.h"
#include "ControlMapClient.h"
#include "EngineGate.h"
#include "FileIdentity.h"
#include "MidiHandOff.h"
#include "JackIds.h"
#include "MidiNRPNHandler.h"
#include "ParamProgramme.h"
#include "ParamVyr7391.h"
#include "ParameterTexts.h"
#include "PresetTreeListener.h"
#include "ProcessClock.h"
#include "ShownTree.h"
#include "SoundMapSupportImpl.h"
#include "TestAPIDispatcher.h"
#include "VstInstInterface.h"
#include "patterns/ModuleStatics.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

class CBank;
class CCPFileIO;
class CPreset;
class PresetSnapshot;
class PluginSpecific;
class PresetTree;
class EditorNotifications;
struct PluginGui;
namespace vyr {
struct SelectMark;
}

/// The instance's MIDI controller handling: the RPN/NRPN parser, then the
/// controller-map client.
struct ControlManager
{
    explicit ControlManager(MidiNRPNListener* listener)
        : nrpn(listener)
    {}
    MidiNRPNHandler nrpn;
    ControlMapClient client;
};

// The first base: what the module keeps until its end stays while an
// instance lives, its editor object (deleted by AudioEffect) included.
class CVyr7391v : private vyr::ModuleStatics::User,
                  public AudioEffectX,
                  public PresetTreeListener,
                  public VstInstInterface,
                  public IAutoloaderSupport,
                  public MidiNRPNListener,
                  public TestAPIDispatcher,
                  public SoundMapSupportImpl,
                  public ControlMapHandler
{
public:
    static constexpr VstInt32 kNumPrograms = 1;
    static constexpr VstInt32 kNumParams = 118;  // host-visible parameters
    static constexpr VstInt32 kNumOutputs = 2;
    static constexpr VstInt32 kVendorVersion = 7391;
    /// Answer to vendorSpecific 'TemX' with selector -1.
    static constexpr VstInt32 kTemXIdentification = 0x54654D58;  // "TeMX"
    static constexpr VstInt32 kTemXVersion = 12;
    /// Indices a parameter change may leave pending for the audio thread.
    static constexpr int kPendingIndices = 320;
    /// On-screen keys queued for the audio thread while it is processing.
    static constexpr int kKeySlots = 64;
    /// How long an edit on the host's GUI thread waits for another
    /// process's edit before it is refused (see editWait).
    static constexpr std::chrono::milliseconds kGuiEditWait{30};
    static constexpr int kEngineInputs = vyr::kJackInputCount;
    static constexpr int kEngineOutputs = 63;

    /// `gui` is the GUI side the plug-in module hands in (its editor and the
    /// default look-and-feel); without it the instance has no editor.
    explicit CVyr7391v(audioMasterCallback audioMaster, const PluginGui* gui = nullptr);
    ~CVyr7391v() override;
    /// Starts the instance's threads once the object is whole: its loader
    /// thread and the autoload retry a start left for later. The module
    /// entry calls it right after construction; for an object made
    /// otherwise the first dispatcher call that is not on the audio thread
    /// does, and an audio call has the process clock do it. Idempotent;
    /// nothing once the instance closed.
    void startWork();

    /// The data folder ("Tembrix/VYR 7391 V2" in the common application-data
    /// folder), created when missing; and the preferences file in it.
    static std::string getPluginDataDirectory();
    static std::string getFichierPreference();

    // ---- process-wide state (tests; the editor reaches the tree only through the plug-in)
    static PresetTree* ptree;
    /// Editors of the process open now (effEditOpen answered, not yet
    /// closed). While one is, the process clock's look still reads the tree
    /// again when another process changed the folders, but keeps the names
    /// of the tree the editors show (ShownTree) until one of them looks
    /// itself (its idle, between its user's clicks) or an edit of this
    /// process shows them the tree as it is: the indices an editor hands to
    /// a selection or an edit meanwhile name the elements it shows.
    static std::atomic<int> sOpenEditors;
    static PluginSpecific* sPluginSpecific;
    /// Living instances.
    static int instanceCount();
    /// Closes the editors the host left open (at the process's exit, before
    /// the GUI framework stops: what they show is deleted while it runs).
    static void closeOpenEditors();
    /// The fork handlers' child part: the one thread of a child just forked
    /// frees the locks the fork took and forgets the parent's shared work.
    static void afterForkInChild();

    // ---- host surface
    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    /// The dispatcher's work, once an editor call was let in.
    VstIntPtr hostCall(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    /// The host ends the instance (effClose, just before it deletes it).
    void close() override;
    bool getEffectName(char* name) override;
    bool getProductString(char* text) override;
    bool getVendorString(char* text) override;
    VstInt32 getVendorVersion() override;
    VstInt32 canDo(char* text) override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;
    bool copyProgram(VstInt32 destination) override;
    float getVu() override { return 0.5f; }
    /// Test parameters: "presetsInMemory" (1 while every preset is in
    /// memory; setting it to 0 holds them back for the process, 1 gives them
    /// back), "subBankInMemory" (1 while the presets a program change
    /// reaches from the current sub-bank are), "silentCalls"
    /// (silencedCalls()), "deferredLoads" (program-change loads left to the
    /// loader thread), "heldEvents" (MIDI events waiting for one),
    /// "audioWaits" (holds the audio thread waited for), "droppedNotes"
    /// (note-ons a full MIDI list dropped) and "treeChanges" (the tree's
    /// change count). Set only: "readsHeld" (1: the loader thread carries
    /// out no request until it is 0 again, as if its reads took that long).
    float getTestParameter(const char* name) override;
    bool setTestParameter(const char* name, float value) override;
    /// Test function "savePreset": saves the current programme as the
    /// current preset (WriteModularParameter, a tree edit); 1 when saved,
    /// else 0. Other names do nothing and answer 0.
    float invokeFunction(const char* name, float value) override;
    bool hasMidiProgramsChanged(VstInt32 channel) override { return false; }
    bool getMidiKeyName(VstInt32 channel, MidiKeyName* keyName) override { return false; }
    VstInt32 getCurrentMidiProgram(VstInt32 channel, MidiProgramName* current) override { return -1; }
    VstInt32 getMidiProgramName(VstInt32 channel, MidiProgramName* name) override { return -1; }
    VstInt32 getMidiProgramCategory(VstInt32 channel, MidiProgramCategory* category) override { return 0; }
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;
    /// Reach the host only for indices the sound-map sections mark automated
    /// (0..117); true without a host call otherwise.
    bool beginEdit(VstInt32 index) override;
    bool endEdit(VstInt32 index) override;
    /// The host's answers to the editor (SDK host queries).
    bool sizeWindow(VstInt32 width, VstInt32 height) override;
    bool getHostVendorString(char* text) override;
    /// Held until the host holds the plug-in (see hostHoldsPlugin).
    bool updateDisplay() override;

    // ---- host detection (exact comparison of the host's strings)
    bool isRunningDXI() override;
    bool isRunningRTAS() override;
    bool isRunningMAS() override;
    bool isRunningAudioUnit() override;
    bool isRunningLogic() override;
    bool isRunningFL4() override { return false; }

    // ---- editor side (GUI thread)
    /// Lamp states: 0 external input, 1..3 switches 129..131, 4..19
    /// sequencer steps, 20 sequencer clock; 0 otherwise.
    int GetEtatLed(int led) override;
    /// Reads and clears the MIDI activity flag.
    bool GetEtatMidi() override;
    long GetEtatEntree(long input) { return fEngine.RetourneConnectionEntree(input); }
    int GetNbrEntrees() const { return kEngineInputs; }
    int GetNbrSorties() const { return kEngineOutputs; }
    bool setViewPosition(int64_t x, int64_t y);
    void getViewPosition(int64_t& x, int64_t& y) const override;
    void IdleFunction() override;
    /// The parameter the controller-map client learns next.
    void WaitControlMidi(int index) override;

    // ---- tracking curves of the current programme (GUI thread)
    int GetNbPointPerCurve() const override { return kTrackingCurvePoints; }
    /// The 255 floats of curve n (0..2; any other n gives curve 3), valid
    /// while the programme lives.
    float* GetCurve(int n) override;
    /// Copies 255 floats into curve n (same choice) and sets parameter
    /// 259 + that curve's number to 1, which reloads it in the engine and
    /// tells the editor. Never makes the audio thread wait: the points are
    /// written under the curve's own flag, which the engine's reload only
    /// tries (a reload that finds it taken stays pending).
    void SetCurve(long n, const float* values) override;
    /// Display position of curve module n in -1..1, shifted by +100 or -100
    /// while it moves up or down; 0 for n above 3. `direction` is not written.
    float GetTrackingPos(int n, long& direction) override { return fEngine.GetPositionTracking(n, direction); }
    /// Whether curve module n runs.
    bool GetTrackingActif(int n) override { return fEngine.GetActifTracking(n) != 0; }
    /// The controller-map client (MIDI learn of the editor, GUI thread).
    ControlMapClient* getControlMapClient() override { return &fControlManager.client; }
    /// The sound-map window works on this instance.
    ISoundMapSupport* getSoundMapSupport() override { return this; }

    // ---- audio and MIDI
    /// Host thread, with the engine stopped by the host; waits for the gate.
    void setSampleRate(float rate) override;
    /// Asks the host for MIDI events.
    void resume() override;
    /// The host switched the plug-in off: changes apply at once again.
    void suspend() override;
    /// Audio thread: MIDI events of the coming audio call.
    VstInt32 processEvents(VstEvents* events) override;
    /// Audio thread: adds the rendered audio to outputs.
    void process(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    /// Audio thread: writes the rendered audio (or silence) to outputs.
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    /// The note entry: velocity 0 is a note off, note -1 all notes off; the
    /// channel is not used. Audio thread (from the event queue) or GUI thread
    /// (on-screen keyboard, waits for the gate).
    void TraitEvenement(int note, int velocity, int channel) override;
    /// One controller after RPN/NRPN parsing; 128 and above are NRPNs.
    /// Audio thread.
    void ProgrammationControler(long number, long value);
    void receivedNRPN(int number, int value) override;
    void receivedPitchBendRange(int semitones) override;
    void handleControl(int index, float value) override;

    // ---- programme, chunk, parameters and their texts (Vyr7391vProgramme.cpp)
    /// Only programme 0 exists: re-applies parameters 0..264; any other
    /// number is ignored.
    void setProgram(VstInt32 program) override;
    /// Copies at most 47 characters into the current programme's name.
    void setProgramName(char* name) override;
    /// Copies the name into the host's 24-byte buffer (23 characters at most).
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    /// Hands out a copy of the current record taken under the engine gate
    /// (5276 bytes), valid until the next call; isPreset is ignored.
    VstInt32 getChunk(void** data, bool isPreset) override;
    /// 0 when the chunk was applied, 1 when rejected (the current programme
    /// is then untouched); isPreset is ignored.
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

    /// The parameter setter on the current programme (any thread).
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    /// Indices 0..117 are also reported to the host as automation.
    void setParameterAutomated(VstInt32 index, float value) override;
    /// Host texts, at most 8 characters each.
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterLabel(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;

    /// The one parameter setter: stores into `programme` (null: the current
    /// one) and, for the current programme, sends the module group on to the
    /// engine and echoes the change to the editor. Any thread (see the gate).
    void setParameterEx(int index, float value, ParamProgramme* programme);
    /// Stored value of an index in `programme` (null: the current one).
    float getParameterEx(int index, ParamProgramme* programme);

    /// Editor texts in the plug-in's text buffer, valid until the next call
    /// (GUI thread). ParamToValue answers null for indices without a text.
    const char* ParamName(int index) override;
    const char* ParamToValue(int index) override;
    int TestParametreMidi(int index) override;

    /// Rebuilds the programme path from the current names, and the reverse.
    void ChangementNomProgramme();
    void LectureNomProgramme();
    /// Channel 0 = all, 1..16; stored into the record and the channel filter.
    void ChangeMidiChannel(long channel);
    long GetMidiChannel() const { return static_cast<long>(fChannelFilter.load(std::memory_order_relaxed)); }

    /// Byte-order helpers of the chunk restore.
    bool shouldSwapChunk(float word);
    void swapFloat(float* word);
    void swapChunk();

    ParamProgramme* getCurrentProgramme() { return fProgrammes.get(); }
    AEffEditor* getAudioGuiEditor() { return getEditor(); }

    // ---- patch connections (Vyr7391vConnections.cpp); engine gate held
    /// Applies one jack value to one engine input with its amount.
    void GestionConnection(float jackValue, float amount, long input);
    /// Resets the current programme to its defaults and the normalled table.
    void SynthetiseurDefaut();
    /// Whether a jack of the current programme takes an LFO output (39..41, 43).
    bool isLfoUsed();

    // ---- sound-map support (Vyr7391vSoundMap.cpp); GUI thread or the sound
    // map's rebuild worker
    /// The weight table: jack parameters weigh a base weight times 1/63.
    float getParameterWeight(int id) const override;
    /// 1 for the oscillators' fine tunings and 178..252, else 0.
    int getMorphingMethod(int id) const override;
    /// The defaults with controller map 0.
    ParamProgramme getDefaultChunk() const override;
    ParamProgramme getCurrentChunk() const override;
    /// The record replaces the current programme, which is re-applied
    /// (waits for the engine gate; the caller holds the process lock).
    void setChunk(const ParamProgramme* record) override;
    void normalizeChunk(ParamProgramme* record) override {}
    void getMatrixCellVector(std::vector<float>& out, const ParamProgramme* record) const override {}
    void programChanged() override;
    void closeSoundMap() override;
    float getParameterValue(int id, const ParamProgramme* record) const override;
    void setParameterValue(int id, ParamProgramme* record, float value) override;
    /// The preset walk over the real banks (tree lock taken).
    int getNextPresetID(int id) const override;
    /// Selects and loads the preset at once (selectPreset).
    void loadPreset(int id) override;
    std::string getPresetName(int id) override;
    /// The bank's name.
    std::string getPresetAuthor(int id) override;
    int16_t getPresetInstrument(int id) override;
    /// "save/presetCache.dat"
    std::string getDefPresetCacheFName() const override;
    /// "save/mapBackground.png", or that file under the data folder.
    std::string getDefMapImageFName(bool absolute) const override;

    // ---- preset navigation (Vyr7391vNavigation.cpp)
    // GUI, constructing or loader thread, never the audio thread. Every
    // operation that reads or changes the shared preset tree holds the
    // process-wide tree lock (treeLock), taken before the engine gate.
    /// The lock that keeps reads and edits of the shared preset tree, and
    /// every instance's position and names, from overlapping.
    static std::recursive_mutex& treeLock();

    // While the process's open editors show the tree as it was before the
    // process clock's look read it again (ShownTree), the current indices,
    // counts, names and writability below answer as that tree did, and
    // the indices handed to SetIndiceInstrument, SetIndicePreset and the
    // edits name its elements; an element that is gone selects or changes
    // nothing (logged; an edit's refusal as below). The editors take the
    // tree as it is at their idle's look (UpdateSessionTree) and at any
    // edit of this process.
    long GetIndiceFichier() const override { return shownIndex(0); }
    long GetIndiceBanque() const override { return shownIndex(1); }
    long GetIndiceInstrument() const override { return shownIndex(2); }
    /// Real banks + the All bank; sub-banks of a bank; presets of a
    /// sub-bank (-1 for a missing real bank or sub-bank).
    long GetNbrFichiers() override;
    long GetNbrBanque(long bank) override;
    long GetNbrInstrument(long bank, long subBank) override;
    long GetNbrFichierCourant() const { return fBankCount; }
    long GetNbrBanqueCourante() const { return fSubBankCount; }
    long GetNbrInstrumentCourant() const { return fPresetCount; }

    /// Names copied whole into `out`; a negative bank (and sub-bank) means
    /// the current one.
    void GetNomFichier(char* out, long bank) override;
    void GetNomBanque(char* out, long subBank, long bank) override;
    void GetNomInstrument(char* out, long preset, long bank, long subBank) override;
    /// The tree's texts themselves, valid until the next tree edit.
    const char* LectureNomFichier(long bank);
    const char* LectureNomBanque(long bank, long subBank);
    const char* LectureNomInstrument(long bank, long subBank, long preset);
    /// The names the next save gives the preset (at most 1023 bytes each).
    void SetNouveauxNoms(const char* bank, const char* subBank, const char* preset) override;
    void GetNouveauxNoms(char* bank, char* subBank, char* preset) override;
    bool IsBankWritable(long bank) override;

    /// Select and load; 0, or 1 when the preset file could not be opened.
    long SetIndiceFichier(long bank);
    long SetIndiceBanque(long subBank);
    /// Select, load and adapt; the result of adaptCurrentProgram.
    int SetIndiceInstrument(long preset) override;
    /// The same for all three levels, under the sound map's process lock.
    int SetIndicePreset(long bank, long subBank, long preset) override;
    /// SetIndicePreset by indices of the tree as it is (the sound map's).
    int selectPreset(long bank, long subBank, long preset);
    /// Loads the preset at the current indices (wrapped). A preset whose
    /// file cannot be opened changes nothing and gives 1.
    int ReadModularParameter();
    /// Refresh one level's count and move to the first entry of that name.
    void MajIndiceFichier(const char* name);
    void MajIndiceBanque(const char* name);
    void MajIndiceInstrument(const char* name);
    /// Reads the shared tree again when another session left this session's
    /// change marker or another process changed the preset folders (the
    /// editor's idle; the process clock looks too, followOtherProcesses):
    /// the folders are read without the tree lock, which is held to look
    /// and to take what was read; never waits for another process. The
    /// open editors then show the tree as it is.
    void UpdateSessionTree() override;

    /// Tree notifications: the position is found again by the saved names.
    void BankListChanged() override;
    void SubBankListChanged() override;
    void PresetListChanged() override;
    void AddPresetTreeListener(PresetTreeListener* listener) override;
    void RemovePresetTreeListener(PresetTreeListener* listener) override;

    /// Gives a programme without a vibrato route the standard one: 3 when a
    /// jack takes the vibrato output, 2 when the LFO jack is cabled or an LFO
    /// output is used, else sets the route and answers 1.
    int adaptCurrentProgram() override;

    // ---- preset editing and bank transfer (Vyr7391vEditing.cpp); GUI or
    // constructing thread, tree lock taken, and the data folder held against
    // other processes (PresetTree::FolderEdit): an element named by indices
    // is the one this instance showed under them, found again by its names
    // when another process changed the tree; one that is gone refuses the
    // operation (1, or nothing for the deletions), which changes nothing.
    /// Saves the current programme as the current preset, renaming the
    /// bank, sub-bank and preset to the current names; 0, or 1 when the
    /// patch file could not be written.
    int WriteModularParameter() override;
    /// Saves the current programme into the existing preset (bank, subBank,
    /// preset) of a writable bank, which becomes current without being
    /// loaded and keeps its names; 1 for a position that does not exist.
    int WriteModularParameterAt(long bank, long subBank, long preset) override;
    /// Save into a new bank, a new sub-bank of `bank`, a new preset of
    /// (`bank`, `subBank`), each named by the tree's default rule.
    void NewFichier() override;
    void NewBanque(long bank) override;
    void NewInstrument(long bank, long subBank) override;
    /// Rename one element, adopt the name and save (the save's result).
    int EcritureNomFichier(const char* name, long bank);
    int EcritureNomBanque(const char* name, long bank, long subBank);
    int EcritureNomInstrument(const char* name, long bank, long subBank, long preset);
    /// Delete one element; the current preset is kept unless it was deleted.
    void SupprimeRepertoireFichier(long bank) override;
    void SupprimeRepertoireBanque(long bank, long subBank) override;
    void SupprimeRepertoireInstrument(long bank, long subBank, long preset) override;
    /// Why the last edit of this instance changed nothing: the data folder
    /// could not be held for it, or the element it named was changed in
    /// another program (the tree's refusal). Cleared as it is read, and by
    /// the next edit.
    std::string takeEditRefusal() override;
    /// The oldest message for this instance's editor, or one about the
    /// process (PluginMessages.h); never waits for the tree.
    bool takeMessage(std::string& title, std::string& text) override;
    /// Every message for this instance's editor or about the process, as
    /// one box, kept until the editor tells whether the user answered it.
    bool showMessages(std::string& title, std::string& text) override;
    void postMessage(const std::string& title, const std::string& text, const std::string& subject) override;
    void messagesAnswered() override;
    void messagesUnanswered() override;
    /// Why the last export failed, when the bank said why; cleared as it is
    /// read, and by the next export.
    bool takeExportMessage(std::string& title, std::string& text) override;

    /// Write the current bank, sub-bank or preset as a bank file into a file
    /// the caller opened for writing: 0, or 1 (also with the All bank
    /// current, which has no folder; the file is then dropped). A name too
    /// long for a bank file is the export's reason, for takeExportMessage.
    int ExportBank(CCPFileIO* file) override;
    int ExportSubbank(CCPFileIO* file) override;
    int ExportPreset(CCPFileIO* file) override;
    /// Imports a bank file the caller opened for reading as a new bank with a
    /// unique name; the position stays on the same preset. Always 0. A file
    /// that reads as no bank file leaves its message for this instance's
    /// editor.
    long ImportBank(CCPFileIO* file) override;

    // ---- the bank autoloader's questions (Vyr7391vTransfer.cpp): the
    // process's answers (ProcessAutoloader), whichever instance is asked.
    bool isBankLoaded(const char* name) override;
    std::string freeBankName(const std::string& name) override;
    bool addBank(std::unique_ptr<CBank> bank, const std::string& temporary) override;
    /// Posted for the first editor of the process that takes a message.
    void tellUser(const AutoloadNotice& notice) override;
    /// "/Library/Preferences/vyr7391v2/autoload/" under the fixed root.
    std::string getAutoLoadPath() override;
    PluginSpecific* getPlugSpecific() override;
    /// The data folder for the pass, taken only when it is free now
    /// (PresetTree::TryFolders). When another process holds it, the pass is
    /// left for the process's retry.
    bool holdFolders() override;
    void releaseFolders() override;
    bool stopping() override;

    // ---- patch text vocabulary on the current programme (Vyr7391vPatchFile.cpp)
    long GetNomParametre(char* keyword, float* value, long index, char* jackName);
    long GetTypeParametre(char* keyword, long* index);
    void AffecteParametre(char* keyword, float value);
    long GetIndexSortie(char* name);
    void GetNomSortie(char* name, long output);

    /// One-time import of the old MIDI controller file into a controller-map
    /// configuration (guarded by the preference "configimported"); 0.
    int ReadModularControlMidi();
    /// The old MIDI controller file opened for reading, or null; the caller
    /// deletes it.
    CCPFileIO* OuvrirFichierControlMidiLecture();

    // ---- engine access for tests and tools
    CVyr7391& engine() { return fEngine; }
    EngineGate& engineGate() { return fGate; }
    bool hostHoldsPlugin() const { return fHostHoldsPlugin.load(); }
    /// Audio calls that rendered nothing because another thread held the
    /// engine (or the sound map's lock, or a rate change); any thread.
    uint64_t silencedCalls() const { return fSilencedCalls.load(std::memory_order_relaxed); }

protected:
    /// Lets forks through while the module's first making of an instance
    /// calls the host (Vyr7391v.cpp).
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f) override;

    /// Entry into the engine for the current thread: waits unless it is the
    /// audio thread. Applies pending parameter changes at the outermost entry.
    class EngineEntry
    {
    public:
        explicit EngineEntry(CVyr7391v& plugin);
        /// Always waits: for host calls made outside processing (sample rate,
        /// chunk, programme selection and rename).
        EngineEntry(CVyr7391v& plugin, bool alwaysWait);
        ~EngineEntry();
        bool entered() const { return entered_; }

    private:
        CVyr7391v& plugin_;
        bool entered_;
    };

    bool onAudioThread() const;
    void markAudioThread();
    /// Whether the host is calling the audio thread (MidiHandOff::processing).
    bool processing() const { return fHandOff.processing(); }
    /// Leaves an index for the audio thread's next entry, stamped with its
    /// arrival.
    void markPending(int index);
    /// Sends the pending indices' module groups to the engine in order of
    /// arrival, then plays the queued on-screen keys. Engine gate held.
    void applyPendingParameters();
    /// Queues an on-screen key for the audio thread; false when the queue
    /// is full.
    bool queueKey(int note, int velocity);
    /// The setter's echo to the editor.
    void echoParameter(int index, float value, float stored);
    /// Whether a channel message passes the channel filter.
    bool acceptsChannel(int status) const;
    /// Marks a release in a set of 128 notes (note -1: all notes off).
    static void markRelease(uint64_t (&notes)[2], bool& allOff, int64_t note);

    // ---- the MIDI hand-off's needs (through HandOffClient)
    void handOffMessage(const unsigned char (&message)[3]);
    bool handOffNote(int note, int velocity);
    int handOffTargets(const unsigned char (&message)[3]);
    bool applyHanded(ParamProgramme& programme);
    void loaderPass();
    bool carryOutRequest(int request, MidiHandOff::Handed& handed);
    bool enterEngineWhileIdle();
    void handOffLog(const char* text);
    /// Passes the hand-off's calls on to the instance. An object of its own,
    /// not a base of the instance: the loader thread starts in the
    /// instance's constructor, while a class derived from the instance is
    /// still to rewrite the instance's virtual-call tables; the loader's
    /// calls then read none of them.
    class HandOffClient final : public MidiHandOff::Client
    {
    public:
        explicit HandOffClient(CVyr7391v& plugin)
            : plugin_(plugin)
        {}
        void handOffMessage(const unsigned char (&message)[3]) override { plugin_.handOffMessage(message); }
        bool handOffNote(int note, int velocity) override { return plugin_.handOffNote(note, velocity); }
        int handOffTargets(const unsigned char (&message)[3]) override { return plugin_.handOffTargets(message); }
        bool applyHanded(ParamProgramme& programme) override { return plugin_.applyHanded(programme); }
        void loaderPass() override { plugin_.loaderPass(); }
        bool carryOutRequest(int request, MidiHandOff::Handed& handed) override
        {
            return plugin_.carryOutRequest(request, handed);
        }
        bool enterEngineWhileIdle() override { return plugin_.enterEngineWhileIdle(); }
        void leaveEngine() override { plugin_.fGate.leave(); }
        void handOffLog(const char* text) override { plugin_.handOffLog(text); }
        bool hostRendersOffline() override { return plugin_.getCurrentProcessLevel() == kVstProcessLevelOffline; }
        double hostSampleRate() override { return plugin_.getSampleRate(); }

    private:
        CVyr7391v& plugin_;
    };

    /// Passes the process clock's ticks on to the instance, and the tree's
    /// notifications: objects of their own, whose calls reach the instance
    /// without its virtual-call tables, so that the clock's thread and a
    /// thread that changes the tree read none of them while the instance is
    /// still being built (or a derived part of it is already gone).
    class ClockClient final : public ProcessClock::Client
    {
    public:
        explicit ClockClient(CVyr7391v& plugin)
            : plugin_(plugin)
        {}
        int64_t tick(int64_t nowNs) override { return plugin_.clockTick(nowNs); }

    private:
        CVyr7391v& plugin_;
    };
    class TreeListener final : public PresetTreeListener
    {
    public:
        explicit TreeListener(CVyr7391v& plugin)
            : plugin_(plugin)
        {}
        void BankListChanged() override { plugin_.CVyr7391v::BankListChanged(); }
        void SubBankListChanged() override { plugin_.CVyr7391v::SubBankListChanged(); }
        void PresetListChanged() override { plugin_.CVyr7391v::PresetListChanged(); }
        void FoldersReadAgain() override { plugin_.placeWordsAtSelectedPlace(); }

    private:
        CVyr7391v& plugin_;
    };

    /// Makes the editor object through the module's factory, if any
    /// (constructor only).
    void createEditor(const PluginGui* gui);
    /// Allocates the programme record with its defaults (constructor only).
    void initProgrammes();
    /// Re-applies parameters 0..264 of the current programme in ascending
    /// order with the preset-loading flag set (0..117 reported to the host).
    /// Engine gate held.
    void reapplyProgramme();
    /// The module group of an index to the engine (step after the store).
    void sendParameterGroup(int index);
    /// One module group's engine step (Vyr7391vMapping.cpp).
    struct GroupStep;
    void sendParametrage(long code)
    {
        onParametrage(code);
        fEngine.Parametrage(&fMailbox, code);
    }
    /// Sees each mailbox code (with the mailbox as filled for it) just before
    /// the engine applies it; does nothing here (tests record the codes).
    virtual void onParametrage(long code) {}
    void connectOutput(long output, long input);
    void restoreNormalled(long input);
    void envelopeTriggerRouting();
    void switchJackRouting();
    void selectPosition(int index);
    /// The bank and sub-bank a bank or sub-bank select moved the position
    /// to, by their folders and names, as the presets in memory hold them;
    /// the program change that follows finds those folders again.
    void nameSelectedPlace(const PresetSnapshot& presets);
    /// Moves the position to the place the selects since the last program
    /// change named (`levels`: MidiHandOff::kBank, kSubBank), as the presets
    /// in memory hold it, with the program change's preset when
    /// `programChange`; false, with the position unchanged, when what a
    /// select chose is gone (or a later select is not named yet). With
    /// `subBankFromWord` the sub-bank is the one the sub-bank word chooses in
    /// the named bank (a sub-bank select after an earlier select).
    bool findSelectedPlace(const PresetSnapshot& presets, int levels, bool programChange, bool subBankFromWord);

    void initProcess();
    /// MIDI bank, sub-bank or preset select: moves selector `index` to item
    /// `item` of `count` (the last one beyond it, the first below 0) unless
    /// it already holds item / count and `always` is false, and tells the
    /// editor. A count of 0 selects nothing.
    void selectItem(int index, int count, long item, bool always = false);
    /// One note event to the engine's ring and the editor's keyboard; false
    /// when the ring is full until the next block.
    bool sendNoteToEngine(int64_t note, int64_t velocity);
    /// Plays the on-screen keys' releases that found the engine's ring full.
    bool deliverKeyReleases();
    template<bool Add> void render(float** inputs, float** outputs, VstInt32 sampleFrames);
    void sendTempoParameters();

    /// First-instance work: the GUI framework (with the GUI side's default
    /// look), the constants record, the controller maps and the tree.
    void startShared(const PluginGui* gui);
    void stopShared();
    // Preset navigation helpers (tree lock held).
    /// The start-up preset: preset 0 of bank 0, then the All bank's
    /// sub-bank 7, preset 110; defaults applied when neither loads.
    void loadStartupPreset();
    /// Re-finds bank, sub-bank and preset by the saved names.
    void refindPosition();
    /// Writes the three selection words from the indices and cached counts.
    void setSelectionWords(bool bank, bool subBank, bool preset);
    /// The programme read from a preset file replaces the current one and is
    /// re-applied (takes the engine gate). From memory the programme carries
    /// its path and the record lock is only tried: false, with nothing
    /// changed, when it is taken.
    bool applyLoadedProgramme(ParamProgramme& loaded, bool fromMemory = false);
    /// Steps 2 to 6 of the load at the current indices: the counts refreshed
    /// and the indices wrapped, the preset's file read over the defaults
    /// into `loaded` (its attributes to the tree's record) and the tree's
    /// names at the position. False, with nothing read, when the file cannot
    /// be opened. Tree lock held.
    bool readPresetAtPosition(ParamProgramme& loaded, std::string& bank, std::string& subBank, std::string& preset);
    /// The loader thread's load for the audio thread: reads the preset at
    /// the current indices into `handed`; false, logged, when it cannot be
    /// read. Tree lock held.
    bool handOverPreset(MidiHandOff::Handed& handed);
    /// The names (and the tree record's attributes) of the load from memory
    /// `applied` describes (see fAppliedPreset). Tree lock held.
    void completeMemoryNames(uint64_t applied);
    /// Tells the presets in memory where this instance plays (not the audio
    /// thread).
    void notePlace();
    /// The load of the preset at the current indices from the presets in
    /// memory, on the thread holding the engine gate (the audio thread for
    /// MIDI): false, with the programme unchanged, when the preset is not
    /// there (or the record lock is taken). The names, the host's display
    /// and the editor follow in completeLoadFromMemory.
    bool loadFromMemory(const PresetSnapshot& presets);
    /// The rest of the last load from memory, if it is still owed: names,
    /// the preset's attributes in the tree, the host's display and the
    /// editor. Run by the loader thread when woken, and first by every
    /// operation that reads or changes the names. Not the audio thread.
    void completeLoadFromMemory();
    /// Writes to the log that the preset at these indices could not be read.
    void logRefusedLoad(int bank, int subBank, int preset);
    /// Closes the editor, leaves the process clock and the tree's
    /// listeners, and stops the loader thread (idempotent).
    void endWork();
    /// A host call shows the object whole: its threads start (startWork),
    /// through the process clock, since this may be the audio thread. Any
    /// thread; no lock, no allocation.
    void hostCalled()
    {
        if (!fStartOwed.load(std::memory_order_relaxed) && !fStartOwed.exchange(true))
            ProcessClock::instance().poke();
    }
    /// The instance's tick of the process clock: the start a host call owes,
    /// and the MIDI hand-off's idle rule (MidiHandOff::idleDue).
    int64_t clockTick(int64_t nowNs);
    /// Moves the position to the selection words from the level a request
    /// (MidiHandOff::Request) names on. Takes the tree lock.
    void settlePosition(int request);
    /// The loader's side of a request (tree lock held): a select the audio
    /// thread could not name is settled from its words and named from the
    /// tree; a program change after named selects finds their place in the
    /// tree. False when what a select chose is gone: the log says so and
    /// the position goes back to the loaded preset.
    bool settleSelection(int request);
    /// Position and words back at the loaded preset, found by its names.
    void backToLoadedPreset();
    /// Writes to the log that what the selects since the last program
    /// change chose is gone (tree lock held).
    void logGonePlace();
    /// Who names or reads the place a select chose.
    enum PlaceSide
    {
        kGateSide,    // engine gate held
        kLoaderSide,  // the loader's request (tree lock held)
        kPlaceSides
    };
    template<class Names>
    bool moveToPlace(const Names& names, int levels, bool programChange, bool subBankFromWord, PlaceSide side);
    template<class Names> void namePlace(const Names& names, PlaceSide side);
    /// The bank and sub-bank words moved to where the place the selects since
    /// the last program change named is in the tree now (tree lock held), so
    /// that the host reads, and a saved session keeps, the chosen folders'
    /// positions after renames and moves too.
    void placeWordsAtSelectedPlace();
    /// After a chunk's restore (tree lock held). A chunk with the select mark
    /// restores what it says: a select that was waiting (the bank and
    /// sub-bank words, named from the tree; a sub-bank select alone chooses
    /// in the preset's own bank), which the next program change carries out
    /// whatever its number; or none, and the position is the place of the
    /// preset the chunk names, found by its names (the words' own position
    /// where it bears them, else the first that does), whatever the tree's
    /// changes moved. Without the mark (earlier builds), words that choose
    /// another place than that preset's are such a select. A place found
    /// nowhere is logged, and the words give the position.
    void takeRestoredSelection(const vyr::SelectMark& mark);
    /// The last named place into `side`'s copy; false when it is torn (the
    /// gate side tries once, so that the audio thread never waits).
    bool readSelectedPlace(PlaceSide side);
    /// The process clock's look, about once a second, whether another
    /// process changed the preset folders (PresetTree's stamp): then the
    /// tree is read again and the positions and the presets in memory
    /// follow, whatever the editors do; an open editor's names are kept.
    static void followOtherProcesses();
    /// The look of either: the folders read without the tree lock, the
    /// result taken under it; `editorLooks`: an editor's idle, which waits
    /// for the tree lock and then shows the tree as it is.
    static void followFolders(bool editorLooks);
    /// The tree lock, taken once this process holds the data folder against
    /// other processes (PresetTree::BeginFolderWait): another process's edit
    /// is waited for with the tree lock let go between tries, so that no
    /// load, program change or reader of this process waits meanwhile.
    class FolderTurn
    {
    public:
        /// Waits for another process's edit for up to `wait`.
        explicit FolderTurn(std::chrono::milliseconds wait);
        ~FolderTurn();
        FolderTurn(const FolderTurn&) = delete;
        FolderTurn& operator=(const FolderTurn&) = delete;

    private:
        std::unique_lock<std::recursive_mutex> tree_;
        bool waited_ = false;
        bool held_ = false;
    };
    /// Held by every tree edit of this instance: it takes its turn on the
    /// folders and the tree lock, then completes the names of a preset MIDI
    /// loaded, and the open editors take the tree as it is (the names they
    /// were shown stay with the edit, for the indices it was given). An
    /// edit rewrites the position step by step (a save searches with it): a
    /// selection made meanwhile leaves itself to the loader thread, and the
    /// edit begins only once a selection already under way has ended (a
    /// wait of a few microseconds for the edit, none for the audio thread).
    class TreeEdit
    {
    public:
        explicit TreeEdit(CVyr7391v& plugin);
        ~TreeEdit();
        TreeEdit(const TreeEdit&) = delete;
        TreeEdit& operator=(const TreeEdit&) = delete;
        /// The element the caller named by indices of the tree its editor
        /// showed, as indices of the tree now; false, with the edit refused
        /// (fEditRefusal), when it is gone.
        bool named(int levels, int& bank, int& subBank, int& preset);

    private:
        FolderTurn turn_;
        CVyr7391v& plugin_;
        ShownTree shown_;
    };
    /// The tree as the open editors show it while it is not the tree as it
    /// is; null otherwise. Tree lock held.
    static const ShownTree* shownTree();
    /// The open editors take the tree as it is: the names kept for them go
    /// (returned, while an editor is open), and the tree's listeners hear
    /// of it. Tree lock held.
    static ShownTree takeShownTree();
    /// Indices of `shown` (none: the tree as it is) to those of the element
    /// bearing the same names now; false, logged, when it is gone. Tree
    /// lock held.
    static bool shownToTree(const ShownTree* shown, int levels, int& bank, int& subBank, int& preset);
    /// The current index of a level (0 bank, 1 sub-bank, 2 preset) as the
    /// open editors show the tree; past the shown ones when not shown.
    long shownIndex(int level) const;
    /// Passes on whether an edit holds the data folder (FolderEdit::ok),
    /// keeping the tree's refusal when not.
    bool held(bool folderHeld);
    /// The first bank (All bank included), sub-bank or preset bearing the
    /// saved name becomes current; false (index unchanged) when none does.
    bool findBank();
    bool findSubBank();
    bool findPreset();
    /// The current and re-find names, as a failed rename puts them back.
    struct SavedNames
    {
        std::string bank, subBank, preset, savedBank, savedSubBank, savedPreset;
    };
    SavedNames savedNames() const;
    /// After the rename of the current element of `level` (1 bank, 2 sub-bank,
    /// 3 preset) from `oldName` to `newName`: saves the programme; when that
    /// fails, writes the old name back and puts the names `before` back.
    /// 0 when the element bears the new name.
    int saveAfterRename(int level, const std::string& oldName, const std::string& newName, const SavedNames& before);
    /// The tree's record at the current indices, or null.
    CPreset* currentPresetRecord();
    /// The real preset behind the current position: the origin of an
    /// All-bank entry, else the current indices. True for an All-bank entry.
    bool saveTarget(int& bank, int& subBank, int& preset);
    int exportCurrent(CCPFileIO* file, int level, int subBank, int preset);
    /// How an import of a bank file ended.
    enum class ImportOutcome
    {
        imported,  ///< the bank is in the tree and in its folders
        badFile,   ///< the file reads as no bank file (the reader has a message where it has one)
        failed,    ///< nothing imported for a reason of this system: the folders refused or could not be written
    };
    /// The reader's message, if any, is posted for the editor of
    /// `messageOwner` (null: any editor), never shown here.
    ImportOutcome importBankFile(CCPFileIO* file, const void* messageOwner);

    // Engine and its mailbox.
    ParamVyr7391 fMailbox{};
    CVyr7391 fEngine;
    ControlManager fControlManager;
    EngineGate fGate;
    std::atomic<std::thread::id> fAudioThread{};

    std::unique_ptr<ParamProgramme[]> fProgrammes;
    ParamProgramme fChunkCopy{};
    EditorNotifications* fEditor = nullptr;            // the editor; AudioEffect owns it
    std::atomic<int64_t> fChannelFilter{0};            // 0 or less: all channels; read by the audio thread
    std::atomic<bool> fEditorNotify{true};             // echo setter calls to the editor
    std::string fBankName, fSubBankName, fPresetName;  // current names
    std::string fSavedBankName, fSavedSubBankName, fSavedPresetName;  // re-find names
    char fTextBuffer[vyr::kParameterTextBufferSize] = {};

    // Preset position (indices and cached counts): written under the tree
    // lock, or by the setter's selection step; read by the audio thread.
    std::atomic<int> fCurrentBank{0}, fCurrentSubBank{0}, fCurrentPreset{0};
    std::atomic<int> fBankCount{0}, fSubBankCount{0}, fPresetCount{0};
    bool fPresetLoading = false;  // engine gate held
    std::atomic<bool> fProgramChangePending{false};
    // MidiHandOff::kBank and kSubBank for the levels a selection moved since
    // the last program change (selectPosition).
    std::atomic<int> fSelectedLevels{0};
    // The place (bank and sub-bank) the last bank or sub-bank select moved
    // to, named when it came by its folders, so that the program change
    // loads from it whatever was added to, removed from or renamed in the
    // tree in between, by any process. Named with
    // the engine gate held (selectPosition, from the presets in memory) or
    // by the loader (settleSelection, from the tree), which may run at once
    // (a host automates the selects from any thread): each side writes its
    // own slot and says which is the last; fixed buffers, so the audio
    // thread allocates nothing, and it never waits for the loader.
    struct SelectedPlace
    {
        static constexpr std::size_t kNameBytes = 1024;
        char bank[kNameBytes] = {};
        char subBank[kNameBytes] = {};
        bool allBank = false;  // the All bank, whatever its index
        int subBankIndex = 0;  // for a bank select whose sub-bank is gone
        // The folders, which stay theirs whatever they are renamed or
        // renumbered to; where a folder cannot be told, which of the
        // same-named siblings it is.
        vyr::FolderIdentity bankFolder, subBankFolder;
        int bankOrdinal = 0, subBankOrdinal = 0;
    };
    // A place one side writes while the other may read it: atomic bytes, and
    // a sequence, odd while written, that tells a torn read.
    class PlaceSlot
    {
    public:
        void write(const SelectedPlace& place);
        /// False when a write came in between: `place` is then to be dropped.
        bool read(SelectedPlace& place) const;
        /// Moves on with every write.
        unsigned sequence() const { return sequence_.load(std::memory_order_acquire); }

    private:
        std::atomic<unsigned> sequence_{0};
        std::atomic<char> bank_[SelectedPlace::kNameBytes] = {};
        std::atomic<char> subBank_[SelectedPlace::kNameBytes] = {};
        std::atomic<bool> allBank_{false};
        std::atomic<int> subBankIndex_{0};
        std::atomic<int64_t> bankFolder_[3] = {}, subBankFolder_[3] = {};
        std::atomic<int> bankOrdinal_{0}, subBankOrdinal_{0};
    };
    PlaceSlot fPlaceSlots[kPlaceSides];
    std::atomic<int> fLastPlaceSide{kGateSide};
    SelectedPlace fPlaceWork[kPlaceSides];  // each side's own copy
    std::atomic<bool> fSelectedNamed{false};
    // The tree's change count when a select the audio thread could not
    // name came: the loader names it only from the same tree.
    std::atomic<uint64_t> fSelectedChange{0};
    // The number of the last MIDI program change.
    std::atomic<int> fProgramNumber{0};

    // The MIDI hand-off: the MIDI list and the loader thread that carries out
    // the selections not in memory (MidiHandOff.h).
    HandOffClient fHandOffClient{*this};
    MidiHandOff fHandOff{fHandOffClient};
    // The last preset loaded from memory, for the loader's completion: 0, or
    // kAppliedFlag with the low bits of the presets' change count and the
    // bank, sub-bank and preset (see loadFromMemory).
    std::atomic<uint64_t> fAppliedPreset{0};
    // Tree edits under way (TreeEdit) and selections under way
    // (selectPosition); each side counts itself in before it looks at the
    // other, so one of them always sees the other.
    std::atomic<int> fPositionEdits{0};
    /// The refusal of this instance's last edit (tree lock).
    std::string fEditRefusal;
    /// The last export's reason, when it had one (GUI thread).
    std::string fExportTitle, fExportText;
    std::atomic<int> fPositionSelections{0};
    // New-element flags, set by a New operation for the save that follows.
    bool fNewBank = false, fNewSubBank = false, fNewPreset = false;
    std::string fAutoLoadPath;

    // Audio state.
    double fHostTempo = 120.0;
    std::atomic<bool> fEngineReady{false};
    std::atomic<bool> fSampleRateChange{false};
    bool fInProcess = false;  // audio thread only
    std::atomic<bool> fMidiActivity{false};
    uint64_t fKeyReleases[2] = {};  // on-screen keys' releases that found the engine's ring full
    bool fKeyAllOff = false;

    // Parameter changes left pending for the audio thread: a bit per index
    // and the stamp of its last arrival.
    std::atomic<uint64_t> fPendingBits[kPendingIndices / 64];
    std::atomic<uint32_t> fPendingStamp[kPendingIndices];
    std::atomic<uint32_t> fPendingClock{0};
    std::atomic<uint64_t> fSilencedCalls{0};  // written by the audio thread only
    // Guards whole-record copies and the record's fields other than its
    // parameter words; never taken by the audio thread.
    mutable std::mutex fRecordLock;
    // Held while a curve's points in the current record are written from
    // outside the engine gate; the engine's reload of that curve only tries
    // it, so the audio thread never waits on a writer.
    std::atomic<bool> fCurveBusy[kTrackingCurveCount] = {};
    // On-screen keys for the audio thread: written under fKeyLock by other
    // threads, read without a lock by the audio thread.
    std::mutex fKeyLock;
    int32_t fKeyNote[kKeySlots] = {};
    int32_t fKeyVelocity[kKeySlots] = {};
    std::atomic<uint32_t> fKeyWrite{0};
    std::atomic<uint32_t> fKeyRead{0};

    // The instance's threads: owed once a host call showed the object whole,
    // started (fWorkLock), and never again once ended.
    ClockClient fClockClient{*this};
    TreeListener fTreeListener{*this};
    std::atomic<bool> fStartOwed{false};
    std::atomic<bool> fWorkStarted{false};
    std::mutex fWorkLock;
    bool fWorkEnded = false;
    /// The process that made the instance. In a child the host forked the
    /// instance is the parent's copy: its loader, its editor's windows and
    /// the shared work are the parent's, and it answers nothing but its
    /// close, which frees the copy only.
    const pid_t fProcess = sProcess;
    bool inherited() const { return fProcess != sProcess; }
    /// The process the module runs in: read at load and again by a forked
    /// child's fork handler, so that a host call asks the system nothing.
    static pid_t sProcess;

    // This instance's editor counted in sOpenEditors.
    std::atomic<bool> fEditorOpen{false};
    void countEditor(bool open);
    /// The thread that opened the editor last: the host's GUI thread.
    std::atomic<std::thread::id> fEditorThread{};
    /// How long an edit on this thread waits for another process's edit:
    /// on the host's GUI thread a moment (kGuiEditWait), so that the host's
    /// window never stops answering, then the edit is refused with its
    /// reason; elsewhere up to PresetTree::kEditWait.
    std::chrono::milliseconds editWait() const;

    // Host notifications before the host holds the plug-in.
    std::atomic<bool> fHostHoldsPlugin{false};
    std::atomic<bool> fDisplayUpdateOwed{false};

    int64_t fViewX = 0, fViewY = 0;
};
