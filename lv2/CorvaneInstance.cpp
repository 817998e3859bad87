/*
 * Opens an Audio Unit, wires LV2 ports to it and renders through it, with MIDI notes able to take
 * over one parameter, the fundamental. Construction checks the unit's parameters against the port
 * table, so that one index serves ports and controls alike. A run first brings parameters, bypass
 * and retune mode up to date, then renders call by call with the notes' changes scheduled inside
 * the calls. Values last written are remembered to skip repeats, so whatever moves a parameter by
 * another route must clear that memory. Control port pointers and the notes' fundamental are
 * atomic because a save may overlap a run.
 */
#include "CorvaneInstance.h"

#include "ChangeScheduling.h"
#include "CorvaneComponent.h"
#include "CorvaneEntry.h"
#include "RunSlicer.h"

#include <lv2/urid/urid.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace corvane_lv2 {

namespace {

using corvane::host::HostError;

void Check(OSStatus inStatus, const char* inWhat) {
    if (inStatus != noErr) throw HostError(inWhat, inStatus);
}

// The feature array ends with a null pointer; a null array is taken as an empty one.
const void* FeatureData(const LV2_Feature* const* inFeatures, const char* inURI) {
    for (auto feature = inFeatures; feature && *feature; ++feature) {
        if (std::strcmp((*feature)->URI, inURI) == 0) return (*feature)->data;
    }
    return nullptr;
}

} // namespace

// The variant is kept by reference and must outlive the instance. A throw from here on destroys
// the members already built, so the unit and module need no cleanup of their own.
CorvaneInstance::CorvaneInstance(const Variant& inVariant, double inSampleRate,
                                 const LV2_Feature* const* inFeatures)
    : mVariant(inVariant), mModule(CorvaneFactory),
      mUnit(mModule.Factory(), kCorvaneComponentDescription) {
    const auto parameters = mUnit.ReadParameters(kAudioUnitScope_Global);
    if (parameters.size() != kControlPortCount) {
        throw std::runtime_error("the unit publishes another number of parameters than the "
                                 "plug-in has ports for");
    }
    // Port i, mControls[i] and kParameterIdentities[i] must be the same parameter: ConnectPort
    // later uses the port number directly as the index into mControls.
    for (std::size_t i = 0; i < kControlPortCount; ++i) {
        if (parameters[i].id != kParameterIdentities[i].id)
            throw std::runtime_error("the unit's parameter list is not in the table's order");
        ControlPort& control = mControls[i];
        control.id = parameters[i].id;
        control.minimum = parameters[i].minValue;
        control.maximum = parameters[i].maxValue;
        control.defaultValue = parameters[i].defaultValue;
        control.wholeNumbers = parameters[i].unit == kAudioUnitParameterUnit_Indexed;
        if (parameters[i].id == kFundamentalParam) mFundamentalControl = i;
    }
    // mFundamentalControl starts at 0, which is also a valid index, so the id is compared to tell
    // "found at 0" from "not found".
    if (mControls[mFundamentalControl].id != kFundamentalParam)
        throw std::runtime_error("the unit publishes no fundamental frequency");
    // Notes are held to the fundamental's published range.
    mFollower = corvane::midi::NoteFollower(mControls[mFundamentalControl].minimum,
                                            mControls[mFundamentalControl].maximum);
    Check(mUnit.SetStreamFormat(inSampleRate, mVariant.channels), "setting the stream format");
    Check(mUnit.GetPropertyValue(kAudioUnitProperty_MaximumFramesPerSlice, kAudioUnitScope_Global,
                                 0, mMaxFramesPerSlice),
          "reading the maximum frames per slice");
    if (mMaxFramesPerSlice == 0) throw std::runtime_error("the unit renders no frames per slice");
    mProcessor = std::make_unique<corvane::host::BlockProcessor>(mUnit, mVariant.channels);
    // Without a URID map no MIDI event can be recognised; MIDI is then ignored.
    const auto* map = static_cast<const LV2_URID_Map*>(FeatureData(inFeatures, LV2_URID__map));
    mStateURIDs.Map(map);
    mMidiURIDs.Map(map);
}

// Members go in reverse order of declaration: the processor before the unit it was built on, and
// the unit before the module whose factory made it. Keep that order in the header.
CorvaneInstance::~CorvaneInstance() = default;

