// Reads preset files of the command-line host (made with
// `corvane render ... --preset-name NAME --save-preset FILE`) into LV2 preset descriptions. Each
// file is restored into the unit, so a preset that the unit refuses fails the build; the port
// values are then read from the unit and the state is what the plug-in itself saves.
#include "generator/PresetReader.h"

#include "generator/PresetWriter.h"
#include "generator/TurtleWriter.h"

#include "CorvaneComponent.h"
#include "PresetFile.h"
#include "StateBridge.h"
#include "cf/CFOwned.h"
#include "host/AudioUnitHost.h"

#include <lv2/atom/atom.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane_lv2 {

namespace {

// A URID map for one run of the generator.
class UridTable {
public:
    UridTable() : mMap{this, &MapThunk} {}
    UridTable(const UridTable&) = delete;
    UridTable& operator=(const UridTable&) = delete;

    const LV2_URID_Map* Map() const noexcept { return &mMap; }
    const std::string& Uri(LV2_URID inURID) const { return mURIs.at(inURID - 1); }

private:
    static LV2_URID MapThunk(LV2_URID_Map_Handle inHandle, const char* inURI) {
        auto& uris = static_cast<UridTable*>(inHandle)->mURIs;
        for (std::size_t i = 0; i < uris.size(); ++i) {
            if (uris[i] == inURI) return LV2_URID(i + 1);
        }
        uris.emplace_back(inURI);
        return LV2_URID(uris.size());
    }

    std::vector<std::string> mURIs;
    LV2_URID_Map mMap;
};

struct TurtleState {
    const UridTable& table;
    const StateURIDs& urids;
    std::vector<StateLiteral> literals;
    std::string name;
};

// "lexical"^^datatype, built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) on a chain of
// string concatenations that starts with a literal.
std::string TypedLiteral(const std::string& inLexical, const char* inDatatype) {
    std::string literal;
    literal += '"';
    literal += inLexical;
    literal += "\"^^";
    literal += inDatatype;
    return literal;
}

// Writes each stored property as Turtle, in the literal forms that lilv reads back into the
// same atom types.
LV2_State_Status StoreAsTurtle(LV2_State_Handle inHandle, uint32_t inKey, const void* inValue,
                               size_t inSize, uint32_t inType, uint32_t) {
    auto& state = *static_cast<TurtleState*>(inHandle);
    std::string literal;
    if (inType == state.urids.atomInt && inSize == sizeof(std::int32_t)) {
        std::int32_t number;
        std::memcpy(&number, inValue, sizeof number);
        literal = TypedLiteral(std::to_string(number), "xsd:int");
    } else if (inType == state.urids.atomFloat && inSize == sizeof(float)) {
        float number;
        std::memcpy(&number, inValue, sizeof number);
        literal = TypedLiteral(DecimalLiteral(number), "xsd:float");
    } else if (inType == state.urids.atomString && inSize > 0) {
        const std::string text(static_cast<const char*>(inValue),
                               ::strnlen(static_cast<const char*>(inValue), inSize));
        literal = StringLiteral(text);
        if (state.table.Uri(inKey) == FindStateKey(kPresetNameKey)->uri) state.name = text;
    } else if (inType == state.urids.atomChunk) {
        literal = TypedLiteral(Base64(static_cast<const unsigned char*>(inValue), inSize),
                               "xsd:base64Binary");
    } else {
        return LV2_STATE_ERR_BAD_TYPE;
    }
    state.literals.push_back({state.table.Uri(inKey), literal});
    return LV2_STATE_SUCCESS;
}

PresetDescription DescribePreset(corvane::host::PlugInModule& inModule,
                                 const std::string& inPresetPath) {
    const auto dictionary = ReadPresetFile(inPresetPath);
    corvane::host::AudioUnitInstance unit(inModule.Factory(), kCorvaneComponentDescription);
    const CFPropertyListRef state = dictionary.get();
    const OSStatus restored = unit.SetProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global,
                                               0, &state, sizeof state);
    if (restored != noErr) {
        throw std::runtime_error(inPresetPath + ": the unit refuses the preset (status " +
                                 std::to_string(restored) + ")");
    }
    PresetDescription preset;
    const std::string stem = std::filesystem::path(inPresetPath).stem().string();
    preset.uri = "urn:corvane:lv2:preset:" + SlugFromName(stem);
    // A folder of their own, so that no preset name can take the name of another file.
    preset.file = "presets/" + SlugFromName(stem) + ".ttl";
    for (const auto& parameter : unit.ReadParameters(kAudioUnitScope_Global)) {
        AudioUnitParameterValue value = 0.0f;
        if (unit.GetParameter(parameter.id, kAudioUnitScope_Global, 0, &value) != noErr) {
            throw std::runtime_error("cannot read \"" + parameter.name + "\"");
        }
        preset.portValues.emplace_back(PortSymbolOf(parameter.id), value);
    }
    UridTable table;
    StateURIDs urids;
    urids.Map(table.Map());
    TurtleState turtle{table, urids, {}, {}};
    if (SaveClassInfo(unit, urids, {}, StoreAsTurtle, &turtle) != LV2_STATE_SUCCESS) {
        throw std::runtime_error(inPresetPath + ": cannot save the restored state");
    }
    if (turtle.name.empty()) throw std::runtime_error(inPresetPath + ": the preset has no name");
    preset.label = turtle.name;
    preset.state = std::move(turtle.literals);
    return preset;
}

} // namespace

std::vector<PresetDescription> ReadPresets(AudioComponentFactoryFunction inFactory,
                                           const std::vector<std::string>& inPresetPaths) {
    corvane::host::PlugInModule module(inFactory);
    std::vector<PresetDescription> presets;
    for (const std::string& path : inPresetPaths)
        presets.push_back(DescribePreset(module, path));
    return presets;
}

} // namespace corvane_lv2
