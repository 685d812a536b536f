/*
 * Maps each error value to a fixed text and joins it with the code's detail; the shared ok
 * instance stands for success.
 */
#include "IPCErrorCode.h"

namespace Tembrix {
namespace IPC {
const char* const IPCErrorCodeMessages[7] = {
    "No error.",
    "Unknown error.",
    "Connection to server process failed. ",
    "Timeout while waiting for a reply.",
    "Another operation is in progress.",
    "Tried to receive a reply but not message was sent.",
    "The received message is malformed.",
};

const IPCErrorCode IPCErrorCode::ok(NoError, std::string());

IPCErrorCode::IPCErrorCode(IPCErrorCodeEnum value, const std::string& detail)
    : mValue(value)
    , mDetail(detail)
{}

IPCErrorCode::~IPCErrorCode() = default;

std::string IPCErrorCode::GetErrorMessage(IPCErrorCodeEnum value)
{
    // NoError and any value past the table give an empty text.
    if (value < UnknownError || value > MalformedMessage)
        return {};
    return IPCErrorCodeMessages[value];
}

std::string IPCErrorCode::GetErrorMessage() const
{
    // The detail is appended with no separator between it and the table text.
    return GetErrorMessage(mValue) + mDetail;
}
}  // namespace IPC
}  // namespace Tembrix
