/*
 * Instantiates the SDK's factory and selector-dispatch templates for Corvane, so both entry points
 * serve the same class.
 */
#include "CorvaneEntry.h"

#include "Corvane.h"
#include "sdk/APFactory.h"
#include "sdk/AUBaseLookup.h"
#include "sdk/ComponentEntryPoint.h"

AudioComponentPlugInInterface* CorvaneFactory(const AudioComponentDescription* inDescription) {
    return APFactory<AUBaseLookup, Corvane>::Factory(inDescription);
}

OSStatus CorvaneEntry(ComponentParameters* inParameters, Corvane* inThis) {
    // Passed on without being dereferenced, since inThis is null for open.
    return ComponentEntryPoint<Corvane>::Dispatch(inParameters, inThis);
}
