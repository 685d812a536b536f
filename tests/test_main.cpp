// Test entry point: points every fixed folder of the system at a fresh
// temporary root before any test runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "vyr-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr)
        return 2;
    setenv("VYR7391_ROOT", tmpl.c_str(), 1);
    setenv("HOME", tmpl.c_str(), 1);
    setenv("XDG_DATA_HOME", (tmpl + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (tmpl + "/config").c_str(), 1);
    // No test reaches the developer's X server: JUCE connects to ":0" when
    // DISPLAY is unset. Tests that need windows run under
    // tools/with-display.sh, which marks its private display as safe.
    if (std::getenv("VYR_PRIVATE_DISPLAY") == nullptr)
        setenv("DISPLAY", ":65001", 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    std::error_code ec;
    if (std::getenv("VYR_KEEP_TEST_ROOT") == nullptr)
        fs::remove_all(tmpl, ec);
    return rc;
}
