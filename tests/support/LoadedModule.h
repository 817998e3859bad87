// The effect module this build made (CORVANE_MODULE_PATH), opened once per test program and
// reached only through its factory, as a host reaches it.
#pragma once

#include "CorvaneComponent.h"
#include "host/PlugInModule.h"

inline corvane::host::PlugInModule& LoadedModule() {
    static corvane::host::PlugInModule module(CORVANE_MODULE_PATH, kCorvaneFactoryName);
    return module;
}
