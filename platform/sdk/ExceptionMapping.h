// Turns the exception being handled into the status code a host receives. Call these only
// inside a catch handler; they never throw.
#pragma once

#include "interface/AudioUnitErrors.h"

// At an entry point: a CAException or CAXException gives the status it carries, std::bad_alloc
// kAudio_MemFullError (-108), a thrown 32-bit integer its value, a thrown 16-bit integer its
// value sign-extended, anything else -1.
OSStatus StatusFromCurrentException() noexcept;

// Inside a render call: a thrown 32-bit integer gives its value, anything else -1.
OSStatus RenderStatusFromCurrentException() noexcept;
