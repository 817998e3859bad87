// Where a host gets a component's factory: from a loadable module found by path, or from a
// factory linked into the program itself.
#pragma once

#include "interface/AudioComponent.h"

#include <string>

namespace corvane::host {

class PlugInModule {
public:
    // Loads the module at inPath and finds the factory exported as inFactoryName. Throws
    // HostError (kAudio_ParamError, with the loader's message) when either fails. Host thread.
    PlugInModule(const std::string& inPath, const std::string& inFactoryName);
    // A factory linked into the program; nothing is loaded.
    explicit PlugInModule(AudioComponentFactoryFunction inFactory) noexcept;
    // Unloads the module. Every instance opened through it must be closed first.
    ~PlugInModule();
    PlugInModule(const PlugInModule&) = delete;
    PlugInModule& operator=(const PlugInModule&) = delete;

    AudioComponentFactoryFunction Factory() const noexcept { return mFactory; }

private:
    void* mLibrary = nullptr;
    AudioComponentFactoryFunction mFactory = nullptr;
};

} // namespace corvane::host
