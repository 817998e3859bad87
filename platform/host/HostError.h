// The failure that the host-side library throws from its constructors and conveniences: a
// message and the status code behind it.
#pragma once

#include "interface/AudioUnitErrors.h"

#include <stdexcept>
#include <string>

namespace corvane::host {

class HostError : public std::runtime_error {
public:
    HostError(const std::string& inWhat, OSStatus inStatus)
        : std::runtime_error(inWhat + " (status " + std::to_string(inStatus) + ")"),
          mStatus(inStatus) {}
    OSStatus Status() const noexcept { return mStatus; }

private:
    OSStatus mStatus;
};

} // namespace corvane::host
