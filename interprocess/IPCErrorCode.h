// Result of every message-client operation: a value and a detail text.
#pragma once

#include <cstdint>
#include <string>

namespace Tembrix {
namespace IPC {
enum IPCErrorCodeEnum : std::int32_t
{
    NoError = 0,
    UnknownError = 1,
    ConnectionFailed = 2,
    Timeout = 3,
    OperationInProgress = 4,
    NoMessageSent = 5,
    MalformedMessage = 6
};

/// Texts of the values 0..6, in order (the text of 2 ends with a blank).
extern const char* const IPCErrorCodeMessages[7];

class IPCErrorCode
{
public:
    IPCErrorCode(IPCErrorCodeEnum value, const std::string& detail);
    virtual ~IPCErrorCode();

    /// True when the operation failed (the value is not 0).
    explicit operator bool() const { return mValue != NoError; }
    /// Compares the values only.
    bool operator==(const IPCErrorCode& other) const { return mValue == other.mValue; }
    bool operator!=(const IPCErrorCode& other) const { return !(*this == other); }

    IPCErrorCodeEnum GetValue() const { return mValue; }
    /// The table text of values 1..6 (nothing for 0), then the detail.
    std::string GetErrorMessage() const;
    /// The table text of values 1..6, "" otherwise.
    static std::string GetErrorMessage(IPCErrorCodeEnum value);

    /// Value 0, empty detail: what every successful operation returns.
    static const IPCErrorCode ok;

private:
    IPCErrorCodeEnum mValue;
    std::string mDetail;
};
}  // namespace IPC
}  // namespace Tembrix
