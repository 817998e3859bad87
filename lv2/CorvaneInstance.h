// One instance of the LV2 plug-in: an instance of the unit opened through its factory, which is
// linked into the plug-in's shared object, driven only through the host-side library, with the
// LV2 ports wired to it.
#pragma once

#include "CorvanePorts.h"
#include "CorvaneProperties.h"
#include "MidiInput.h"
#include "NoteFollower.h"
#include "RunSlicer.h"
#include "StateBridge.h"
#include "host/AudioUnitHost.h"

#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

namespace corvane_lv2 {

class CorvaneInstance {
public:
    // Host thread (instantiation). Opens the unit and sets its stream format to inVariant's
    // channels at inSampleRate. Takes the URID map from inFeatures when offered. Throws
    // corvane::host::HostError or std::exception, saying what failed, on any failure; the host
    // then gets no instance.
    CorvaneInstance(const Variant& inVariant, double inSampleRate,
                    const LV2_Feature* const* inFeatures);
    // Host thread (instantiation). Closes the unit.
    ~CorvaneInstance();
    CorvaneInstance(const CorvaneInstance&) = delete;
    CorvaneInstance& operator=(const CorvaneInstance&) = delete;

    // Audio thread or host thread, any time, in any order. Unknown indices are ignored.
    void ConnectPort(std::uint32_t inPort, void* inData) noexcept;
    // Host thread (instantiation). Initializes the unit afresh: new kernels, no filter history,
    // sample time 0. Returns false when the unit refuses.
    bool Activate() noexcept;
    // Host thread (instantiation). Uninitializes the unit.
    void Deactivate() noexcept;
    // Audio thread; no allocation, no lock. Writes the control ports into the unit, the
    // enabled port into its bypass and the ring-through port into its retune mode (each only
    // when it changed), then renders inFrames frames in slices of at most the unit's
    // maximum frames per slice. With "Follow MIDI" on, the notes of the MIDI input move the
    // fundamental: each change is a scheduled parameter event at its frame (changes the unit
    // refuses are set at once, the render call cut at their frames), and after the first note
    // the fundamental port no longer applies. Outputs are written with zeros for a slice that
    // the unit fails to render.
    void Run(std::uint32_t inFrames) noexcept;

    // State interface (threads as the LV2 state interface says: a save may run while run() does).
    // A save stores the unit's state with the parameters the ports give (held as run() holds
    // them) and, while notes rule the fundamental, the fundamental of the last run's notes; it
    // reads nothing else that run() writes, and writes nothing into the unit.
    LV2_State_Status Save(LV2_State_Store_Function inStore, LV2_State_Handle inHandle);
    LV2_State_Status Restore(LV2_State_Retrieve_Function inRetrieve, LV2_State_Handle inHandle);

private:
    struct ControlPort {
        AudioUnitParameterID id = 0;
        float minimum = 0.0f;
        float maximum = 0.0f;
        float defaultValue = 0.0f;
        bool wholeNumbers = false; // an indexed parameter: a count or a menu entry
        // The host's value; connected on the audio thread and read by a save beside it.
        std::atomic<const float*> value{nullptr};
        // What the unit was last given through this port, so that a run whose value is the
        // same bits gives it nothing: most runs change no control. Audio thread only.
        bool written = false;
        std::uint32_t writtenBits = 0;
    };

    // What the unit is given for a port's value: held to the range, rounded for whole numbers.
    static float HeldValue(const ControlPort& inControl, float inPortValue) noexcept;

    void WriteControls(bool inFollowing) noexcept;
    // When the unit's parameters may no longer be what the ports last gave it (notes scheduled
    // on the fundamental, a restored state, the unit initialized again): the next run gives
    // every value.
    void ForgetWrittenControls() noexcept;
    void WriteEnabled() noexcept;
    void WriteRetuneMode() noexcept;
    bool Following() const noexcept;

    const Variant& mVariant;
    corvane::host::PlugInModule mModule;
    corvane::host::AudioUnitInstance mUnit;
    std::unique_ptr<corvane::host::BlockProcessor> mProcessor;
    std::array<ControlPort, kControlPortCount> mControls{};
    std::array<const float*, kMaxChannels> mInputs{};
    std::array<float*, kMaxChannels> mOutputs{};
    std::size_t mFundamentalControl = 0; // the entry of mControls that is the fundamental
    const float* mEnabled = nullptr;
    bool mBypassed = false; // what the unit's bypass was last set to
    const LV2_Atom_Sequence* mMidiInput = nullptr;
    const float* mFollowMidi = nullptr;
    const float* mPitchBendRange = nullptr;
    const float* mRingThrough = nullptr;
    // The retune mode the unit was last given through the port; none until the first run after
    // activation, which gives it whatever the port says.
    std::optional<CorvaneRetuneMode> mRetuneModeGiven;
    MidiURIDs mMidiURIDs;
    corvane::midi::NoteFollower mFollower{0.0f, 0.0f};
    // The fundamental (Hz) that notes gave in the last run, NaN while the port rules it:
    // published by run() for a save beside it.
    std::atomic<float> mNotesFundamental{std::numeric_limits<float>::quiet_NaN()};
    StateURIDs mStateURIDs;
    std::uint32_t mMaxFramesPerSlice = 0;
    double mSampleTime = 0.0;
    // The fundamental's changes for one render call, filled in place on the audio thread.
    std::array<AudioUnitParameterEvent, corvane::midi::RunSlicer::kMaxChangesPerCall> mEvents{};
    bool mActive = false;
};

} // namespace corvane_lv2
