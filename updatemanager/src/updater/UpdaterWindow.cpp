#include "UpdaterWindow.h"

#include "Log.h"
#include "WindowEvents.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace Tembrix {
namespace Updater {
namespace um = Tembrix::UpdateManager;

namespace {
const char* const kDefaultServer = "resources.tembrix.com";
const char* const kDownloading = "Downloading latest version...";
const char* const kInstalling = "Install in progress...";
const char* const kInstallFailed = "Install failed.";
const char* const kUpdateFailed = "Update failed.";
constexpr double kNoProgress = -1.0;

// The panel's lower band, which holds the progress bar or the buttons: the
// base layout's lower half, whatever the label above it needs.
constexpr int kControlsHeight = UpdaterPanel::kHeight - UpdaterPanel::kHeight / 2;
constexpr int kBarHeight = 30;
constexpr int kBarMargin = 10;
constexpr int kBarAboveTheBand = kBarHeight - kControlsHeight / 2;
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 24;
}  // namespace

std::string ResourcesServerHost()
{
    const char* host = std::getenv("VYR7391_RESOURCES_SERVER");
    return host != nullptr && *host != '\0' ? host : kDefaultServer;
}

int& ExitStatus()
{
    static int status = 0;
    return status;
}

UpdaterPanel::UpdaterPanel(const juce::String& name, std::function<void()> onLaunchInstaller,
                           std::function<void()> onQuit)
    : juce::Component(name)
    , mMessageLabel("message", "")
    , mProgressBar(mProgressValue)
    , mLaunchInstallerButton("Launch Installer")
    , mQuitButton("Quit")
    , mOnLaunchInstaller(std::move(onLaunchInstaller))
    , mOnQuit(std::move(onQuit))
{
    mMessageLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(mMessageLabel);
    addAndMakeVisible(mProgressBar);
    addChildComponent(mLaunchInstallerButton);
    addChildComponent(mQuitButton);
    mLaunchInstallerButton.addListener(this);
    mQuitButton.addListener(this);
}

UpdaterPanel::~UpdaterPanel()
{
    mLaunchInstallerButton.removeListener(this);
    mQuitButton.removeListener(this);
}

void UpdaterPanel::SetMessage(const std::string& message)
{
    mMessage = message;
    mMessageLabel.setText(mNote.empty() ? message : message + "\n" + mNote, juce::sendNotificationAsync);
    // Only ever higher: a window manager that sized the window keeps it.
    const int needed = getWidth() > 0 ? HeightFor(mMessageLabel.getText(), getWidth()) : 0;
    if (needed > getHeight())
        setSize(getWidth(), needed);
}

void UpdaterPanel::SetNote(const std::string& note)
{
    mNote = note;
    SetMessage(mMessage);
}

int UpdaterPanel::HeightFor(const juce::String& message, int width)
{
    // The label draws a text of several lines as these glyphs, wrapped at
    // its width inside its border (a word too long for a line is broken).
    juce::LookAndFeel& look = getLookAndFeel();
    const juce::Font font = look.getLabelFont(mMessageLabel);
    const juce::BorderSize<int> border = look.getLabelBorderSize(mMessageLabel);
    juce::GlyphArrangement lines;
    lines.addJustifiedText(font, message, 0.0f, 0.0f, static_cast<float>(width - border.getLeftAndRight()),
                           mMessageLabel.getJustificationType());
    const int textHeight = static_cast<int>(std::ceil(lines.getBoundingBox(0, -1, false).getHeight()));
    // The bar reaches above the lower band into the label's bottom: a text
    // shown above it (a note below a download's message), centred in the
    // label, stays clear of it with as much room left above.
    return std::max(kHeight, textHeight + border.getTopAndBottom() + kControlsHeight + 2 * kBarAboveTheBand);
}

void UpdaterPanel::ShowManualInstall(bool show)
{
    mProgressBar.setVisible(!show);
    mLaunchInstallerButton.setVisible(show);
    mQuitButton.setVisible(show);
}

void UpdaterPanel::ShowQuitOnly()
{
    mProgressBar.setVisible(false);
    mLaunchInstallerButton.setVisible(false);
    mQuitButton.setVisible(true);
}

void UpdaterPanel::buttonClicked(juce::Button* button)
{
    if (button == &mLaunchInstallerButton && mOnLaunchInstaller)
        mOnLaunchInstaller();
    else if (button == &mQuitButton && mOnQuit)
        mOnQuit();
}

void UpdaterPanel::resized()
{
    // At the base size: label (0, 0, 300, 50), bar (10, 45, 280, 30),
    // buttons (20, 51, 110, 24) and (170, 51, 110, 24). A taller panel gives
    // the label the room above the same lower band.
    const int w = getWidth();
    const int labelHeight = getHeight() - kControlsHeight;
    mMessageLabel.setBounds(0, 0, w, labelHeight);
    const int middle = labelHeight + kControlsHeight / 2;
    mProgressBar.setBounds(kBarMargin, middle - kBarHeight, w - 2 * kBarMargin, kBarHeight);
    mLaunchInstallerButton.setBounds(w / 4 - kButtonWidth / 2, middle - kButtonHeight, kButtonWidth, kButtonHeight);
    mQuitButton.setBounds(3 * w / 4 - kButtonWidth / 2, middle - kButtonHeight, kButtonWidth, kButtonHeight);
}

UpdaterLookAndFeel::UpdaterLookAndFeel()
{
    setColour(juce::ProgressBar::foregroundColourId, juce::Colours::lightblue);
}

void UpdaterLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                         double progress, const juce::String& text)
{
    const juce::Colour background = bar.findColour(juce::ProgressBar::backgroundColourId);
    const juce::Colour foreground = bar.findColour(juce::ProgressBar::foregroundColourId);
    g.fillAll(background);
    const double clamped = std::isnan(progress) ? 0.0 : std::min(1.0, std::max(0.0, progress));
    g.setColour(foreground);
    g.fillRect(0, 0, static_cast<int>(width * clamped), height);
    if (text.isNotEmpty())
    {
        g.setColour(juce::Colour::contrasting(background, foreground));
        g.setFont(static_cast<float>(height) * 0.6f);
        g.drawText(text, 0, 0, width, height, juce::Justification::centred, false);
    }
}

