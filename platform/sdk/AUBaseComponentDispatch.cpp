// AUBase: the older component entry's selectors, each unpacked from the parameters record and
// handed to the same members the plug-in record's operations call.
#include "interface/Components.h"
#include "sdk/AUBase.h"

#include <bit>
#include <cstdint>

namespace {

// The arguments of one call, slot by slot; reading a slot the record does not hold throws
// kAudio_ParamError.
class Arguments {
public:
    // The record is held by reference, so it has to outlive this object; ComponentEntryDispatch
    // keeps both within a single call.
    explicit Arguments(const ComponentParameters& inParameters) : mParameters(inParameters) {}

    std::uintptr_t Slot(int inIndex) const {
        // With 8-byte slots, slot 4 needs 8 * 5 = 40 bytes, so a record whose paramSize is 32
        // still yields slot 3 but throws for slot 4. The separate test against
        // kComponentMaxParameters is needed because a large paramSize alone would let the index
        // run past the bound.
        const std::size_t needed = sizeof(std::uintptr_t) * std::size_t(inIndex + 1);
        if (inIndex >= kComponentMaxParameters || mParameters.paramSize < needed) {
            throw OSStatus{kAudio_ParamError};
        }
        return mParameters.params[inIndex];
    }
    // Keeps the low 32 bits of the slot and drops the rest without complaint.
    UInt32 Word(int inIndex) const { return static_cast<UInt32>(Slot(inIndex)); }
    // T is the whole pointer type, as in Pointer<UInt32*>. A zero slot comes out as a null
    // pointer, and judging it is left to the member that receives it.
    template <typename T> T Pointer(int inIndex) const {
        return reinterpret_cast<T>(Slot(inIndex));
    }
    // The slot carries the float's bit pattern, not its numeric value: 0x3F800000 gives 1.0, where
    // a plain numeric conversion would give 1065353216.0.
    Float32 Float(int inIndex) const { return std::bit_cast<Float32>(Word(inIndex)); }

private:
    const ComponentParameters& mParameters;
};

// Answers the can-do question and also gates the dispatch below, so it must be kept in step with
// that switch. A selector added to the switch alone would be refused before reaching its case, and
// can-do would answer 0 for it.
bool Handles(SInt16 inSelector) {
    switch (inSelector) {
    case kComponentOpenSelect:
    case kComponentCloseSelect:
    case kComponentCanDoSelect:
    case kComponentVersionSelect:
    case kAudioUnitInitializeSelect:
    case kAudioUnitUninitializeSelect:
    case kAudioUnitGetPropertyInfoSelect:
    case kAudioUnitGetPropertySelect:
    case kAudioUnitSetPropertySelect:
    case kAudioUnitGetParameterSelect:
    case kAudioUnitSetParameterSelect:
    case kAudioUnitResetSelect:
    case kAudioUnitAddPropertyListenerSelect:
    case kAudioUnitRemovePropertyListenerSelect:
    case kAudioUnitRenderSelect:
    case kAudioUnitAddRenderNotifySelect:
    case kAudioUnitRemoveRenderNotifySelect:
    case kAudioUnitScheduleParametersSelect:
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
        return true;
    default:
        return false;
    }
}

} // namespace

// There is no catch here: a status thrown by Slot, or an exception from a member, leaves this
// function and has to be mapped by the caller. Arguments are evaluated before the member is
// entered, so a record that is too short throws before the unit has been touched.
OSStatus AUBase::ComponentEntryDispatch(ComponentParameters* inParameters, AUBase* inThis) {
    const Arguments args(*inParameters);
    const SInt16 selector = inParameters->what;
    // Comes before the instance check so that it can be answered without a unit. The result is 1
    // or 0, not an error code.
    if (selector == kComponentCanDoSelect) return Handles(SInt16(args.Word(0))) ? 1 : 0;
    // Tested ahead of inThis, so an unknown selector reports a bad selector even when there is no
    // instance.
    if (!Handles(selector)) return kComponentBadSelectorError;
    if (!inThis) return kAudio_ParamError;
    AUBase& unit = *inThis;
    switch (selector) {
    case kComponentCloseSelect:
        // PreDestructor has to run while the object is still whole, because virtual calls made
        // during destruction no longer reach the derived class. After the delete both inThis and
        // unit dangle, hence the immediate return.
        unit.PreDestructor();
        delete inThis;
        return noErr;
    case kComponentVersionSelect:
        // The version number travels in the status result, so a nonzero value here does not mean
        // failure.
        return OSStatus(unit.Version());
    case kAudioUnitInitializeSelect:
        return unit.DoInitialize();
    case kAudioUnitUninitializeSelect:
        unit.DoCleanup();
        return noErr;
    case kAudioUnitGetPropertyInfoSelect:
        return unit.DispatchGetPropertyInfo(args.Word(0), args.Word(1), args.Word(2),
                                            args.Pointer<UInt32*>(3), args.Pointer<Boolean*>(4));
    case kAudioUnitGetPropertySelect:
        return unit.DispatchGetProperty(args.Word(0), args.Word(1), args.Word(2),
                                        args.Pointer<void*>(3), args.Pointer<UInt32*>(4));
    case kAudioUnitSetPropertySelect:
        return unit.DispatchSetProperty(args.Word(0), args.Word(1), args.Word(2),
                                        args.Pointer<const void*>(3), args.Word(4));
    case kAudioUnitGetParameterSelect:
        return unit.DispatchGetParameter(args.Word(0), args.Word(1), args.Word(2),
                                         args.Pointer<AudioUnitParameterValue*>(3));
    case kAudioUnitSetParameterSelect:
        return unit.DispatchSetParameter(args.Word(0), args.Word(1), args.Word(2), args.Float(3),
                                         args.Word(4));
    case kAudioUnitResetSelect:
        return unit.DispatchReset(args.Word(0), args.Word(1));
    case kAudioUnitAddPropertyListenerSelect:
        return unit.AddPropertyListener(
            args.Word(0), args.Pointer<AudioUnitPropertyListenerProc>(1), args.Pointer<void*>(2));
    case kAudioUnitRemovePropertyListenerSelect:
        // This selector has no user data slot, so null and false are passed; the variant below
        // reads slot 2 and passes true.
        return unit.RemovePropertyListener(
            args.Word(0), args.Pointer<AudioUnitPropertyListenerProc>(1), nullptr, false);
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
        return unit.RemovePropertyListener(args.Word(0),
                                           args.Pointer<AudioUnitPropertyListenerProc>(1),
                                           args.Pointer<void*>(2), true);
    case kAudioUnitRenderSelect:
        return unit.DoRender(args.Pointer<AudioUnitRenderActionFlags*>(0),
                             args.Pointer<const AudioTimeStamp*>(1), args.Word(2), args.Word(3),
                             args.Pointer<AudioBufferList*>(4));
    case kAudioUnitAddRenderNotifySelect:
        return unit.AddRenderNotification(args.Pointer<AURenderCallback>(0),
                                          args.Pointer<void*>(1));
    case kAudioUnitRemoveRenderNotifySelect:
        return unit.RemoveRenderNotification(args.Pointer<AURenderCallback>(0),
                                             args.Pointer<void*>(1));
    case kAudioUnitScheduleParametersSelect:
        return unit.ScheduleParameters(args.Pointer<const AudioUnitParameterEvent*>(0),
                                       args.Word(1));
    default:
        return kComponentBadSelectorError;
    }
}
