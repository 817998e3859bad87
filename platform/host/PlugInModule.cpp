/*
 * Resolves a factory pointer from a loaded library or takes one directly, and holds the library
 * open as long as the object lives, since the factory's code resides in it.
 */
#include "host/PlugInModule.h"

#include "host/HostError.h"

#include <dlfcn.h>

namespace corvane::host {

namespace {
std::string LoaderMessage() {
    const char* message = dlerror();
    return message ? message : "unknown loader failure";
}
} // namespace

PlugInModule::PlugInModule(const std::string& inPath, const std::string& inFactoryName) {
    mLibrary = dlopen(inPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mLibrary)
        throw HostError("cannot load " + inPath + ": " + LoaderMessage(), kAudio_ParamError);
    void* symbol = dlsym(mLibrary, inFactoryName.c_str());
    if (!symbol) {
        // The message is copied before dlclose, which may replace the loader's error. The library
        // is closed here because a throwing constructor never reaches the destructor.
        const std::string message = LoaderMessage();
        dlclose(mLibrary);
        throw HostError("no factory " + inFactoryName + " in " + inPath + ": " + message,
                        kAudio_ParamError);
    }
    mFactory = reinterpret_cast<AudioComponentFactoryFunction>(symbol);
}

PlugInModule::PlugInModule(AudioComponentFactoryFunction inFactory) noexcept
    : mFactory(inFactory) {}

PlugInModule::~PlugInModule() {
    if (mLibrary) dlclose(mLibrary);
}

} // namespace corvane::host