UpdaterWindow::UpdaterWindow(const std::string& sku)
    : juce::DocumentWindow("Auto Update", juce::Colours::lightgrey, juce::DocumentWindow::closeButton, false)
    , mPanel(
          "main", [this] { LaunchManualInstall(); }, [this] { closeButtonPressed(); })
    , mManager("", ResourcesServerHost())
    , mProductSku(sku)
{
    // A window on the desktop is replaced by a new native window (and the
    // native title bar's change even shows it) whenever either setting
    // changes. Both are made before the window is added, so that the program
    // has one native window, shown once: a close sent to the window the user
    // sees is never lost with a replaced one.
    setUsingNativeTitleBar(true);
    setAlwaysOnTop(true);
    addToDesktop();
}

UpdaterWindow::~UpdaterWindow()
{
    Terminate();
    if (mInstallUnderWayAtClose)
    {
        // The install a close found under way ends first, behind the
        // program's back: the window goes now, not once it has ended (a
        // window that stays, answering nothing, would look frozen). Then the
        // package and confirmation go, as every other download's do.
        removeFromDesktop();
        mManager.FinishInstalls();
        mManager.CancelDownload(mProductSku);
    }
    clearContentComponent();
}

void UpdaterWindow::Terminate()
{
    stopTimer();
    static_cast<EventSource<um::ProductChangedEvent>&>(mManager).RemoveListener(this);
}

