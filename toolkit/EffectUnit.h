// The effect as the command-line host drives it: its module loaded through the factory, and
// instances reached only through the host-side library and the plug-in record. Every failure
// becomes a ToolkitError that names the unit's status.
#pragma once

#include "CorvaneProperties.h"
#include "ParameterValues.h"
#include "ToolkitError.h"
#include "cf/CFOwned.h"
#include "cf/PropertyList.h"
#include "host/AudioUnitHost.h"

#include <memory>
#include <string>
#include <vector>

// A ToolkitError (effect) for a status that the unit answered, which it keeps.
class EffectStatusError : public ToolkitError {
public:
    EffectStatusError(OSStatus status, const std::string& message)
        : ToolkitError(ErrorKind::kModule, message), mStatus(status) {}
    OSStatus Status() const noexcept { return mStatus; }

private:
    OSStatus mStatus;
};

// Throws EffectStatusError "<what>: the effect answered <status name>" unless status is 0.
void CheckStatus(OSStatus status, const std::string& what);

class EffectModule {
public:
    // Loads the module at path, or, when path is empty, the one built with this program (or
    // one of the same name next to it). Throws ToolkitError (effect) when none loads.
    explicit EffectModule(const std::string& path);
    EffectModule(const EffectModule&) = delete;
    EffectModule& operator=(const EffectModule&) = delete;

    AudioComponentFactoryFunction Factory() const noexcept { return mModule->Factory(); }
    const std::string& Path() const noexcept { return mPath; }

private:
    std::string mPath;
    std::unique_ptr<corvane::host::PlugInModule> mModule;
};

// One open instance. Host thread only.
class EffectUnit {
public:
    // Opens an instance and reads its parameter descriptions. Throws ToolkitError (effect).
    explicit EffectUnit(const EffectModule& module);
    EffectUnit(const EffectUnit&) = delete;
    EffectUnit& operator=(const EffectUnit&) = delete;

    corvane::host::AudioUnitInstance& Instance() noexcept { return mInstance; }

    // The global parameters as the unit describes them, with their option spellings.
    const std::vector<ParameterOption>& Parameters() const noexcept { return mParameters; }

    void SetParameter(AudioUnitParameterID id, AudioUnitParameterValue value);
    AudioUnitParameterValue GetParameter(AudioUnitParameterID id) const;
    // The current value of every parameter, in the order of Parameters().
    std::vector<AudioUnitParameterValue> CurrentValues() const;

    // Sets the stream format of the input and the output (channels of 32-bit float at
    // sampleRate) and initializes; uninitializes first when needed.
    void Prepare(double sampleRate, UInt32 channels);
    // Sets the stream format of one channel at sampleRate without initializing (for what the
    // unit publishes at a rate); uninitializes first when needed.
    void SetSampleRate(double sampleRate);
    void Unprepare();
    // The most frames the unit renders in one call.
    UInt32 MaximumFramesPerSlice() const;
    // The centre frequency in Hz of each slot below the number of filters, as the unit publishes
    // it for its present parameters and sample rate (44100 Hz until one is set); 0 for
    // a slot that does not run.
    std::vector<double> SlotFrequencies() const;

    // How the bank takes a change that reshapes it (the unit's kCorvaneProperty_RetuneMode; not
    // part of the saved state). A unit without the property always clears, so for it setting
    // kCorvaneRetune_Clear succeeds and reading gives it. Throws EffectStatusError naming the
    // status when the unit refuses.
    void SetRetuneMode(CorvaneRetuneMode mode);
    CorvaneRetuneMode RetuneMode() const;

    // The class-info dictionary: the unit's saved state.
    CFOwned<CFDictionaryRef> SaveState() const;
    // Restores a state; throws ToolkitError (preset file) naming source when the state is not
    // this effect's, or when the unit refuses it.
    void RestoreState(CFDictionaryRef state, const std::string& source);
    // The present preset's name, and setting it (as a user preset).
    std::string PresetName() const;
    void SetPresetName(const std::string& name);

private:
    corvane::host::AudioUnitInstance mInstance;
    std::vector<ParameterOption> mParameters;
};
