// How the unit's class-info dictionary travels in LV2 state: one state property per key, each
// under its own URN and with an atom type for the kind of value the key holds.
#pragma once

#include <array>
#include <string_view>

namespace corvane_lv2 {

// The kinds of value a key of the dictionary holds, as LV2 atom types.
enum class StateValueKind {
    Int,    // signed 32-bit number: atom:Int
    Float,  // 32-bit float number: atom:Float
    String, // UTF-8 text: atom:String, stored with its terminating zero
    Bytes,  // byte string: atom:Chunk
};

struct StateKey {
    const char* dictionaryKey;
    const char* uri;
    StateValueKind kind;
};

// Every key of the dictionary whose value is a number, a string or a byte string. The
// "element-name" dictionary is not carried: element names are set through a property that no
// LV2 host can reach, so it never occurs in this plug-in's state.
inline constexpr std::array<StateKey, 8> kStateKeys{{
    {"version", "urn:corvane:lv2:state#version", StateValueKind::Int},
    {"type", "urn:corvane:lv2:state#type", StateValueKind::Int},
    {"subtype", "urn:corvane:lv2:state#subtype", StateValueKind::Int},
    {"manufacturer", "urn:corvane:lv2:state#manufacturer", StateValueKind::Int},
    {"data", "urn:corvane:lv2:state#data", StateValueKind::Bytes},
    {"name", "urn:corvane:lv2:state#name", StateValueKind::String},
    {"render-quality", "urn:corvane:lv2:state#render-quality", StateValueKind::Int},
    {"cpu-load", "urn:corvane:lv2:state#cpu-load", StateValueKind::Float},
}};

// The dictionary key whose value is the preset name.
inline constexpr char kPresetNameKey[] = "name";

// The entry of kStateKeys for a dictionary key, or null.
constexpr const StateKey* FindStateKey(std::string_view inDictionaryKey) {
    for (const StateKey& key : kStateKeys) {
        if (inDictionaryKey == key.dictionaryKey) return &key;
    }
    return nullptr;
}

// The dictionary key whose value is the parameter blob. A restore leaves it out: the parameter
// values reach the unit as port values, which the host saves and writes back itself.
inline constexpr char kParameterDataKey[] = "data";

} // namespace corvane_lv2
