// Owning handles for property-list values: the one reference that a Create or Copy call hands
// over is released when the handle goes.
#pragma once

#include "cf/PropertyList.h"

#include <memory>
#include <type_traits>

struct CFReleaser {
    void operator()(CFTypeRef value) const noexcept { CFRelease(value); }
};

// CFHandle<CFDictionaryRef> owns one reference to a dictionary.
template <typename Ref> using CFHandle = std::unique_ptr<std::remove_pointer_t<Ref>, CFReleaser>;