bool UpdaterWindow::Init()
{
    mPanel.setSize(kWidth, kHeight);
    if (!mManager.GetLogProblem().empty())
    {
        // Nothing a run does could be traced: none starts. The window says
        // which folder and why; the records went to standard error.
        mPackageClaimed = false;
        Show();
        ShowUpdateFailed(mManager.GetLogProblem());
        return true;
    }
    mManager.SetAdditionalProducts({mProductSku});
    mManager.Update(mProductSku);
    static_cast<EventSource<um::ProductChangedEvent>&>(mManager).AddListener(this);
    um::UpdateStatus status = um::Unknown;
    try
    {
        status = mManager.GetProduct(mProductSku).mInstaller.GetStatus();
    }
    catch (const std::out_of_range&)
    {
        ExitStatus() = 1;
        return false;
    }
    if (status == um::Unknown || status == um::OsNotSupported || status == um::Error)
    {
        // The manager's lines above say why.
        BOOST_LOG_SEV(um::app::get(), boost::log::trivial::error)
            << "No update of " << um::LogField(mProductSku) << ": its status is " << um::ToString(status);
        ExitStatus() = 1;
        return false;
    }
    if (!mManager.LaunchDownload(mProductSku, true))
    {
        const um::ProductModel& product = mManager.GetProduct(mProductSku);
        if (product.mFailureReason.empty())
        {
            BOOST_LOG_SEV(um::app::get(), boost::log::trivial::error)
                << "No update of " << um::LogField(mProductSku) << ": its download did not start";
            ExitStatus() = 1;
            return false;
        }
        // A file in the place of the package's lock file blocks every
        // update until the user removes it, and another run may be
        // installing the package: the window says which and why. Nothing of
        // the package is this run's to remove.
        mPackageClaimed = false;
        Show();
        if (product.mInstalledByAnotherRun)
        {
            BOOST_LOG_SEV(um::app::get(), boost::log::trivial::error)
                << "No update of " << um::LogField(mProductSku) << ": " << um::LogField(product.mFailureReason);
            ShowNoUpdate(product.mFailureReason);
        }
        else
            ShowUpdateFailed(product.mFailureReason);
        return true;
    }
    mPanel.SetMessage(kDownloading);
    Show();
    return true;
}

void UpdaterWindow::Show()
{
    centreWithSize(mPanel.getWidth(), mPanel.getHeight());
    setContentNonOwned(&mPanel, true);
    setVisible(true);
    toFront(true);
    startTimer(kTimerPeriodMs);
}

void UpdaterWindow::timerCallback()
{
    // A close (or click) the X library read off the connection meanwhile is
    // handled now, not when the next event happens to arrive.
    DispatchHeldWindowEvents();
    if (!isTimerRunning())
        return;  // one of them closed the window
    ShowLostRecords();
    if (mManager.Count() > 0)
        FollowTheProduct();
    // A failed update stays on screen until the user closes the window, or
    // for a while.
    if (mFailureShown && std::chrono::steady_clock::now() - mFailureShownAt >= kFailureShownFor)
        mQuitRequested = true;
    if (mQuitRequested)
        closeButtonPressed();
}

void UpdaterWindow::FollowTheProduct()
{
    mManager.ProcessState();
    mManager.ProcessCompletedInstallers();
    const um::ProductModel& product = mManager.Product(0);
    switch (product.mInstaller.GetStatus())
    {
    case um::DownloadInProgress:
        mPanel.SetProgress(product.mDownloader->GetProgress());
        break;
    case um::DownloadFailed:
    case um::Error:
        if (mInstallLaunched)
        {
            mPanel.SetMessage(kInstallFailed);
            mPanel.ShowManualInstall(true);
        }
        else
        {
            ShowUpdateFailed(product.mFailureReason);
        }
        break;
    case um::InstallInProgress:
        if (product.mInstaller.GetProgress() >= 0.0)
            mPanel.SetProgress(product.mInstaller.GetProgress());
        break;
    default:
        break;
    }
}

