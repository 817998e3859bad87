// One owned reference to a property-list value, released when the holder goes.
#pragma once

#include "cf/PropertyList.h"

#include <memory>
#include <type_traits>

namespace corvane_lv2 {

struct CFReleaser {
    void operator()(const void* inValue) const noexcept { CFRelease(inValue); }
};

template <typename Ref> using CFOwned = std::unique_ptr<std::remove_pointer_t<Ref>, CFReleaser>;

} // namespace corvane_lv2
