// The platform's exceptions. Units and the platform throw them; every entry point turns them
// into a status code, so none crosses the plug-in boundary.
#pragma once

#include "interface/AudioUnitErrors.h"

// An exception that carries a status code for the host.
class CAException {
public:
    explicit CAException(OSStatus inError) noexcept : mError(inError) {}
    virtual ~CAException() = default;
    OSStatus GetError() const noexcept { return mError; }

private:
    OSStatus mError;
};

// The form the platform's own checks throw; it also names the failed operation, for debugging.
class CAXException : public CAException {
public:
    CAXException(const char* inOperation, OSStatus inError) noexcept
        : CAException(inError), mOperation(inOperation ? inOperation : "") {}
    const char* GetOperation() const noexcept { return mOperation; }

private:
    const char* mOperation;
};

// Throws CAXException when inError is not noErr.
inline void ThrowIfError(OSStatus inError, const char* inOperation) {
    if (inError != noErr) throw CAXException(inOperation, inError);
}
