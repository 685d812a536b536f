// Stand-in for the controller maps until they are built: the process-wide
// repository counted by the references its clients hold, and one client per
// plug-in instance that maps nothing. The plug-in core already calls every
// operation where the real maps will act, so replacing this file with the
// real classes changes no caller.
//
// Threads: the client's operations are called from the audio thread
// (learn, processControl, processMapping) and the GUI thread; the stand-in
// does nothing in them. The repository's reference count is guarded by its
// own lock.
#pragma once

#include <string>

/// Receives the smoothed value of a mapped controller.
class ControlMapHandler
{
public:
    virtual ~ControlMapHandler() = default;
    virtual void handleControl(int index, float value) = 0;
};

/// The process-wide store of controller-map configurations.
class ControlMapRepository
{
public:
    /// Takes a reference, creating the repository on the first one.
    static ControlMapRepository* acquire();
    /// Drops a reference; the last one deletes the repository.
    static void release();
    /// Living references (tests).
    static int references();

    /// Binds the repository to its folder; an absent folder leaves it empty.
    void init(const std::string& folder);
    const std::string& folder() const { return folder_; }
    /// Name of the default configuration; the stand-in has none.
    std::string defaultConfiguration() const { return {}; }

private:
    std::string folder_;
};

/// One instance's view of the controller maps.
class ControlMapClient
{
public:
    enum Type
    {
        kController = 0,
        kNRPN = 1,
    };

    explicit ControlMapClient(ControlMapHandler* handler);
    ~ControlMapClient();
    ControlMapClient(const ControlMapClient&) = delete;
    ControlMapClient& operator=(const ControlMapClient&) = delete;

    bool loadConfiguration(const std::string&) { return false; }
    bool isLearning() const { return false; }
    void setLearntParameter(int) {}
    void learn(int, int, float) {}
    /// The stand-in maps nothing; it keeps the last controller it was
    /// offered so that the routing to the maps can be checked.
    void processControl(int type, int number, float value)
    {
        lastType = type;
        lastNumber = number;
        lastValue = value;
    }
    int lastType = -1;
    int lastNumber = -1;
    float lastValue = 0.0f;
    /// One smoothing step per audio sub-block.
    void processMapping() {}

private:
    ControlMapHandler* handler_;
};
