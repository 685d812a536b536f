// libFuzzer target: any bytes as the preferences file. Loading must never
// read or write outside its buffers, keep no empty key, and give values the
// readers can turn into numbers.
#include "jucePreferencesManagerImplementation.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {
namespace fs = std::filesystem;

/// Never fires: the target only loads.
class IdleTimer final : public ISaveTimer
{
public:
    void setClient(Client*) override {}
    void start(int) override {}
    void stop() override {}
    bool isRunning() const override { return false; }
};

fs::path gInput;
}  // namespace

// Each process works in a fresh temporary directory. The seed covers CRLF endings, a value holding
// a colon, an empty key and a key differing only in case.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::string root = (fs::temp_directory_path() / "vyr-prefs-fuzz-XXXXXX").string();
    if (mkdtemp(root.data()) == nullptr)
        return 1;
    gInput = fs::path(root) / "VYR 7391 V2.prefs";
    if (const char* dir = std::getenv("VYR_FUZZ_SEED_DIR"))
        std::ofstream(fs::path(dir) / "seed-prefs", std::ios::binary)
            << "skin:1\nwindowheight:527\r\npage:1:x\n:ignored\nconfigimported:1\nSkin:2\n";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        // Closing the stream at the end of this block flushes the bytes before the store opens the
        // file.
        std::ofstream input(gInput, std::ios::binary | std::ios::trunc);
        input.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // A new store for each input keeps no properties from earlier inputs.
    jucePreferencesManagerImplementation store(std::make_unique<IdleTimer>());
    store.setPreferenceFile(juce::File(gInput.string()));
    const juce::StringPairArray& all = store.getAllProperties();
    for (const juce::String& key : all.getAllKeys())
        if (key.isEmpty())
        {
            std::fprintf(stderr, "prefs fuzz: an empty key was kept\n");
            std::abort();
        }
    // Each known key's value, or "0" when absent, goes through getIntValue, to exercise the
    // conversion the readers use.
    for (const char* key : {"skin", "windowheight", "page", "configimported"})
        (void)store.getPrefValueIfExists(key, "0").getIntValue();
    // Loading alone must leave the store with no pending change.
    if (store.hasPendingChanges())
    {
        std::fprintf(stderr, "prefs fuzz: loading counted as a change\n");
        std::abort();
    }
    return 0;
}
