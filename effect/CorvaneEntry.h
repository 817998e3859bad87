// Corvane's two entry points: the factory its module exports, and the older component entry that
// is linked in but not exported.
#pragma once

#include "interface/AudioComponent.h"
#include "interface/Components.h"

class Corvane;

// The module's only exported symbol. Returns a new plug-in record with room for one Corvane, or
// null when memory runs out; the description is not examined. Any thread.
extern "C" __attribute__((visibility("default"))) AudioComponentPlugInInterface*
CorvaneFactory(const AudioComponentDescription* inDescription);

// The older component entry: a selector and its arguments in inParameters, the instance's object
// in inThis (null for open). Host thread.
OSStatus CorvaneEntry(ComponentParameters* inParameters, Corvane* inThis);
