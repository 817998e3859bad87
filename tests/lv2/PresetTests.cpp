// The preset bundle: every preset file made with the command-line host is offered as an LV2
// preset that gives the plug-in the same parameter values and preset name as the file gives the
// unit.
#include "LilvRig.h"
#include "UnitReference.h"

#include "PresetFile.h"

#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace corvane_lv2_test {
namespace {

namespace fs = std::filesystem;

// Filled by reading the unit back after a restore, so values has an entry for each parameter the
// unit reports, including those a preset file leaves out.
struct UnitPreset {
    std::string name;
    std::map<std::string, float> values; // by parameter name
};

// What the unit holds after restoring a preset file.
UnitPreset RestoreIntoUnit(const fs::path& inFile) {
    using namespace corvane::host;
    const auto state = ReadPresetFile(inFile.string());
    // The unit comes from the module's factory. Locals are destroyed in reverse order, so the unit
    // goes before its module.
    PlugInModule module(UnitModulePath(), kCorvaneFactoryName);
    AudioUnitInstance unit(module.Factory(), kCorvaneComponentDescription);
    const CFPropertyListRef dictionary = state.get();
    // The property's value is the reference itself, so the call gets the address of the pointer
    // and the pointer's size, not the dictionary's contents.
    EXPECT_EQ(unit.SetProperty(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &dictionary,
                               sizeof dictionary),
              noErr);
    UnitPreset preset;
    for (const auto& parameter : unit.ReadParameters(kAudioUnitScope_Global)) {
        AudioUnitParameterValue value = 0.0f;
        EXPECT_EQ(unit.GetParameter(parameter.id, kAudioUnitScope_Global, 0, &value), noErr);
        preset.values[parameter.name] = value;
    }
    AUPreset present{};
    EXPECT_EQ(
        unit.GetPropertyValue(kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, present),
        noErr);
    // CFStringGetCStringPtr may return null even for a valid string. The name then stays empty,
    // which the comparing test rejects before it uses the name.
    if (const char* text = CFStringGetCStringPtr(present.presetName, kCFStringEncodingUTF8)) {
        preset.name = text;
    }
    // The host owns the name string that this property returns. It is released only after its text
    // has been copied into preset.name.
    CFRelease(present.presetName);
    return preset;
}

// Travels through lilv's void* user data to SetPortValue, so the rig must outlive the restore
// call.
struct PortAccess {
    PluginRig* rig;
    LV2_URID floatType;
};

// Called by lilv for each port value in a preset. A failed ASSERT returns from this callback
// alone, before the copy: that port keeps its value and the restore goes on.
void SetPortValue(const char* inSymbol, void* inAccess, const void* inValue, uint32_t inSize,
                  uint32_t inType) {
    auto* access = static_cast<PortAccess*>(inAccess);
    float* value = access->rig->ControlBySymbol(inSymbol);
    ASSERT_NE(value, nullptr) << inSymbol;
    ASSERT_EQ(inType, access->floatType);
    ASSERT_EQ(inSize, sizeof(float));
    std::memcpy(value, inValue, sizeof(float));
}

// The preset name that an instance saves, read through its state interface.
std::string SavedName(PluginRig& inRig, UridMap& inMap) {
    // The save callback is a plain C function pointer, so its lambda cannot capture. The wanted
    // key and the result reach it through the handle instead.
    struct Found {
        LV2_URID nameKey;
        std::string name;
    } found{inMap.Map("urn:corvane:lv2:state#name"), {}};
    const auto* state = static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(inRig.Instance(), LV2_STATE__interface));
    EXPECT_NE(state, nullptr);
    const auto store = [](LV2_State_Handle inHandle, uint32_t inKey, const void* inValue,
                          size_t inSize, uint32_t, uint32_t) {
        auto& result = *static_cast<Found*>(inHandle);
        // The stored size counts the terminator, which is dropped here: four bytes holding "abc"
        // and its null give a three-character name.
        if (inKey == result.nameKey)
            result.name.assign(static_cast<const char*>(inValue), inSize - 1);
        // Other keys also report success, so that the instance carries on saving until it reaches
        // the name.
        return LV2_STATE_SUCCESS;
    };
    EXPECT_EQ(state->save(lilv_instance_get_handle(inRig.Instance()), store, &found,
                          LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr),
              LV2_STATE_SUCCESS);
    return found.name;
}

