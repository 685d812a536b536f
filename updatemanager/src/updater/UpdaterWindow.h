// The updater's window: one product's download and install, shown with a
// label, a progress bar and, after a failed install, "Launch Installer" and
// "Quit". A 50 ms timer drives the update manager on the message thread.
#pragma once

#include "UpdateManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <string>

namespace Tembrix {
namespace Updater {
class UpdaterPanel : public juce::Component, public juce::Button::Listener
{
public:
    /// The panel's size when its message fits the upper half.
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 100;

    UpdaterPanel(const juce::String& name, std::function<void()> onLaunchInstaller, std::function<void()> onQuit);
    ~UpdaterPanel() override;

    /// Shows `message` in the label and makes the panel higher when the
    /// message needs more lines than its label holds at the panel's width
    /// (the window follows the panel).
    void SetMessage(const std::string& message);
    /// Shows `note` on its own lines below every message from now on.
    void SetNote(const std::string& note);
    /// The panel's height that shows `message` whole at `width`: the label,
    /// above the band of the bar and the buttons, holds every line it wraps
    /// into.
    int HeightFor(const juce::String& message, int width);
    void SetProgress(double progress) { mProgressValue = progress; }
    /// Shows both buttons instead of the progress bar, or the reverse.
    void ShowManualInstall(bool show);
    /// Shows "Quit" alone instead of the progress bar.
    void ShowQuitOnly();
    std::string GetMessage() const { return mMessageLabel.getText().toStdString(); }

    void buttonClicked(juce::Button* button) override;
    void resized() override;

private:
    double mProgressValue = 0.0;
    juce::Label mMessageLabel;
    juce::ProgressBar mProgressBar;
    juce::TextButton mLaunchInstallerButton;
    juce::TextButton mQuitButton;
    std::function<void()> mOnLaunchInstaller;
    std::function<void()> mOnQuit;
    std::string mMessage;
    std::string mNote;
};

class UpdaterLookAndFeel : public juce::LookAndFeel_V3
{
public:
    UpdaterLookAndFeel();
    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                         const juce::String& text) override;
};

class UpdaterWindow : public juce::DocumentWindow,
                      public IEventListener<UpdateManager::ProductChangedEvent>,
                      public juce::Timer
{
public:
    static constexpr int kTimerPeriodMs = 50;
    /// How long a failed update stays on screen when the user does not
    /// close the window.
    static constexpr std::chrono::seconds kFailureShownFor{15};
    static constexpr int kWidth = UpdaterPanel::kWidth;
    static constexpr int kHeight = UpdaterPanel::kHeight;

    explicit UpdaterWindow(const std::string& sku);
    ~UpdaterWindow() override;

    void closeButtonPressed() override;
    /// Starts the update; false (and the exit status set to 1) when the
    /// product is unknown, unusable or its download does not start. A
    /// package whose lock file cannot be made shows as a failed update, and
    /// so does an update log that cannot be written (nothing is asked of the
    /// server then); a package another run installs shows that.
    virtual bool Init();
    virtual void Terminate();

    void notify(const UpdateManager::ProductChangedEvent& event) override;
    void timerCallback() override;
    void LaunchManualInstall();

    bool ShouldRelaunch() const { return mShouldRelaunch; }

private:
    /// Shows "Update failed." with `reason` and "Quit", once, and removes
    /// the downloaded files; the exit status becomes 1.
    void ShowUpdateFailed(const std::string& reason);
    /// Shows `message` alone and "Quit", once, as ShowUpdateFailed does.
    void ShowNoUpdate(const std::string& message);
    /// Shows, once, that records of the update log were lost.
    void ShowLostRecords();
    /// Stops the download and removes the package and its confirmation,
    /// unless the install completed (it removed them) or is under way (they
    /// go once it has ended, when the window goes).
    void RemoveDownloadedFiles();
    /// Shows the window with the panel and starts the timer.
    void Show();
    /// Advances the manager and shows the product's progress or failure.
    void FollowTheProduct();

    UpdaterPanel mPanel;
    UpdateManager::UpdateManager mManager;
    bool mQuitRequested = false;
    std::string mProductSku;
    bool mShouldRelaunch = false;
    bool mInstallLaunched = false;
    bool mInstallCompleted = false;
    bool mFailureShown = false;
    /// False when this run could not claim the package (or never looked for
    /// it): its files are not this run's to remove.
    bool mPackageClaimed = true;
    bool mInstallUnderWayAtClose = false;
    bool mLostRecordsShown = false;
    std::chrono::steady_clock::time_point mFailureShownAt;
};

/// The resources server's host: $VYR7391_RESOURCES_SERVER when set.
std::string ResourcesServerHost();
/// The exit status main returns (1 for the failures of the command line,
/// of Init and of a download; 0 otherwise).
int& ExitStatus();
}  // namespace Updater
}  // namespace Tembrix
