/*
 * Builds the about box's title and message from fixed texts and shows them as an information
 * message through the editor's dialogs. Only the build kind changes the result: it adds the effect
 * suffix and chooses between the effect and instrument build times.
 */
#include "Vyr7391AboutBox.h"

#include "ADialogs.h"

#include <cstdio>
#include <utility>

namespace editor {

namespace {
constexpr const char* kProductTitle = "VYR 7391 V2";
constexpr const char* kEffectSuffix = " EFX";
constexpr const char* kVersion = "2.6.0";
constexpr const char* kBuildNumber = "400";
constexpr const char* kWordSize = "64-bit";
constexpr const char* kRevision = "\"34c47ad\"";
constexpr const char* kBuildDate = "Nov 26 2014";
constexpr const char* kInstrumentBuildTime = "01:42:04";
constexpr const char* kEffectBuildTime = "01:43:33";
constexpr std::size_t kTextSize = 256;
}  // namespace

std::string aboutBoxTitle(bool effectBuild)
{
    char text[kTextSize];
    // snprintf cuts text longer than kTextSize - 1 bytes and always terminates it, so overlong
    // texts are truncated rather than overrun.
    std::snprintf(text, sizeof text, "%s%s%s", kProductTitle, effectBuild ? kEffectSuffix : "", "");
    return text;
}

std::string aboutBoxMessage(bool effectBuild)
{
    char text[kTextSize];
    std::snprintf(text, sizeof text, "%s %s   %s\n%s\n(%s / %s)", kVersion, kBuildNumber, kWordSize, kRevision,
                  kBuildDate, effectBuild ? kEffectBuildTime : kInstrumentBuildTime);
    return text;
}

void showAboutBox(ADialogs& dialogs, bool effectBuild, std::function<void()> onClosed)
{
    dialogs.message(ADialogs::Icon::Info, aboutBoxTitle(effectBuild), aboutBoxMessage(effectBuild),
                    [onClosed = std::move(onClosed)](int, const std::string&) {
                        if (onClosed)
                            onClosed();
                    });
}

}  // namespace editor