// The tests run upwards through the port numbers, and each range relies on the earlier ones having
// failed. In stereo, port AudioInputPort(0) + 1 is below AudioInputPort(2) and lands in
// mInputs[1].
void CorvaneInstance::ConnectPort(std::uint32_t inPort, void* inData) noexcept {
    if (inPort < kControlPortCount) {
        // Only the address is kept; Run and Save read the value through it when they need it.
        mControls[inPort].value.store(static_cast<const float*>(inData), std::memory_order_relaxed);
    } else if (inPort < AudioInputPort(mVariant.channels)) {
        mInputs[inPort - AudioInputPort(0)] = static_cast<const float*>(inData);
    } else if (inPort < AddedPortIndex(mVariant, AddedPort::Enabled)) {
        mOutputs[inPort - AudioOutputPort(mVariant, 0)] = static_cast<float*>(inData);
    } else if (inPort == AddedPortIndex(mVariant, AddedPort::Enabled)) {
        mEnabled = static_cast<const float*>(inData);
    } else if (inPort == AddedPortIndex(mVariant, AddedPort::MidiInput)) {
        mMidiInput = static_cast<const LV2_Atom_Sequence*>(inData);
    } else if (inPort == AddedPortIndex(mVariant, AddedPort::FollowMidi)) {
        mFollowMidi = static_cast<const float*>(inData);
    } else if (inPort == AddedPortIndex(mVariant, AddedPort::PitchBendRange)) {
        mPitchBendRange = static_cast<const float*>(inData);
    } else if (inPort == AddedPortIndex(mVariant, AddedPort::RingThrough)) {
        mRingThrough = static_cast<const float*>(inData);
    }
}

bool CorvaneInstance::Activate() noexcept {
    // A second activation without a deactivation between uninitializes first, so the unit still
    // starts afresh.
    if (mActive) mUnit.Uninitialize();
    // Stays false when the unit refuses, so that Deactivate does not uninitialize a unit that was
    // never initialized.
    mActive = mUnit.Initialize() == noErr;
    ForgetWrittenControls();
    mRetuneModeGiven.reset();
    mSampleTime = 0.0;
    mFollower.Reset();
    mNotesFundamental.store(std::numeric_limits<float>::quiet_NaN(), std::memory_order_relaxed);
    return mActive;
}

void CorvaneInstance::Deactivate() noexcept {
    if (mActive) mUnit.Uninitialize();
    mActive = false;
}

bool CorvaneInstance::Following() const noexcept {
    // A toggle is on above 0; NaN is off.
    return mFollowMidi && *mFollowMidi > 0.0f;
}

float CorvaneInstance::HeldValue(const ControlPort& inControl, float inPortValue) noexcept {
    // The unit stores what it is given and its kernel relies on the published ranges, so a
    // host's out-of-range value is held to the range and a NaN becomes the default. A count or
    // a menu entry is rounded to the nearest (an automation curve passing 2.99 means 3).
    const float value = std::isnan(inPortValue)
                            ? inControl.defaultValue
                            : std::clamp(inPortValue, inControl.minimum, inControl.maximum);
    // std::round takes halves away from zero, so 2.5 becomes 3. Rounding comes after the clamp.
    return inControl.wholeNumbers ? std::round(value) : value;
}

void CorvaneInstance::WriteControls(bool inFollowing) noexcept {
    for (ControlPort& control : mControls) {
        const float* port = control.value.load(std::memory_order_relaxed);
        // An unconnected port leaves its parameter as the unit has it, and for the fundamental
        // that holds even when notes have sounded.
        if (!port) continue;
        float value = HeldValue(control, *port);
        // Once a note has sounded, the notes rule the fundamental, not its port.
        if (&control == &mControls[mFundamentalControl] && inFollowing && mFollower.HasSounded())
            value = mFollower.Fundamental();
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
        // Equal bits are skipped only if the last write succeeded; a refused value is offered
        // again on the next run.
        if (control.written && control.writtenBits == bits) continue;
        control.written = mUnit.SetParameter(control.id, kAudioUnitScope_Global, 0, value) == noErr;
        control.writtenBits = bits;
    }
}

void CorvaneInstance::ForgetWrittenControls() noexcept {
    for (ControlPort& control : mControls)
        control.written = false;
}

void CorvaneInstance::WriteEnabled() noexcept {
    if (!mEnabled) return;
    // A toggle is on above zero; a NaN counts as the default, on.
    const bool bypassed = *mEnabled <= 0.0f;
    if (bypassed == mBypassed) return;
    if (mUnit.SetPropertyValue(kAudioUnitProperty_BypassEffect, kAudioUnitScope_Global, 0,
                               UInt32{bypassed}) == noErr) {
        // Recorded only on success, so a refused change is tried again on the next run.
        mBypassed = bypassed;
    }
}

void CorvaneInstance::WriteRetuneMode() noexcept {
    // A toggle is on above zero; unconnected or NaN, it is off, the default.
    const CorvaneRetuneMode mode =
        mRingThrough && *mRingThrough > 0.0f ? kCorvaneRetune_RingThrough : kCorvaneRetune_Clear;
    if (mRetuneModeGiven == mode) return;
    // The unit takes the mode at the start of its next render call. A unit that refuses it
    // keeps its own; it is not asked again until the port changes.
    mUnit.SetPropertyValue(kCorvaneProperty_RetuneMode, kAudioUnitScope_Global, 0, UInt32{mode});
    mRetuneModeGiven = mode;
}

