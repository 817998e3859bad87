// Property-list values as the XML text of the command line's preset files: the one format a
// saved state travels in between the page and the command line.
#pragma once

#include "cf/PropertyList.h"

#include <string>

namespace corvane::web {

// The XML property-list document of a value (strings, numbers, byte strings, arrays and
// dictionaries with string keys). Returns "" for a value a property list cannot hold, and for a
// string or key holding a control character, which no preset file may hold.
std::string PropertyListXml(CFTypeRef inValue);

} // namespace corvane::web
