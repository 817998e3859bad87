/*
 * Adapts calls made on a plug-in record to the members of AUBase. Lookup turns a selector into the
 * address of one of the free functions here, cast to a common method type, and the caller then
 * invokes that function with the record as self. The functions recover the unit from the record
 * and forward their arguments, going through WithUnit for the null check and the exception
 * mapping; Render does its own null check and relies on DoRender for the mapping. No state is kept
 * here, so the same function pointers serve any number of units.
 */
#include "sdk/AUBaseLookup.h"

#include "sdk/AUBase.h"
#include "sdk/ExceptionMapping.h"

namespace {

// Runs inCall on the unit in the record self; any exception becomes its status.
template <typename Call> OSStatus WithUnit(void* self, Call&& inCall) noexcept {
    // Has to come first, since the record is about to be used to find the unit.
    if (!self) return kAudio_ParamError;
    try {
        // The downcast is unchecked: it holds only if the record belongs to an object that really
        // is an AUBase, so these functions must not be handed out for any other kind of component.
        return inCall(*static_cast<AUBase*>(ComponentBase::FromPlugInRecord(self)));
    } catch (...) {
        // Works from the exception in flight, so it must be called inside the handler. WithUnit is
        // noexcept, which means an exception leaving this call would end the process instead of
        // reaching the caller.
        return StatusFromCurrentException();
    }
}

// Host thread.
OSStatus Initialize(void* self) {
    return WithUnit(self, [](AUBase& unit) { return unit.DoInitialize(); });
}

// Host thread.
OSStatus Uninitialize(void* self) {
    return WithUnit(self, [](AUBase& unit) {
        // DoCleanup's result is not used, so the call reports noErr unless an exception is thrown,
        // in which case WithUnit supplies the status.
        unit.DoCleanup();
        return noErr;
    });
}

// Host thread.
OSStatus GetPropertyInfo(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                         AudioUnitElement inElement, UInt32* outDataSize, Boolean* outWritable) {
    // Capturing by reference is enough here and in the functions below, because WithUnit runs the
    // lambda before it returns and does not store it.
    return WithUnit(self, [&](AUBase& unit) {
        // Either out pointer may be null; the dispatcher fills in the ones it is given, and only
        // on success.
        return unit.DispatchGetPropertyInfo(inID, inScope, inElement, outDataSize, outWritable);
    });
}

// Host thread.
OSStatus GetProperty(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                     AudioUnitElement inElement, void* outData, UInt32* ioDataSize) {
    return WithUnit(self, [&](AUBase& unit) {
        // A null outData turns the call into a size query answered through ioDataSize.
        return unit.DispatchGetProperty(inID, inScope, inElement, outData, ioDataSize);
    });
}

// Host thread.
OSStatus SetProperty(void* self, AudioUnitPropertyID inID, AudioUnitScope inScope,
                     AudioUnitElement inElement, const void* inData, UInt32 inDataSize) {
    return WithUnit(self, [&](AUBase& unit) {
        // A null inData is refused by the dispatcher, so clearing a value means pointing at a null
        // reference, not passing null.
        return unit.DispatchSetProperty(inID, inScope, inElement, inData, inDataSize);
    });
}

// Any thread.
OSStatus GetParameter(void* self, AudioUnitParameterID inID, AudioUnitScope inScope,
                      AudioUnitElement inElement, AudioUnitParameterValue* outValue) {
    return WithUnit(self, [&](AUBase& unit) {
        return unit.DispatchGetParameter(inID, inScope, inElement, outValue);
    });
}

// Any thread.
OSStatus SetParameter(void* self, AudioUnitParameterID inID, AudioUnitScope inScope,
                      AudioUnitElement inElement, AudioUnitParameterValue inValue,
                      UInt32 inBufferOffsetInFrames) {
    return WithUnit(self, [&](AUBase& unit) {
        return unit.DispatchSetParameter(inID, inScope, inElement, inValue, inBufferOffsetInFrames);
    });
}

// Host thread, never during a render.
OSStatus Reset(void* self, AudioUnitScope inScope, AudioUnitElement inElement) {
    return WithUnit(self, [&](AUBase& unit) { return unit.DispatchReset(inScope, inElement); });
}

// Host thread.
OSStatus AddPropertyListener(void* self, AudioUnitPropertyID inID,
                             AudioUnitPropertyListenerProc inProc, void* inProcUserData) {
    return WithUnit(
        self, [&](AUBase& unit) { return unit.AddPropertyListener(inID, inProc, inProcUserData); });
}

// Host thread.
OSStatus RemovePropertyListener(void* self, AudioUnitPropertyID inID,
                                AudioUnitPropertyListenerProc inProc) {
    return WithUnit(self, [&](AUBase& unit) {
        // This signature has no user data, so null goes in with false to set the call apart from
        // the variant below, where a null user data pointer is a real argument and goes in with
        // true.
        return unit.RemovePropertyListener(inID, inProc, nullptr, false);
    });
}

// Host thread.
OSStatus RemovePropertyListenerWithUserData(void* self, AudioUnitPropertyID inID,
                                            AudioUnitPropertyListenerProc inProc,
                                            void* inProcUserData) {
    return WithUnit(self, [&](AUBase& unit) {
        return unit.RemovePropertyListener(inID, inProc, inProcUserData, true);
    });
}

// Render thread. DoRender maps its own exceptions the render way.
OSStatus Render(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                const AudioTimeStamp* inTimeStamp, UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                AudioBufferList* ioData) {
    // Does not use WithUnit, so that the status DoRender chooses for an exception is the one
    // returned. The null check is therefore repeated here, and no handler stands between DoRender
    // and the caller.
    if (!self) return kAudio_ParamError;
    return static_cast<AUBase*>(ComponentBase::FromPlugInRecord(self))
        ->DoRender(ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData);
}

// Host thread.
OSStatus AddRenderNotify(void* self, AURenderCallback inProc, void* inProcUserData) {
    return WithUnit(
        self, [&](AUBase& unit) { return unit.AddRenderNotification(inProc, inProcUserData); });
}

// Host thread.
OSStatus RemoveRenderNotify(void* self, AURenderCallback inProc, void* inProcUserData) {
    return WithUnit(
        self, [&](AUBase& unit) { return unit.RemoveRenderNotification(inProc, inProcUserData); });
}

// Render thread, before the render the events are for.
OSStatus ScheduleParameters(void* self, const AudioUnitParameterEvent* inEvents,
                            UInt32 inNumEvents) {
    return WithUnit(self,
                    [&](AUBase& unit) { return unit.ScheduleParameters(inEvents, inNumEvents); });
}

// Erases the signature so that one return type can carry all the operations. The caller must cast
// the pointer back to the matching Proc type before calling it, since a call through a different
// function type is undefined.
template <typename Proc> AudioComponentMethod Method(Proc inProc) {
    return reinterpret_cast<AudioComponentMethod>(inProc);
}

} // namespace

