// The operations of an audio unit: render action flags, the callbacks a host gives a unit, the
// selectors that a plug-in record's Lookup answers and the function type behind each.
//
// Every operation takes the plug-in record (the self a host got from the factory) first and
// returns a status; none throws. Operations other than Render, ScheduleParameters, GetParameter
// and SetParameter are called on the host's control threads, one at a time.
#pragma once

#include "interface/AudioComponent.h"
#include "interface/AudioUnitErrors.h"
#include "interface/AudioUnitLimits.h"
#include "interface/AudioUnitParameters.h"
#include "interface/AudioUnitProperties.h"
#include "interface/CoreAudioTypes.h"

using AudioUnitRenderActionFlags = UInt32;
enum : AudioUnitRenderActionFlags {
    kAudioUnitRenderAction_PreRender = 1u << 2,       // render notification before the render
    kAudioUnitRenderAction_PostRender = 1u << 3,      // render notification after it
    kAudioUnitRenderAction_OutputIsSilence = 1u << 4, // the buffers hold only zeros
    kAudioUnitRenderAction_PostRenderError = 1u << 8, // post notification of a failed render
};

// Supplies input to a unit (SetRenderCallback) or hears its renders (render notifications).
// For input: fill inNumberFrames frames into ioData's buffers, or point their mData at buffers
// of your own that stay valid until the render returns; set OutputIsSilence in *ioActionFlags
// when the input is all zeros. Called on the render thread.
using AURenderCallback = OSStatus (*)(void* inRefCon, AudioUnitRenderActionFlags* ioActionFlags,
                                      const AudioTimeStamp* inTimeStamp, UInt32 inBusNumber,
                                      UInt32 inNumberFrames, AudioBufferList* ioData);

struct AURenderCallbackStruct {
    AURenderCallback inputProc; // null removes the callback
    void* inputProcRefCon;
};

// Told that a property of inUnit changed. Called on the thread that changed it.
using AudioUnitPropertyListenerProc = void (*)(void* inRefCon, AudioUnit inUnit,
                                               AudioUnitPropertyID inID, AudioUnitScope inScope,
                                               AudioUnitElement inElement);

// The selectors that Lookup answers; every other selector yields null.
enum : SInt16 {
    kAudioUnitInitializeSelect = 1,
    kAudioUnitUninitializeSelect = 2,
    kAudioUnitGetPropertyInfoSelect = 3,
    kAudioUnitGetPropertySelect = 4,
    kAudioUnitSetPropertySelect = 5,
    kAudioUnitGetParameterSelect = 6,
    kAudioUnitSetParameterSelect = 7,
    kAudioUnitResetSelect = 9,
    kAudioUnitAddPropertyListenerSelect = 10,
    kAudioUnitRemovePropertyListenerSelect = 11,
    kAudioUnitRenderSelect = 14,
    kAudioUnitAddRenderNotifySelect = 15,
    kAudioUnitRemoveRenderNotifySelect = 16,
    kAudioUnitScheduleParametersSelect = 17,
    kAudioUnitRemovePropertyListenerWithUserDataSelect = 18,
};

// The function type behind each selector.
using AudioUnitInitializeProc = OSStatus (*)(void* self);
using AudioUnitUninitializeProc = OSStatus (*)(void* self);
// Size in bytes and writability of a property; either out pointer may be null.
using AudioUnitGetPropertyInfoProc = OSStatus (*)(void* self, AudioUnitPropertyID inID,
                                                  AudioUnitScope inScope,
                                                  AudioUnitElement inElement, UInt32* outDataSize,
                                                  Boolean* outWritable);
// *ioDataSize: the room at outData on entry, the bytes written on return. A null outData asks
// for the size only.
using AudioUnitGetPropertyProc = OSStatus (*)(void* self, AudioUnitPropertyID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement,
                                              void* outData, UInt32* ioDataSize);
using AudioUnitSetPropertyProc = OSStatus (*)(void* self, AudioUnitPropertyID inID,
                                              AudioUnitScope inScope, AudioUnitElement inElement,
                                              const void* inData, UInt32 inDataSize);
using AudioUnitGetParameterProc = OSStatus (*)(void* self, AudioUnitParameterID inID,
                                               AudioUnitScope inScope, AudioUnitElement inElement,
                                               AudioUnitParameterValue* outValue);
using AudioUnitSetParameterProc = OSStatus (*)(void* self, AudioUnitParameterID inID,
                                               AudioUnitScope inScope, AudioUnitElement inElement,
                                               AudioUnitParameterValue inValue,
                                               UInt32 inBufferOffsetInFrames);
using AudioUnitResetProc = OSStatus (*)(void* self, AudioUnitScope inScope,
                                        AudioUnitElement inElement);
using AudioUnitAddPropertyListenerProc = OSStatus (*)(void* self, AudioUnitPropertyID inID,
                                                      AudioUnitPropertyListenerProc inProc,
                                                      void* inProcUserData);
// Removes every registration of inProc for the property.
using AudioUnitRemovePropertyListenerProc = OSStatus (*)(void* self, AudioUnitPropertyID inID,
                                                         AudioUnitPropertyListenerProc inProc);
// Removes the registrations of inProc with inProcUserData for the property.
using AudioUnitRemovePropertyListenerWithUserDataProc =
    OSStatus (*)(void* self, AudioUnitPropertyID inID, AudioUnitPropertyListenerProc inProc,
                 void* inProcUserData);
// Renders inNumberFrames frames of output bus inOutputBusNumber into ioData. Buffers whose mData
// is null get the unit's own, valid until the next render.
using AudioUnitRenderProc = OSStatus (*)(void* self, AudioUnitRenderActionFlags* ioActionFlags,
                                         const AudioTimeStamp* inTimeStamp,
                                         UInt32 inOutputBusNumber, UInt32 inNumberFrames,
                                         AudioBufferList* ioData);
using AudioUnitAddRenderNotifyProc = OSStatus (*)(void* self, AURenderCallback inProc,
                                                  void* inProcUserData);
using AudioUnitRemoveRenderNotifyProc = OSStatus (*)(void* self, AURenderCallback inProc,
                                                     void* inProcUserData);
// Events for the next render call only; called on the render thread before that call.
using AudioUnitScheduleParametersProc = OSStatus (*)(void* self,
                                                     const AudioUnitParameterEvent* inEvents,
                                                     UInt32 inNumEvents);
