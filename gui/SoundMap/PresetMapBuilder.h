// The map rebuild: loads every preset into a feature vector, places the
// presets with the MDS scaler, writes "presetCache.dat" and paints and writes
// "mapBackground.png", on a worker thread behind a modal progress window.
//
// Cancel: every step asks for a stop request while it works (between
// presets, blocks of rows of every scaling step, and background entries), so
// a cancel ends it within a fraction of a second, and the remaining steps are
// skipped; files are written only by a step that finished. The window waits
// for the worker to notice and never kills it, so the process lock is always
// released by its taker.
//
// Threads: the builder is created, launched and deleted on the GUI thread;
// the steps run on its worker. Templates over the support type (the plug-in's
// ISoundMapSupport, a stand-in in tests).
#pragma once

#include "MDSScaler.h"
#include "PresetCacheBuild.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/// Status texts of the four steps, in order.
extern const char* const kStepMessages[4];

/// How a rebuild ended.
enum class MapBuildResult
{
    Completed,  ///< every step ran and both files were written
    Stopped,    ///< a stop request ended it; finished steps' files stay written
    Failed,     ///< a file could not be written, or a preset load threw
};

/// Progress fractions at the start of each step; within a step the
/// progress moves from its fraction towards the next one as its work gets
/// done (presets loaded, scaling blocks, background entries).
constexpr double kStepProgress[4] = {0.0, 0.25, 0.5, 0.75};

/// The rebuild's steps, without a window. `Progress` offers setProgress
/// (double), setStatusMessage (juce::String) and threadShouldExit (), like
/// the framework's thread with progress window. Exceptions of the support
/// pass through (the process lock is released first).
template<class Support, class Progress>
MapBuildResult RunMapBuildSteps(Support& support, Progress& progress, CPresetCache& cache, FeatureVectors& vectors)
{
    const CPresetCache::StopCheck stop = [&progress] { return progress.threadShouldExit(); };
    const auto beginStep = [&progress](int step) {
        progress.setProgress(kStepProgress[step]);
        progress.setStatusMessage(kStepMessages[step]);
    };
    // The part `done` (0..1) of a step, as the window's fraction.
    const auto within = [&progress](int step) {
        return [&progress, step](double done) {
            progress.setProgress(kStepProgress[step] + (kStepProgress[step + 1] - kStepProgress[step]) * done);
        };
    };

    if (stop())
        return MapBuildResult::Stopped;
    beginStep(0);
    if (!cache.buildCache(support, vectors, stop, within(0)) || stop())
        return MapBuildResult::Stopped;

    beginStep(1);
    std::vector<MapPoint> points;
    {
        CMDSScalerEngine engine;
        engine.setStopCheck(stop);
        engine.setProgressReport(within(1));
        engine.scale(points, vectors);
    }
    if (stop())
        return MapBuildResult::Stopped;
    if (!cache.updateCache(support, points))
        return MapBuildResult::Failed;

    if (stop())
        return MapBuildResult::Stopped;
    beginStep(2);
    if (!cache.computeBackImage(support, stop, within(2)))
        return stop() ? MapBuildResult::Stopped : MapBuildResult::Failed;

    beginStep(3);
    return MapBuildResult::Completed;
}

/// The worker's body: the steps, with an exception of the support (a preset
/// load that throws) ending the rebuild as Failed instead of leaving the thread.
template<class Support, class Progress>
MapBuildResult RunMapBuild(Support& support, Progress& progress, CPresetCache& cache, FeatureVectors& vectors) noexcept
{
    try
    {
        return RunMapBuildSteps(support, progress, cache, vectors);
    }
    catch (...)
    {
        return MapBuildResult::Failed;
    }
}

template<class Support> class PresetMapBuilderT : public juce::ThreadWithProgressWindow
{
public:
    /// The wait after a cancel: until the worker stops (it checks often).
    static constexpr int kWaitForWorker = -1;

    explicit PresetMapBuilderT(Support& s)
        : juce::ThreadWithProgressWindow("busy...", true, true, kWaitForWorker, "Cancel")
        , support(s)
    {}

    /// Starts the worker behind the modal progress window and returns; `done`
    /// runs on the GUI thread with true when the work ran to its end (it may
    /// delete the builder).
    void launch(std::function<void(bool completed)> done)
    {
        onDone = std::move(done);
        launchThread(juce::Thread::Priority::normal);
    }

    MapBuildResult getResult() const { return result; }

    void run() override { result = RunMapBuild(support, *this, cache, vectors); }

private:
    void threadComplete(bool userPressedCancel) override
    {
        auto done = std::move(onDone);
        if (done)
            done(!userPressedCancel && result == MapBuildResult::Completed);
    }

    Support& support;
    CPresetCache cache;
    FeatureVectors vectors;
    MapBuildResult result = MapBuildResult::Stopped;
    std::function<void(bool)> onDone;
};
