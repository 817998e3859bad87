// A loadable module that uses the property-list library as an effect module does: constant
// strings of its own, values made here and handed to whoever loaded it.

// Its checks stop the test program at once, in every build type: a half-made value handed over
// would fail later and far from the cause.
#undef NDEBUG
#include <cassert>

#include "cf/PropertyList.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

// The address of CFRetain as this module resolves it: the same as the loader's when both use
// the one library.
PROBE_EXPORT const void* ProbeRetainFunction() {
    return reinterpret_cast<const void*>(&CFRetain);
}

// This module's own constant string "name".
PROBE_EXPORT CFStringRef ProbeConstantName() {
    return CFSTR("name");
}

// A saved-state-like dictionary made here from the caller's allocator; the caller owns it.
PROBE_EXPORT CFDictionaryRef ProbeMakeState(CFAllocatorRef allocator) {
    CFMutableDictionaryRef state = CFDictionaryCreateMutable(
        allocator, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFStringRef name = CFStringCreateWithCString(allocator, "Untitled", kCFStringEncodingUTF8);
    const std::int32_t version = 0;
    CFNumberRef number = CFNumberCreate(allocator, kCFNumberSInt32Type, &version);
    assert(state && name && number && "the caller's allocator gave the probe no memory");
    CFDictionarySetValue(state, CFSTR("name"), name);
    CFDictionarySetValue(state, CFSTR("version"), number);
    CFRelease(name);
    CFRelease(number);
    return state;
}

// Drops a reference that the caller hands over.
PROBE_EXPORT void ProbeRelease(CFTypeRef value) {
    assert(value && "nothing to release");
    CFRelease(value);
}