void CorvaneInstance::Run(std::uint32_t inFrames) noexcept {
    if (inFrames == 0) return;
    for (std::uint32_t channel = 0; channel < mVariant.channels; ++channel) {
        // One missing audio buffer ends the run before anything is written; control changes then
        // wait for a run with every channel connected.
        if (!mInputs[channel] || !mOutputs[channel]) return;
    }
    const bool following = Following();
    // Switched off, the notes are forgotten: switched on again, the port rules until a note.
    if (!following) mFollower.Reset();
    mFollower.SetBendRange(mPitchBendRange ? *mPitchBendRange
                                           : Appended(AddedPort::PitchBendRange).defaultValue);
    // This comes after the follower's reset, since WriteControls asks it whether a note has
    // sounded, and before the loop, so that this run's note changes follow the port values.
    WriteControls(following);
    WriteEnabled();
    WriteRetuneMode();
    MidiReader midi(following ? mMidiInput : nullptr, mMidiURIDs);
    corvane::midi::RunSlicer slicer(mFollower, inFrames, mMaxFramesPerSlice);
    std::array<const float*, kMaxChannels> inputs{};
    std::array<float*, kMaxChannels> outputs{};
    corvane::midi::RenderCall call;
    while (slicer.NextCall(midi, call)) {
        for (std::size_t k = 0; k < call.changes.size(); ++k) {
            AudioUnitParameterEvent& event = mEvents[k];
            event.scope = kAudioUnitScope_Global;
            event.element = 0;
            event.parameter = mControls[mFundamentalControl].id;
            event.eventType = kParameterEvent_Immediate;
            // The offset counts from the start of the render call, not of the run: in a call
            // starting at frame 512, a change at run frame 600 has offset 88.
            event.eventValues.immediate.bufferOffset = call.changes[k].offset;
            event.eventValues.immediate.value = call.changes[k].value;
        }
        const auto schedule = [this](std::span<const corvane::midi::CallChange> inChanges) {
            // Events are taken from the front of mEvents whatever span is passed, so the span must
            // begin at the call's first change.
            return mUnit.ScheduleParameters(mEvents.data(), UInt32(inChanges.size())) == noErr;
        };
        // A change the unit refused is set at once, at the start of the piece it begins.
        const auto setNow = [this](float inValue) {
            mUnit.SetParameter(mControls[mFundamentalControl].id, kAudioUnitScope_Global, 0,
                               inValue);
        };
        const auto render = [&](std::uint32_t inStart, std::uint32_t inLength) {
            for (std::uint32_t channel = 0; channel < mVariant.channels; ++channel) {
                // Two offsets add up: for a call starting at frame 512 and a piece starting 100
                // frames into it, the pointers stand at frame 612 of the host's buffers. The
                // sample time adds only inStart, because mSampleTime already includes the run's
                // earlier calls.
                inputs[channel] = mInputs[channel] + call.start + inStart;
                outputs[channel] = mOutputs[channel] + call.start + inStart;
            }
            if (mProcessor->Process(inputs.data(), outputs.data(), inLength,
                                    mSampleTime + inStart) != noErr) {
                for (std::uint32_t channel = 0; channel < mVariant.channels; ++channel)
                    std::fill_n(outputs[channel], inLength, 0.0f);
            }
        };
        corvane::midi::RenderCallWithChanges(call, schedule, setNow, render);
        // The unit's fundamental is now what the notes made it, not what writtenBits says. Without
        // this, a port still at 440 after notes moved the unit to 220 would look unchanged, and
        // its value would not be written when the port rules again.
        if (!call.changes.empty()) mControls[mFundamentalControl].written = false;
        // Advanced only after the call is rendered, because the pieces use it as the time of the
        // call's first frame.
        mSampleTime += call.frames;
    }
    mNotesFundamental.store(following && mFollower.HasSounded()
                                ? mFollower.Fundamental()
                                : std::numeric_limits<float>::quiet_NaN(),
                            std::memory_order_relaxed);
}

LV2_State_Status CorvaneInstance::Save(LV2_State_Store_Function inStore,
                                       LV2_State_Handle inHandle) {
    std::array<ParameterSetting, kControlPortCount> settings{};
    std::size_t count = 0;
    // Loaded once, so the NaN test and the value stored agree even if a run publishes another in
    // between.
    const float notesFundamental = mNotesFundamental.load(std::memory_order_relaxed);
    for (const ControlPort& control : mControls) {
        const float* port = control.value.load(std::memory_order_relaxed);
        // The notes' value wins over the port's, and is saved even when that port is unconnected.
        if (&control == &mControls[mFundamentalControl] && !std::isnan(notesFundamental)) {
            settings[count++] = {control.id, notesFundamental};
        } else if (port) {
            settings[count++] = {control.id, HeldValue(control, *port)};
        }
    }
    // Unconnected ports add no entry, so only the first count settings are handed on.
    return SaveClassInfo(mUnit, mStateURIDs, std::span(settings.data(), count), inStore, inHandle);
}

LV2_State_Status CorvaneInstance::Restore(LV2_State_Retrieve_Function inRetrieve,
                                          LV2_State_Handle inHandle) {
    // The restored state may differ from what the ports last wrote, so the next run writes every
    // connected port again, and those values then replace the restored ones.
    ForgetWrittenControls();
    return RestoreClassInfo(mUnit, mStateURIDs, inRetrieve, inHandle);
}

} // namespace corvane_lv2
