// AUBase: the properties every unit answers, and the dispatch of property calls with their
// argument and size checks.
#include "sdk/AUBase.h"

#include "sdk/CAException.h"

#include <cmath>
#include <cstring>

namespace {

// Reports by throwing, so a caller needs no status check and the lines after the call run for the
// global scope only. The element number is not looked at.
void RequireGlobalScope(AudioUnitScope inScope) {
    if (inScope != kAudioUnitScope_Global)
        throw CAXException("property", kAudioUnitErr_InvalidScope);
}

// Copies bytes because outData is untyped and may not be aligned for T. T is deduced from the
// argument, so the argument's type decides how many bytes are written; it must match the size
// GetPropertyInfo announces for that property, or the host's buffer is overrun or left partly
// filled.
template <typename T> void WriteValue(void* outData, const T& inValue) {
    std::memcpy(outData, &inValue, sizeof(T));
}

// The caller must have checked that at least sizeof(T) bytes are there. T has to be a type that
// can be copied bytewise.
template <typename T> T ReadValue(const void* inData) {
    T value;
    std::memcpy(&value, inData, sizeof(T));
    return value;
}

} // namespace

// Serves as the validator for reads as well as the size query: DispatchGetProperty calls it first,
// and GetProperty leans on the scope checks made here. A property added to GetProperty needs a
// case here too, or it cannot be read through the dispatcher. Some failures come back as a status
// and others as exceptions, so callers must expect both.
OSStatus AUBase::GetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                 AudioUnitElement inElement, UInt32& outDataSize,
                                 bool& outWritable) {
    // Read-only is the default; the cases that accept a set flip it.
    outWritable = false;
    switch (inID) {
    case kAudioUnitProperty_ClassInfo:
        RequireGlobalScope(inScope);
        // The result is dropped on purpose: the lookup is made so that a bad element is reported
        // before a size is given out.
        GetElement(inScope, inElement);
        outDataSize = sizeof(CFPropertyListRef);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_MakeConnection:
    case kAudioUnitProperty_SetRenderCallback:
        if (inScope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        GetInput(inElement);
        outDataSize = inID == kAudioUnitProperty_MakeConnection ? sizeof(AudioUnitConnection)
                                                                : sizeof(AURenderCallbackStruct);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_ParameterList:
        // The size follows the element's parameter count: three parameters of 4 bytes each give
        // 12, and an element without parameters gives 0 with noErr.
        outDataSize =
            sizeof(AudioUnitParameterID) * GetElement(inScope, inElement)->GetNumberOfParameters();
        return noErr;
    case kAudioUnitProperty_ParameterInfo:
        // The element is the parameter's identifier; GetParameterInfo judges scope and ID.
        outDataSize = sizeof(AudioUnitParameterInfo);
        return noErr;
    case kAudioUnitProperty_ParameterValueStrings: {
        // The null pointer asks for the status alone, so a parameter without value strings fails
        // at the size query already. FactoryPresets uses GetPresets in the same way.
        const OSStatus status = GetParameterValueStrings(inScope, inElement, nullptr);
        if (status != noErr) return status;
        outDataSize = sizeof(CFArrayRef);
        return noErr;
    }
    case kAudioUnitProperty_StreamFormat:
        GetIOElement(inScope, inElement);
        outDataSize = sizeof(AudioStreamBasicDescription);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_ElementCount:
        // Looked up for the scope check; the element number plays no part in this property.
        GetScope(inScope);
        outDataSize = sizeof(UInt32);
        return noErr;
    case kAudioUnitProperty_Latency:
        RequireGlobalScope(inScope);
        outDataSize = sizeof(Float64);
        return noErr;
    case kAudioUnitProperty_TailTime:
        // Comes before the scope check, so a unit without a tail reports an invalid property
        // whatever the scope.
        if (!SupportsTail()) return kAudioUnitErr_InvalidProperty;
        RequireGlobalScope(inScope);
        outDataSize = sizeof(Float64);
        return noErr;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        RequireGlobalScope(inScope);
        outDataSize = sizeof(UInt32);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_ElementName:
        GetElement(inScope, inElement);
        outDataSize = sizeof(CFStringRef);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_PresentPreset:
        RequireGlobalScope(inScope);
        outDataSize = sizeof(AUPreset);
        outWritable = true;
        return noErr;
    case kAudioUnitProperty_FactoryPresets: {
        RequireGlobalScope(inScope);
        const OSStatus status = GetPresets(nullptr);
        if (status != noErr) return status;
        outDataSize = sizeof(CFArrayRef);
        return noErr;
    }
    case kAudioUnitProperty_ComponentDescription:
        RequireGlobalScope(inScope);
        outDataSize = sizeof(AudioComponentDescription);
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

// Expects outData to be non-null and to have room for the size GetPropertyInfo gave; nothing is
// checked again here. DispatchGetProperty establishes both before calling.
OSStatus AUBase::GetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, void* outData) {
    switch (inID) {
    case kAudioUnitProperty_ClassInfo: {
        CFPropertyListRef state = nullptr;
        // Null is stored first so that the host finds null, not stale bytes, if SaveState fails or
        // throws. The strings and presets cases below leave outData as it was on failure.
        WriteValue(outData, state);
        const OSStatus status = SaveState(&state);
        if (status == noErr) WriteValue(outData, state);
        return status;
    }
    case kAudioUnitProperty_MakeConnection:
        // The scope is not tested here because GetPropertyInfo has already refused everything but
        // the input scope.
        WriteValue(outData, GetInput(inElement)->GetConnection());
        return noErr;
    case kAudioUnitProperty_SetRenderCallback:
        WriteValue(outData, GetInput(inElement)->GetRenderCallback());
        return noErr;
    case kAudioUnitProperty_ParameterList: {
        const AUElement* element = GetElement(inScope, inElement);
        auto* ids = static_cast<std::byte*>(outData);
        // The identifiers are packed back to back, the one at index 2 starting at byte 8. The
        // buffer was sized from the same count in GetPropertyInfo, so the parameter list must not
        // grow between the two calls.
        for (UInt32 i = 0; i < element->GetNumberOfParameters(); ++i) {
            WriteValue(ids + i * sizeof(AudioUnitParameterID), element->GetParameterIDForIndex(i));
        }
        return noErr;
    }
    case kAudioUnitProperty_ParameterInfo: {
        // Fields the unit does not write keep what the host had in them.
        auto info = ReadValue<AudioUnitParameterInfo>(outData);
        const OSStatus status = GetParameterInfo(inScope, inElement, info);
        // Written back whatever the status, so on failure the host may still see fields that
        // GetParameterInfo filled in before giving up.
        WriteValue(outData, info);
        return status;
    }
    case kAudioUnitProperty_ParameterValueStrings: {
        CFArrayRef strings = nullptr;
        const OSStatus status = GetParameterValueStrings(inScope, inElement, &strings);
        if (status == noErr) WriteValue(outData, strings);
        return status;
    }
    case kAudioUnitProperty_StreamFormat:
        WriteValue(outData, GetStreamFormat(inScope, inElement));
        return noErr;
    case kAudioUnitProperty_ElementCount:
        // The getter's return type sets the number of bytes written, so it has to stay as wide as
        // the UInt32 announced for this property. The same goes for the Float64 of latency and
        // tail time.
        WriteValue(outData, GetScope(inScope).GetNumberOfElements());
        return noErr;
    case kAudioUnitProperty_Latency:
        WriteValue(outData, GetLatency());
        return noErr;
    case kAudioUnitProperty_TailTime:
        WriteValue(outData, GetTailTime());
        return noErr;
    case kAudioUnitProperty_MaximumFramesPerSlice:
        WriteValue(outData, mMaxFramesPerSlice);
        return noErr;
    case kAudioUnitProperty_ElementName: {
        const CFStringRef name = GetElement(inScope, inElement)->GetName();
        // An unnamed element passes the size query and fails only here. The check also guards the
        // next line, as CFRetain must not be given null.
        if (!name) return kAudioUnitErr_PropertyNotInUse;
        // The extra retain gives the host a reference of its own, which it has to release, so the
        // string outlives a later rename.
        WriteValue(outData, static_cast<CFStringRef>(CFRetain(name)));
        return noErr;
    }
    case kAudioUnitProperty_PresentPreset:
        // The caller receives a reference of its own to the name.
        WriteValue(outData, AUPreset{mPresentPresetNumber,
                                     static_cast<CFStringRef>(CFRetain(mPresentPresetName.get()))});
        return noErr;
    case kAudioUnitProperty_FactoryPresets: {
        CFArrayRef presets = nullptr;
        const OSStatus status = GetPresets(&presets);
        if (status == noErr) WriteValue(outData, presets);
        return status;
    }
    case kAudioUnitProperty_ComponentDescription:
        WriteValue(outData, GetComponentDescription());
        return noErr;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

// Unlike a read, a set does not pass through GetPropertyInfo first, so each case does its own size
// and scope checks or hands them to a helper. ClassInfo and PresentPreset demand the exact size;
// the other writable properties accept a larger block and ignore the extra bytes.
OSStatus AUBase::SetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                             AudioUnitElement inElement, const void* inData, UInt32 inDataSize) {
    switch (inID) {
    case kAudioUnitProperty_ClassInfo:
        if (inDataSize != sizeof(CFPropertyListRef)) return kAudioUnitErr_InvalidPropertyValue;
        RequireGlobalScope(inScope);
        return RestoreState(ReadValue<CFPropertyListRef>(inData));
    case kAudioUnitProperty_MakeConnection: {
        if (inScope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        if (inDataSize < sizeof(AudioUnitConnection)) return kAudioUnitErr_InvalidPropertyValue;
        // Looked up before the connection is judged, so a bad element is reported ahead of a bad
        // source.
        AUInputElement* input = GetInput(inElement);
        const auto connection = ReadValue<AudioUnitConnection>(inData);
        // A unit that pulled its own output would never finish a render.
        if (connection.sourceAudioUnit && connection.sourceAudioUnit == GetComponentInstance()) {
            return kAudioUnitErr_InvalidPropertyValue;
        }
        // Stored before PropertyChanged is called, so a listener that reads the property back gets
        // the new connection. A null source passes the test above and is handed on like any other.
        input->SetConnection(connection);
        PropertyChanged(inID, inScope, inElement);
        return noErr;
    }
    case kAudioUnitProperty_SetRenderCallback:
        if (inScope != kAudioUnitScope_Input) return kAudioUnitErr_InvalidScope;
        if (inDataSize < sizeof(AURenderCallbackStruct)) return kAudioUnitErr_InvalidPropertyValue;
        GetInput(inElement)->SetRenderCallback(ReadValue<AURenderCallbackStruct>(inData));
        PropertyChanged(inID, inScope, inElement);
        return noErr;
    case kAudioUnitProperty_StreamFormat:
        return SetStreamFormatProperty(inScope, inElement, inData, inDataSize);
    case kAudioUnitProperty_MaximumFramesPerSlice: {
        RequireGlobalScope(inScope);
        if (inDataSize < sizeof(UInt32)) return kAudioUnitErr_InvalidPropertyValue;
        const auto frames = ReadValue<UInt32>(inData);
        // Both ends are covered: 0 is refused, and kLargestMaxFramesPerSlice itself is still
        // accepted.
        if (frames == 0 || frames > kLargestMaxFramesPerSlice) {
            return kAudioUnitErr_InvalidPropertyValue;
        }
        // Placed before the initialized check so that a host repeating the current value on a
        // running unit gets noErr. Listeners are not told, as nothing changed.
        if (frames == mMaxFramesPerSlice) return noErr;
        // The buffers are sized for it at initialize.
        if (IsInitialized()) return kAudioUnitErr_Initialized;
        mMaxFramesPerSlice = frames;
        PropertyChanged(inID, inScope, inElement);
        return noErr;
    }
    case kAudioUnitProperty_ElementName: {
        if (inDataSize < sizeof(CFStringRef)) return kAudioUnitErr_InvalidPropertyValue;
        AUElement* element = GetElement(inScope, inElement);
        const auto name = ReadValue<CFStringRef>(inData);
        // A null name is let through to SetName, while an object of another Core Foundation type
        // is refused. The null test must stay first because CFGetTypeID needs a real object.
        if (name && CFGetTypeID(name) != CFStringGetTypeID()) {
            return kAudioUnitErr_InvalidPropertyValue;
        }
        element->SetName(name);
        PropertyChanged(inID, inScope, inElement);
        return noErr;
    }
    case kAudioUnitProperty_PresentPreset:
        return SetPresentPresetProperty(inScope, inData, inDataSize);
    // These are known but read-only, and get a status that tells the host so, apart from the one
    // for an unknown property.
    case kAudioUnitProperty_ParameterList:
    case kAudioUnitProperty_ParameterInfo:
    case kAudioUnitProperty_ParameterValueStrings:
    case kAudioUnitProperty_ElementCount:
    case kAudioUnitProperty_Latency:
    case kAudioUnitProperty_FactoryPresets:
    case kAudioUnitProperty_ComponentDescription:
        return kAudioUnitErr_PropertyNotWritable;
    default:
        return kAudioUnitErr_InvalidProperty;
    }
}

OSStatus AUBase::SetStreamFormatProperty(AudioUnitScope inScope, AudioUnitElement inElement,
                                         const void* inData, UInt32 inDataSize) {
    AUIOElement* element = GetIOElement(inScope, inElement);
    if (inDataSize < sizeof(AudioStreamBasicDescription)) return kAudioUnitErr_InvalidPropertyValue;
    const auto format = ReadValue<AudioStreamBasicDescription>(inData);
    // A copy, not a reference: the element's own format is overwritten during the change, and
    // ChangeStreamFormat is promised the old one.
    const AudioStreamBasicDescription previous = element->GetStreamFormat();
    // A bytewise comparison, so a difference in the reserved field alone counts as a change.
    // Setting the current format again succeeds even on an initialized unit and sends no
    // notification.
    if (std::memcmp(&format, &previous, sizeof(format)) == 0) return noErr;
    // Comes after the equality test and before validation, so an initialized unit refuses any
    // different format, valid or not, with the same status.
    if (IsInitialized()) return kAudioUnitErr_PropertyNotWritable;
    if (!ValidFormat(inScope, inElement, format)) return kAudioUnitErr_FormatNotSupported;
    return ChangeStreamFormat(inScope, inElement, previous, format);
}

OSStatus AUBase::SetPresentPresetProperty(AudioUnitScope inScope, const void* inData,
                                          UInt32 inDataSize) {
    if (inDataSize != sizeof(AUPreset)) return kAudioUnitErr_InvalidPropertyValue;
    RequireGlobalScope(inScope);
    const auto preset = ReadValue<AUPreset>(inData);
    // The sign of the number picks the path. Preset 0 goes to NewFactoryPresetSet with its name
    // unchecked here, and that call's status is the answer; preset -1 is a user preset, which
    // needs a CFString name and is stored below.
    if (preset.presetNumber >= 0) return NewFactoryPresetSet(preset);
    if (!preset.presetName || CFGetTypeID(preset.presetName) != CFStringGetTypeID()) {
        return kAudioUnitErr_InvalidPropertyValue;
    }
    SetPresentPreset(preset.presetNumber, preset.presetName);
    PropertyChanged(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0);
    return noErr;
}

const AudioStreamBasicDescription& AUBase::GetStreamFormat(AudioUnitScope inScope,
                                                           AudioUnitElement inElement) {
    // The reference is to what GetIOElement's element returns, so a caller that needs the value
    // past a format change must copy it, as SetStreamFormatProperty does.
    return GetIOElement(inScope, inElement)->GetStreamFormat();
}

bool AUBase::ValidFormat(AudioUnitScope, AudioUnitElement,
                         const AudioStreamBasicDescription& inFormat) {
    const UInt32 flags = inFormat.mFormatFlags;
    const bool nonInterleaved = (flags & kAudioFormatFlagIsNonInterleaved) != 0;
    const UInt32 channels = inFormat.mChannelsPerFrame;
    // Non-interleaved audio keeps one channel per buffer, so a frame is 4 bytes however many
    // channels there are. Interleaved stereo would work out at 4 * 2 = 8.
    const UInt32 bytesPerFrame = nonInterleaved ? sizeof(Float32) : sizeof(Float32) * channels;
    // Accepts packed, little-endian 32-bit float PCM. Stereo at 44100 Hz passes when
    // non-interleaved with 4 bytes per frame and per packet; the same stream interleaved at 8
    // bytes has consistent sizes but fails on the channel layout, while mono passes either way.
    // The isfinite test is what stops an infinite rate, which would satisfy the comparison with
    // zero.
    return inFormat.mFormatID == kAudioFormatLinearPCM && (flags & kAudioFormatFlagIsFloat) &&
           !(flags & kAudioFormatFlagIsSignedInteger) && !(flags & kAudioFormatFlagIsBigEndian) &&
           (flags & kAudioFormatFlagIsPacked) && inFormat.mBitsPerChannel == 32 &&
           inFormat.mFramesPerPacket == 1 && inFormat.mBytesPerFrame == bytesPerFrame &&
           inFormat.mBytesPerPacket == bytesPerFrame && channels <= kMaxChannels &&
           (channels <= 1 || nonInterleaved) && std::isfinite(inFormat.mSampleRate) &&
           inFormat.mSampleRate > 0.0;
}

OSStatus AUBase::ChangeStreamFormat(AudioUnitScope inScope, AudioUnitElement inElement,
                                    const AudioStreamBasicDescription&,
                                    const AudioStreamBasicDescription& inNewFormat) {
    // Makes no checks of its own: SetStreamFormatProperty has already ruled out an initialized
    // unit and an unsupported format. The format is stored before listeners hear of it, and the
    // previous one is not used here.
    GetIOElement(inScope, inElement)->SetStreamFormat(inNewFormat);
    PropertyChanged(kAudioUnitProperty_StreamFormat, inScope, inElement);
    return noErr;
}

OSStatus AUBase::DispatchGetPropertyInfo(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                         AudioUnitElement inElement, UInt32* outDataSize,
                                         Boolean* outWritable) {
    UInt32 size = 0;
    bool writable = false;
    const OSStatus status = GetPropertyInfo(inID, inScope, inElement, size, writable);
    // Leaves before either out value is written, so on failure the host's variables keep what they
    // held. The locals also spare GetPropertyInfo from dealing with null pointers.
    if (status != noErr) return status;
    if (outDataSize) *outDataSize = size;
    if (outWritable) *outWritable = writable;
    return noErr;
}

OSStatus AUBase::DispatchGetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, void* outData,
                                     UInt32* ioDataSize) {
    if (!ioDataSize) return kAudio_ParamError;
    UInt32 size = 0;
    bool writable = false;
    OSStatus status = GetPropertyInfo(inID, inScope, inElement, size, writable);
    if (status != noErr) return status;
    // Tested before the buffer size, so the incoming *ioDataSize does not matter for a size query
    // and may be uninitialized.
    if (!outData) {
        *ioDataSize = size;
        return noErr;
    }
    // For a 4-byte property, a stated size of 2 is refused, while 16 is accepted and comes back as
    // 4, the number of bytes actually written.
    if (*ioDataSize < size) return kAudio_ParamError;
    status = GetProperty(inID, inScope, inElement, outData);
    // On failure the host's size stays untouched, so the same variable can be used for another
    // try.
    if (status == noErr) *ioDataSize = size;
    return status;
}

OSStatus AUBase::DispatchSetProperty(AudioUnitPropertyID inID, AudioUnitScope inScope,
                                     AudioUnitElement inElement, const void* inData,
                                     UInt32 inDataSize) {
    // Spares the cases in SetProperty a null test before they read the data. The size is not
    // judged here, because what is acceptable depends on the property.
    if (!inData) return kAudio_ParamError;
    return SetProperty(inID, inScope, inElement, inData, inDataSize);
}
