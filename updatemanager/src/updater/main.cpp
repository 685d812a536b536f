// The updater program: updates one product and, after a completed install,
// replaces itself with the product's relaunch command.
//   updater --product-sku SKU [-- RELAUNCH_ARG [RELAUNCH_ARG ...]]
#include "CommandLine.h"
#include "Log.h"
#include "LogEngine.h"
#include "UpdaterWindow.h"
#include "WithEmbeddedFaces.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

namespace Tembrix {
namespace Updater {
class JUCEUpdaterApplication : public juce::JUCEApplication
{
public:
    static std::vector<std::string> sRelaunchCommandLine;
    static bool sShouldRelaunch;

    const juce::String getApplicationName() override { return "Updater"; }
    const juce::String getApplicationVersion() override { return "1.0.0.390"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        std::vector<std::string> parameters;
        for (const juce::String& p : getCommandLineParameterArray())
            parameters.push_back(p.toStdString());
        const CommandLine line = ParseCommandLine(parameters);
        if (!line.valid)
        {
            std::cout << kUsage << "\n" << std::flush;
            std::cout << kExample << "\n" << std::flush;
            ExitStatus() = 1;
            quit();
            return;
        }
        sRelaunchCommandLine = line.relaunch;
        // The default look-and-feel gives every font of the window the
        // embedded faces: the machine's fonts are never listed.
        mLookAndFeel = std::make_unique<fonts::WithEmbeddedFaces<UpdaterLookAndFeel>>();
        juce::LookAndFeel::setDefaultLookAndFeel(mLookAndFeel.get());
        mWindow = std::make_unique<UpdaterWindow>(line.sku);
        // A failed start stops the downloads with the window, quits the
        // message loop and leaves its status to main.
        if (!mWindow->Init())
            quit();
    }

    void shutdown() override
    {
        if (mWindow)
        {
            sShouldRelaunch = mWindow->ShouldRelaunch();
            mWindow.reset();
        }
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

private:
    std::unique_ptr<UpdaterWindow> mWindow;
    std::unique_ptr<fonts::WithEmbeddedFaces<UpdaterLookAndFeel>> mLookAndFeel;
};

std::vector<std::string> JUCEUpdaterApplication::sRelaunchCommandLine;
bool JUCEUpdaterApplication::sShouldRelaunch = false;

namespace {
// Marks every descriptor above standard error close-on-exec, so that the
// relaunched product inherits none of the updater's files and sockets.
void CloseDescriptorsOnExec()
{
    if (::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // Kernels without close_range: walk the open descriptors.
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return;
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder))
    {
        const int fd = std::atoi(entry->d_name);
        if (fd > STDERR_FILENO && fd != own)
            ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    }
    ::closedir(folder);
}
}  // namespace

/// Replaces the process with the relaunch command; returns only when that
/// fails. The update log and the diagnostic log are written out and closed
/// first: nothing of them is lost, and the product does not inherit them.
void Relaunch(std::vector<std::string>& line)
{
    BOOST_LOG_SEV(UpdateManager::app::get(), boost::log::trivial::info)
        << "Relaunch " << UpdateManager::LogField(line.front());
    UpdateManager::Log::Shutdown();
    CSingleton<CLog>::releaseInstance();
    CloseDescriptorsOnExec();
    // The arguments go to the relaunched program exactly as given.
    std::vector<char*> args;
    for (std::string& a : line)
        args.push_back(a.data());
    args.push_back(nullptr);
    execv(args[0], args.data());
    std::cerr << "Cannot relaunch " << UpdateManager::LogField(line.front()) << std::endl;
}
}  // namespace Updater

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new Updater::JUCEUpdaterApplication();
}
}  // namespace Tembrix

int main(int argc, char** argv)
{
    using Tembrix::Updater::JUCEUpdaterApplication;
    juce::JUCEApplicationBase::createInstance = &Tembrix::juce_CreateApplication;
    juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));

    if (JUCEUpdaterApplication::sShouldRelaunch && !JUCEUpdaterApplication::sRelaunchCommandLine.empty())
    {
        Tembrix::Updater::Relaunch(JUCEUpdaterApplication::sRelaunchCommandLine);
        return 1;
    }
    // Records that wait for the update log's lock get their last wait and
    // what is lost is said while the process is whole, not among the
    // static objects' destruction.
    Tembrix::UpdateManager::Log::Shutdown();
    CSingleton<Tembrix::CLog>::getInstance();
    CSingleton<Tembrix::CLog>::releaseInstance();
    return Tembrix::Updater::ExitStatus();
}
