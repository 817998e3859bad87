// The module's C interface to JavaScript (web/page/unit.js): instances of the effect, their
// buffers, parameters and state, and the property-list values a preset is read into. Strings
// cross as NUL-terminated UTF-8 in the module's memory; a returned string stays valid until the
// next call that returns a string. No exception leaves this file.
#include "ControlCharacters.h"
#include "DemoSignal.h"
#include "WebUnit.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

using corvane::web::WebUnit;

namespace {
// The last string handed to JavaScript.
std::string gLastText;
// The last slot tuning handed to JavaScript.
CorvaneSlotTuning gLastTuning{};
// The demo excitation, made on first request.
std::vector<float> gDemoExcitation;
} // namespace

extern "C" {

// A new instance, or null when the effect refuses the format or memory runs out.
WebUnit* corvane_open(double sampleRate, UInt32 channels) {
    try {
        return new WebUnit(sampleRate, channels);
    } catch (...) {
        return nullptr;
    }
}

void corvane_close(WebUnit* unit) {
    delete unit;
}

UInt32 corvane_maximum_frames(const WebUnit* unit) {
    return unit->MaximumFrames();
}

Float32* corvane_samples(WebUnit* unit, UInt32 channel) {
    return unit->Samples(channel);
}

OSStatus corvane_render(WebUnit* unit, UInt32 frames) {
    return unit->Render(frames);
}

OSStatus corvane_set_parameter(WebUnit* unit, UInt32 id, float value) {
    return unit->SetParameter(id, value);
}

float corvane_get_parameter(WebUnit* unit, UInt32 id) {
    return unit->GetParameter(id);
}

// The retune mode: 0 clear, 1 ring through (the unit's CorvaneRetuneMode).
OSStatus corvane_set_retune_mode(WebUnit* unit, UInt32 mode) {
    return unit->SetRetuneMode(mode);
}

// The parameters as JSON, or null on failure.
const char* corvane_parameters_json(WebUnit* unit) {
    try {
        gLastText = unit->ParametersJson();
        return gLastText.c_str();
    } catch (...) {
        return nullptr;
    }
}

// The unit's published slot tuning for its present values and sample rate: the centre (Hz) of
// every slot, kMaxFilters of them, 0 for a slot that does not run; the slots the number of
// filters asks for are written to *slots. Valid until the next call; null on failure.
const Float64* corvane_slot_tuning(WebUnit* unit, UInt32* slots) {
    try {
        gLastTuning = unit->SlotTuning();
        *slots = gLastTuning.slotCount;
        return gLastTuning.frequencies;
    } catch (...) {
        return nullptr;
    }
}

// The state as XML property-list text, or null on failure.
const char* corvane_save_state(WebUnit* unit) {
    try {
        gLastText = unit->SaveState();
        return gLastText.c_str();
    } catch (...) {
        return nullptr;
    }
}

OSStatus corvane_restore_state(WebUnit* unit, CFTypeRef state) {
    if (CFGetTypeID(state) != CFDictionaryGetTypeID()) return kAudio_ParamError;
    return unit->RestoreState(static_cast<CFDictionaryRef>(state));
}

const char* corvane_preset_name(WebUnit* unit) {
    try {
        gLastText = unit->PresetName();
        return gLastText.c_str();
    } catch (...) {
        return nullptr;
    }
}

// A name holding a control character is refused, as the command line refuses it: a preset file
// cannot hold one.
OSStatus corvane_set_preset_name(WebUnit* unit, const char* name) {
    if (HoldsControlCharacter(name)) return kAudio_ParamError;
    try {
        return unit->SetPresetName(name);
    } catch (...) {
        return kAudio_MemFullError;
    }
}

// The command line's demo excitation: kDemoChannels interleaved channels at kDemoSampleRate;
// its frame count is written to *frames. Null when memory runs out.
const float* corvane_demo_excitation(UInt32* frames) {
    try {
        if (gDemoExcitation.empty()) gDemoExcitation = MakeDemoExcitation();
        *frames = UInt32(gDemoExcitation.size() / kDemoChannels);
        return gDemoExcitation.data();
    } catch (...) {
        return nullptr;
    }
}

UInt32 corvane_demo_channels() {
    return kDemoChannels;
}

double corvane_demo_sample_rate() {
    return kDemoSampleRate;
}

// Property-list values for a state read by the page. Each returns a new value the caller
// releases with corvane_value_release, or null when the input is invalid.
// Null for text that is not UTF-8 or that holds a control character, which the command line
// refuses in a preset too.
CFTypeRef corvane_value_string(const UInt8* bytes, UInt32 length) {
    if (HoldsControlCharacter({reinterpret_cast<const char*>(bytes), length})) return nullptr;
    return CFStringCreateWithBytes(kCFAllocatorDefault, bytes, CFIndex(length),
                                   kCFStringEncodingUTF8, false);
}

// A decimal integer; 32-bit numbers where they fit, as the command line reads them.
CFTypeRef corvane_value_integer(const char* decimal) {
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(decimal, &end, 10);
    if (errno != 0 || end == decimal || *end != '\0') return nullptr;
    if (value >= INT32_MIN && value <= INT32_MAX) {
        const auto narrow = SInt32(value);
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &narrow);
    }
    const auto wide = std::int64_t(value);
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt64Type, &wide);
}

CFTypeRef corvane_value_real(double value) {
    return CFNumberCreate(kCFAllocatorDefault, kCFNumberFloat64Type, &value);
}

CFTypeRef corvane_value_data(const UInt8* bytes, UInt32 length) {
    return CFDataCreate(kCFAllocatorDefault, bytes, CFIndex(length));
}

CFTypeRef corvane_value_array() {
    return CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
}

CFTypeRef corvane_value_dictionary() {
    return CFDictionaryCreateMutable(kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks,
                                     &kCFTypeDictionaryValueCallBacks);
}

// Appends (retains) value to an array made by corvane_value_array.
void corvane_value_append(CFTypeRef array, CFTypeRef value) {
    CFArrayAppendValue(const_cast<CFMutableArrayRef>(static_cast<CFArrayRef>(array)), value);
}

// Sets (retains) key, a string, and value in a dictionary made by corvane_value_dictionary.
void corvane_value_set(CFTypeRef dictionary, CFTypeRef key, CFTypeRef value) {
    CFDictionarySetValue(
        const_cast<CFMutableDictionaryRef>(static_cast<CFDictionaryRef>(dictionary)), key, value);
}

void corvane_value_release(CFTypeRef value) {
    if (value) CFRelease(value);
}

} // extern "C"