void UpdaterWindow::notify(const um::ProductChangedEvent&)
{
    const um::ProductModel& product = mManager.Product(0);
    const um::UpdateStatus status = product.mInstaller.GetStatus();
    switch (status)
    {
    case um::UpdateNeeded:
        if (mInstallLaunched && !mInstallCompleted && product.mInstaller.GetInstallResult() == um::UpdateNeeded)
        {
            // The install found no package, or another one: it went or
            // changed after its download.
            ShowUpdateFailed(product.mFailureReason);
            break;
        }
        [[fallthrough]];
    case um::DownloadInProgress:
        mPanel.SetMessage(kDownloading);
        mPanel.SetProgress(product.mDownloader->GetProgress());
        break;
    case um::DownloadFailed:
    case um::Error:
        mPanel.SetProgress(0.0);
        if (mInstallLaunched)
        {
            mPanel.SetMessage(kInstallFailed);
            mPanel.ShowManualInstall(true);
        }
        else
        {
            ShowUpdateFailed(product.mFailureReason);
        }
        break;
    case um::InstallerAvailable:
        if (!mInstallLaunched)
        {
            mInstallLaunched = true;
            mManager.LaunchInstall(mProductSku, true);
            mPanel.SetMessage(kInstalling);
            mPanel.SetProgress(kNoProgress);
        }
        break;
    case um::InstallInProgress:
        mPanel.SetMessage(kInstalling);
        if (product.mInstaller.GetProgress() >= 0.0)
            mPanel.SetProgress(product.mInstaller.GetProgress());
        break;
    case um::InstallComplete:
        mManager.CancelDownload(mProductSku);
        mInstallCompleted = true;
        mShouldRelaunch = true;
        mQuitRequested = true;
        closeButtonPressed();
        break;
    default:
        std::cout << "Update status not handled: " << static_cast<int>(status);
        break;
    }
}

void UpdaterWindow::ShowUpdateFailed(const std::string& reason)
{
    if (mFailureShown)
        return;
    BOOST_LOG_SEV(um::app::get(), boost::log::trivial::error) << "Update failed: " << um::LogField(reason);
    ShowNoUpdate(reason.empty() ? std::string(kUpdateFailed) : std::string(kUpdateFailed) + "\n" + reason);
}

void UpdaterWindow::ShowNoUpdate(const std::string& message)
{
    if (mFailureShown)
        return;
    mFailureShown = true;
    mFailureShownAt = std::chrono::steady_clock::now();
    // A failed download is a failed update: the product must not take it
    // for a success.
    ExitStatus() = 1;
    mPanel.SetProgress(0.0);
    mPanel.SetMessage(message);
    mPanel.ShowQuitOnly();
    // No later run resumes what this one leaves: its files go now.
    if (mPackageClaimed)
        mManager.CancelDownload(mProductSku);
}

void UpdaterWindow::ShowLostRecords()
{
    if (mLostRecordsShown)
        return;
    // Said once; the download or install goes on.
    const std::string lost = um::Log::GetWriteProblem();
    if (lost.empty())
        return;
    mLostRecordsShown = true;
    mPanel.SetNote(lost);
}

void UpdaterWindow::RemoveDownloadedFiles()
{
    if (mInstallCompleted || !mPackageClaimed || mManager.Count() == 0)
        return;
    const um::UpdateStatus status = mManager.Product(0).mInstaller.GetStatus();
    // An install under way keeps its package to its end (the window's
    // destructor waits for it, then removes them).
    if (status == um::InstallerStart || status == um::InstallInProgress)
    {
        mInstallUnderWayAtClose = true;
        BOOST_LOG_SEV(um::app::get(), boost::log::trivial::info)
            << "Closed during the install of " << um::LogField(mProductSku)
            << ": its package goes once the install has ended";
    }
    else
        mManager.CancelDownload(mProductSku);
}

void UpdaterWindow::LaunchManualInstall()
{
    mManager.Update(mProductSku);
    // The system installer's window can then come forward. The window stays
    // the one the user sees (setAlwaysOnTop would replace it).
    if (mManager.LaunchInstall(mProductSku, false))
        StopStayingOnTop(getWindowHandle());
}

void UpdaterWindow::closeButtonPressed()
{
    stopTimer();
    // The next run starts its download afresh: nothing of this one stays.
    RemoveDownloadedFiles();
    juce::JUCEApplicationBase::quit();
}
}  // namespace Updater
}  // namespace Tembrix
