// The failures the controller-map repository reports to its callers (the
// MIDI-learn menu shows their text).
#pragma once

#include <stdexcept>

/// A configuration of that name exists already.
class ControlMapAlreadyExists : public std::runtime_error
{
public:
    ControlMapAlreadyExists()
        : std::runtime_error("could not add configuration, already exists")
    {}
};

/// No configuration of that name exists (update or remove).
class ControlMapNotFound : public std::runtime_error
{
public:
    explicit ControlMapNotFound(const char* text)
        : std::runtime_error(text)
    {}
    static constexpr const char* kUpdateText = "could not save configuration, does not exists";
    static constexpr const char* kRemoveText = "could not remove configuration, does not exists";
};

/// A configuration name that cannot be a file name inside the "control"
/// folder: empty, a leading dot, a path separator or a control character.
class ControlMapInvalidName : public std::runtime_error
{
public:
    ControlMapInvalidName()
        : std::runtime_error("could not add configuration, the name is not a valid file name")
    {}
};
