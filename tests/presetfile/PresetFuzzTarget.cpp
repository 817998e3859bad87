// The preset-file reader under arbitrary bytes, XML and binary property lists alike: every
// input is converted to a state dictionary or refused with a preset-file error. Anything else
// (another error, a crash, a hang, a memory blow-up, and under the sanitizers every read past a
// buffer) is a finding.

// The checks are the target's findings, so they stay on in every build type.
#undef NDEBUG
#include <cassert>

#include "PresetFile.h"
#include "ToolkitError.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* inData, std::size_t inSize) {
    const std::string text(reinterpret_cast<const char*>(inData), inSize);
    try {
        const CFOwned<CFDictionaryRef> state = StateFromPresetText(text, "fuzz");
        assert(state && CFGetTypeID(state.get()) == CFDictionaryGetTypeID() &&
               "accepted without a dictionary");
    } catch (const ToolkitError& error) {
        if (error.Kind() != ErrorKind::kPreset) std::fprintf(stderr, "%s\n", error.what());
        assert(error.Kind() == ErrorKind::kPreset && "refused with another kind of error");
    }
    return 0;
}