// The Proc type is spelled out at each use of Method so that the compiler checks the function
// against the interface's signature before the cast hides it. Left to deduction, a function with a
// wrong parameter list would compile and fail at the call. Close and version, which the older
// component entry takes as selectors, have no case here and yield null.
AudioComponentMethod AUBaseLookup::Lookup(SInt16 inSelector) {
    switch (inSelector) {
    case kAudioUnitInitializeSelect:
        return Method<AudioUnitInitializeProc>(&Initialize);
    case kAudioUnitUninitializeSelect:
        return Method<AudioUnitUninitializeProc>(&Uninitialize);
    case kAudioUnitGetPropertyInfoSelect:
        return Method<AudioUnitGetPropertyInfoProc>(&GetPropertyInfo);
    case kAudioUnitGetPropertySelect:
        return Method<AudioUnitGetPropertyProc>(&GetProperty);
    case kAudioUnitSetPropertySelect:
        return Method<AudioUnitSetPropertyProc>(&SetProperty);
    case kAudioUnitGetParameterSelect:
        return Method<AudioUnitGetParameterProc>(&GetParameter);
    case kAudioUnitSetParameterSelect:
        return Method<AudioUnitSetParameterProc>(&SetParameter);
    case kAudioUnitResetSelect:
        return Method<AudioUnitResetProc>(&Reset);
    case kAudioUnitAddPropertyListenerSelect:
        return Method<AudioUnitAddPropertyListenerProc>(&AddPropertyListener);
    case kAudioUnitRemovePropertyListenerSelect:
        return Method<AudioUnitRemovePropertyListenerProc>(&RemovePropertyListener);
    case kAudioUnitRenderSelect:
        return Method<AudioUnitRenderProc>(&Render);
    case kAudioUnitAddRenderNotifySelect:
        return Method<AudioUnitAddRenderNotifyProc>(&AddRenderNotify);
    case kAudioUnitRemoveRenderNotifySelect:
        return Method<AudioUnitRemoveRenderNotifyProc>(&RemoveRenderNotify);
    case kAudioUnitScheduleParametersSelect:
        return Method<AudioUnitScheduleParametersProc>(&ScheduleParameters);
    case kAudioUnitRemovePropertyListenerWithUserDataSelect:
        return Method<AudioUnitRemovePropertyListenerWithUserDataProc>(
            &RemovePropertyListenerWithUserData);
    default:
        return nullptr;
    }
}
