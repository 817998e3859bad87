// The operations of a plug-in record whose instance is an AUBase: Lookup hands them out by
// selector. Each takes the record as self, calls the unit, and turns any exception into a
// status code.
#pragma once

#include "interface/AudioUnit.h"

struct AUBaseLookup {
    // Any thread. The operation behind inSelector, or null for every selector not in the
    // plug-in interface's table (8, 12, 13 and everything above 18 among them).
    static AudioComponentMethod Lookup(SInt16 inSelector);
};