std::vector<fs::path> PresetFiles() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(CORVANE_LV2_PRESET_SOURCES)) {
        if (entry.path().extension() == ".preset") files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting makes the tests visit the files in the
    // same order on each run.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Presets, TheBundleOffersEveryPresetFileToBothVariants) {
    const auto files = PresetFiles();
    // Guards against a wrong or empty source folder, where a count of zero on both sides would
    // match.
    ASSERT_GE(files.size(), 3u);
    for (const char* uri : {kStereoURI, kMonoURI}) {
        const LilvPlugin* plugin = World::Get().Plugin(uri);
        ASSERT_NE(plugin, nullptr);
        LilvNodes* presets = lilv_plugin_get_related(plugin, World::Get().Uri(LV2_PRESETS__Preset));
        EXPECT_EQ(lilv_nodes_size(presets), files.size()) << uri;
        lilv_nodes_free(presets);
    }
}

TEST(Presets, EveryPresetIsDescribedInsideThePlugInsOwnBundle) {
    World& world = World::Get();
    const LilvPlugin* plugin = world.Plugin(kStereoURI);
    ASSERT_NE(plugin, nullptr);
    const std::string bundle = lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin));
    LilvNodes* presets = lilv_plugin_get_related(plugin, world.Uri(LV2_PRESETS__Preset));
    ASSERT_EQ(lilv_nodes_size(presets), PresetFiles().size());
    LILV_FOREACH(nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        LilvNode* file =
            lilv_world_get(world.get(), preset, world.Uri(LILV_NS_RDFS "seeAlso"), nullptr);
        ASSERT_NE(file, nullptr) << lilv_node_as_uri(preset);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: 0 if the file's URI begins with the bundle's, npos otherwise.
        EXPECT_EQ(std::string(lilv_node_as_uri(file)).rfind(bundle, 0), 0u)
            << lilv_node_as_uri(file) << " is not in " << bundle;
        // lilv_world_get returns a new node for the caller to free, while preset belongs to the
        // collection and stays valid until that is freed after the loop.
        lilv_node_free(file);
    }
    lilv_nodes_free(presets);
}

TEST(Presets, EachPresetGivesThePlugInTheValuesAndNameThatItsFileGivesTheUnit) {
    World& world = World::Get();
    for (const fs::path& file : PresetFiles()) {
        SCOPED_TRACE(file.filename().string());
        const UnitPreset expected = RestoreIntoUnit(file);
        ASSERT_FALSE(expected.name.empty());

        // One map serves the preset, the instance and the float type check, because URIDs are
        // compared as numbers. Declared before the rig, it also outlives it.
        UridMap map;
        // The file's stem completes the URI: a file named "x.preset" is looked up as
        // "urn:corvane:lv2:preset:x".
        const std::string uri = "urn:corvane:lv2:preset:" + file.stem().string();
        // A host loads a preset's own file before reading it, as here.
        EXPECT_GE(lilv_world_load_resource(world.get(), world.Uri(uri)), 1);
        LilvState* preset =
            lilv_state_new_from_world(world.get(), map.MapFeatureData(), world.Uri(uri));
        ASSERT_NE(preset, nullptr) << uri;
        EXPECT_STREQ(lilv_state_get_label(preset), expected.name.c_str());

        PluginRig rig(kStereoURI, 44100.0, map.Features(), 64);
        ASSERT_NE(rig.Instance(), nullptr);
        PortAccess ports{&rig, map.Map(LV2_ATOM__Float)};
        // Port values arrive through SetPortValue; other state, such as the name, goes to the
        // instance's own state interface, from which SavedName reads it back.
        lilv_state_restore(preset, rig.Instance(), SetPortValue, &ports, 0, nullptr);
        lilv_state_free(preset);
        for (const auto& [name, value] : expected.values)
            EXPECT_EQ(rig.Control(name), value) << name;
        // The retune mode is no part of a preset: a factory preset leaves it off.
        EXPECT_EQ(rig.Control("Ring through retunes"), 0.0f);
        EXPECT_EQ(SavedName(rig, map), expected.name);
    }
}

} // namespace
} // namespace corvane_lv2_test
