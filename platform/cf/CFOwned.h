// One owned reference to a property-list value: the reference a Create or Copy call hands over
// (or one taken with CFRetained), released when the holder goes. The one owning handle for
// these values, for the platform, the hosts, the plug-ins and the tests alike.
#pragma once

#include "cf/PropertyList.h"

#include <memory>
#include <type_traits>

struct CFReleaser {
    void operator()(CFTypeRef inValue) const noexcept { CFRelease(inValue); }
};

// CFOwned<CFDictionaryRef> owns one reference to a dictionary; null owns nothing.
template <typename Ref> using CFOwned = std::unique_ptr<std::remove_pointer_t<Ref>, CFReleaser>;

// Takes a reference of its own to inValue (which may be null) and owns it.
template <typename Ref> CFOwned<Ref> CFRetained(Ref inValue) noexcept {
    CFRetain(inValue);
    return CFOwned<Ref>(inValue);
}
