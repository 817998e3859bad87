// The plug-in's state: the unit's class-info dictionary saved and restored key by key through
// the LV2 state interface, alongside the port values that the host keeps.
#include "Renderings.h"
#include "UnitReference.h"

#include <lv2/atom/atom.h>
#include <lv2/state/state.h>

#include <bit>
#include <cstring>

namespace corvane_lv2_test {
namespace {

// The state property URIs: they are what hosts write into sessions, so they never change.
const std::string kKeyPrefix = "urn:corvane:lv2:state#";

// One property as the store callback received it. The bytes are a copy, since the pointer handed
// to the callback is good only while the callback runs.
struct StoredValue {
    LV2_URID type = 0;
    std::vector<std::uint8_t> bytes;
    std::uint32_t flags = 0;
};

// What a host keeps of one save: every property by key.
class StateStore {
public:
    // The store keeps a reference, so the map must outlive it. It must also be the map whose
    // features the plug-in got, or the same URI would give different numbers on the two sides and
    // no key would be found.
    explicit StateStore(UridMap& inMap) : mMap(inMap) {}

    // Static, so that it fits the C callback type of the LV2 state interface; the handle is the
    // StateStore that Save() passes along. Storing a key a second time replaces its first value.
    static LV2_State_Status Store(LV2_State_Handle inHandle, uint32_t inKey, const void* inValue,
                                  size_t inSize, uint32_t inType, uint32_t inFlags) {
        const auto* bytes = static_cast<const std::uint8_t*>(inValue);
        static_cast<StateStore*>(inHandle)->mValues[inKey] = {
            inType, std::vector<std::uint8_t>(bytes, bytes + inSize), inFlags};
        return LV2_STATE_SUCCESS;
    }
    // The returned pointer leads into the stored vector, so it holds until that entry is replaced
    // or the store goes away. An unknown key gives null and leaves the out parameters untouched.
    static const void* Retrieve(LV2_State_Handle inHandle, uint32_t inKey, size_t* outSize,
                                uint32_t* outType, uint32_t* outFlags) {
        auto& values = static_cast<StateStore*>(inHandle)->mValues;
        const auto found = values.find(inKey);
        if (found == values.end()) return nullptr;
        if (outSize) *outSize = found->second.bytes.size();
        if (outType) *outType = found->second.type;
        if (outFlags) *outFlags = found->second.flags;
        return found->second.bytes.data();
    }

    // Null when the key was not stored, which lets a test check for absence without recording a
    // failure, unlike IntUnder() and StringUnder().
    const StoredValue* Find(const std::string& inKey) {
        const auto found = mValues.find(mMap.Map(kKeyPrefix + inKey));
        return found == mValues.end() ? nullptr : &found->second;
    }
    // Fills the store directly, as if an earlier save had done it. A later Put under the same key
    // replaces the value and its type, and the refusal tests rely on this to spoil one key after
    // PutIdentity().
    void Put(const std::string& inKey, const char* inTypeURI, const void* inValue,
             std::size_t inSize) {
        const auto* bytes = static_cast<const std::uint8_t*>(inValue);
        mValues[mMap.Map(kKeyPrefix + inKey)] = {mMap.Map(inTypeURI),
                                                 std::vector<std::uint8_t>(bytes, bytes + inSize),
                                                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE};
    }
    void PutInt(const std::string& inKey, std::int32_t inValue) {
        Put(inKey, LV2_ATOM__Int, &inValue, sizeof inValue);
    }
    void PutString(const std::string& inKey, const std::string& inText) {
        // The size counts the terminating zero, as an LV2 string atom does: "Kept" is stored as 5
        // bytes. StringUnder() checks for that zero on the way back.
        Put(inKey, LV2_ATOM__String, inText.c_str(), inText.size() + 1);
    }
    // The keys that every state of this unit must hold, and a preset name.
    void PutIdentity(const std::string& inName) {
        // Version 0 is what a new instance saves, and a state with version 1 is refused, so
        // another number here would make the tests that restore an identity fail.
        PutInt("version", 0);
        PutInt("type", std::int32_t(kCorvaneComponentDescription.componentType));
        PutInt("subtype", std::int32_t(kCorvaneComponentDescription.componentSubType));
        PutInt("manufacturer", std::int32_t(kCorvaneComponentDescription.componentManufacturer));
        PutString("name", inName);
    }

    // The checks are EXPECT and not ASSERT because a function that returns a value cannot use the
    // fatal form. A missing key therefore records a failure and yields -1.
    std::int32_t IntUnder(const std::string& inKey) {
        const StoredValue* value = Find(inKey);
        EXPECT_NE(value, nullptr) << inKey;
        if (!value) return -1;
        EXPECT_EQ(value->type, mMap.Map(LV2_ATOM__Int)) << inKey;
        EXPECT_EQ(value->bytes.size(), 4u) << inKey;
        std::int32_t number = 0;
        // Copies no more bytes than the value holds, so a value that failed the size check above
        // is not read past its end. A 2-byte value would fill just two bytes of the zeroed number.
        std::memcpy(&number, value->bytes.data(), std::min<std::size_t>(4, value->bytes.size()));
        return number;
    }
    std::string StringUnder(const std::string& inKey) {
        const StoredValue* value = Find(inKey);
        EXPECT_NE(value, nullptr) << inKey;
        // Leaves before back() is called, which needs at least one byte.
        if (!value || value->bytes.empty()) return "";
        EXPECT_EQ(value->type, mMap.Map(LV2_ATOM__String)) << inKey;
        EXPECT_EQ(value->bytes.back(), 0) << inKey << " must end with its terminating zero";
        return reinterpret_cast<const char*>(value->bytes.data());
    }

private:
    UridMap& mMap;
    std::map<LV2_URID, StoredValue> mValues;
};

// The result is null when the plug-in does not offer the state extension, which is why the callers
// check it.
const LV2_State_Interface* StateInterface(LilvInstance* inInstance) {
    return static_cast<const LV2_State_Interface*>(
        lilv_instance_get_extension_data(inInstance, LV2_STATE__interface));
}

// Runs the plug-in's save() with the store as the receiver. The feature list is null, so the
// plug-in has to use the URID map it was given when it was instantiated.
LV2_State_Status Save(PluginRig& inRig, StateStore& outStore) {
    const LV2_State_Interface* state = StateInterface(inRig.Instance());
    EXPECT_NE(state, nullptr);
    return state->save(lilv_instance_get_handle(inRig.Instance()), StateStore::Store, &outStore,
                       LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
}

// The counterpart of Save(): the plug-in asks for each key through Retrieve(), and a key that is
// not in the store reads as null. The status is handed back unchecked because some tests expect a
// refusal.
LV2_State_Status Restore(PluginRig& inRig, StateStore& inStore) {
    const LV2_State_Interface* state = StateInterface(inRig.Instance());
    EXPECT_NE(state, nullptr);
    return state->restore(lilv_instance_get_handle(inRig.Instance()), StateStore::Retrieve,
                          &inStore, 0, nullptr);
}

// The preset name that the instance saves now.
std::string SavedName(PluginRig& inRig, UridMap& inMap) {
    // A fresh store for each call, so a name left from an earlier save cannot be taken for the
    // current one.
    StateStore saved(inMap);
    EXPECT_EQ(Save(inRig, saved), LV2_STATE_SUCCESS);
    return saved.StringUnder("name");
}

// The parameter blob: (identifier, value) pairs of the one global record, read big-endian.
std::map<std::uint32_t, float> DecodeParameterBlob(const std::vector<std::uint8_t>& inBlob) {
    // Builds a word from four bytes, the most significant first, whatever the byte order of the
    // machine. It does no bounds check of its own.
    const auto word = [&inBlob](std::size_t inOffset) {
        return std::uint32_t(inBlob[inOffset]) << 24 | std::uint32_t(inBlob[inOffset + 1]) << 16 |
               std::uint32_t(inBlob[inOffset + 2]) << 8 | std::uint32_t(inBlob[inOffset + 3]);
    };
    std::map<std::uint32_t, float> values;
    // The record starts with three words, 12 bytes: two zeros and the number of pairs. A shorter
    // blob gives an empty map, and the callers' count checks then fail for each parameter.
    if (inBlob.size() < 12) return values;
    EXPECT_EQ(word(0), 0u);
    EXPECT_EQ(word(4), 0u);
    const std::uint32_t count = word(8);
    for (std::uint32_t k = 0; k < count && 16 + 8 * k <= inBlob.size(); ++k) {
        // Pair k starts at 12 + 8 * k with the identifier, and its value follows 4 bytes later:
        // pair 2 has its identifier at 28 and its value at 32. The word holds the float's bits, so
        // it is reinterpreted and not converted.
        values[word(12 + 8 * k)] = std::bit_cast<float>(word(16 + 8 * k));
    }
    return values;
}

// The inverse of DecodeParameterBlob(). The map yields the pairs in ascending order of identifier,
// and n pairs make 12 + 8 * n bytes.
std::vector<std::uint8_t> EncodeParameterBlob(const std::map<std::uint32_t, float>& inValues) {
    std::vector<std::uint8_t> blob;
    const auto put = [&blob](std::uint32_t inWord) {
        // Puts out the highest byte first: 0x41424344 becomes 41 42 43 44.
        for (int shift = 24; shift >= 0; shift -= 8)
            blob.push_back(std::uint8_t(inWord >> shift));
    };
    put(0);
    put(0);
    put(std::uint32_t(inValues.size()));
    for (const auto& [id, value] : inValues) {
        put(id);
        put(std::bit_cast<std::uint32_t>(value));
    }
    return blob;
}

// The save comes straight after instantiation, with no ConnectAll(), Activate() or run before it,
// so the state has to be complete by then.
TEST(State, ANewInstanceSavesTheClassInfoDictionaryKeyByKey) {
    UridMap map;
    PluginRig rig(kStereoURI, 44100.0, map.Features(), 64);
    ASSERT_NE(rig.Instance(), nullptr);
    StateStore saved(map);
    ASSERT_EQ(Save(rig, saved), LV2_STATE_SUCCESS);
    EXPECT_EQ(saved.IntUnder("version"), 0);
    EXPECT_EQ(saved.IntUnder("type"), std::int32_t(kCorvaneComponentDescription.componentType));
    EXPECT_EQ(saved.IntUnder("subtype"),
              std::int32_t(kCorvaneComponentDescription.componentSubType));
    EXPECT_EQ(saved.IntUnder("manufacturer"),
              std::int32_t(kCorvaneComponentDescription.componentManufacturer));
    EXPECT_EQ(saved.StringUnder("name"), "Untitled");
    const StoredValue* data = saved.Find("data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->type, map.Map(LV2_ATOM__Chunk));
    // One global record of eight entries: 12 + 8 * 8 bytes.
    EXPECT_EQ(data->bytes.size(), 76u);
    // These are the flags the plug-in gave the property itself. They tell the host that it may
    // copy the bytes and carry them to another machine.
    EXPECT_EQ(data->flags, std::uint32_t(LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE));
    // These two keys must be absent from the state, not merely zero, so the test looks for null.
    EXPECT_EQ(saved.Find("render-quality"), nullptr);
    EXPECT_EQ(saved.Find("cpu-load"), nullptr);
}

TEST(State, AfterARunTheSavedParametersAreThePortValues) {
    UridMap map;
    PluginRig rig(kStereoURI, 44100.0, map.Features(), 64);
    ASSERT_NE(rig.Instance(), nullptr);
    ApplySettings(rig, kSettings);
    rig.ConnectAll();
    rig.Activate();
    lilv_instance_run(rig.Instance(), 64);
    StateStore saved(map);
    ASSERT_EQ(Save(rig, saved), LV2_STATE_SUCCESS);
    const StoredValue* data = saved.Find("data");
    ASSERT_NE(data, nullptr);
    const auto values = DecodeParameterBlob(data->bytes);
    // The identifiers and names come from the unit itself, so a parameter added to the unit is
    // checked here too and needs an entry in kSettings; at() throws when there is none.
    for (const auto& parameter : UnitParameters()) {
        ASSERT_EQ(values.count(parameter.id), 1u) << parameter.name;
        // Compared exactly: the values travel as float bits, so no rounding is allowed for.
        EXPECT_EQ(values.at(parameter.id), kSettings.at(parameter.name)) << parameter.name;
    }
}

TEST(State, BeforeTheFirstRunTheSavedParametersAreThePortValues) {
    UridMap map;
    PluginRig rig(kStereoURI, 44100.0, map.Features(), 64);
    ASSERT_NE(rig.Instance(), nullptr);
    ApplySettings(rig, kSettings);
    // The ports are connected, but neither Activate() nor run() follows. A save that reported only
    // what a run had already passed to the unit would fail here.
    rig.ConnectAll();
    StateStore saved(map);
    ASSERT_EQ(Save(rig, saved), LV2_STATE_SUCCESS);
    const StoredValue* data = saved.Find("data");
    ASSERT_NE(data, nullptr);
    const auto values = DecodeParameterBlob(data->bytes);
    for (const auto& parameter : UnitParameters()) {
        ASSERT_EQ(values.count(parameter.id), 1u) << parameter.name;
        EXPECT_EQ(values.at(parameter.id), kSettings.at(parameter.name)) << parameter.name;
    }
}

// What the two port callbacks need, handed through lilv as an untyped pointer. It must live until
// the lilv call that uses it returns.
struct PortAccess {
    PluginRig* rig;
    LV2_URID floatType;
};

// Called by lilv for the ports while it builds a state. The pointer leads to the rig's own control
// value; null says that the rig has no such control.
const void* GetPortValue(const char* inSymbol, void* inAccess, uint32_t* outSize,
                         uint32_t* outType) {
    auto* access = static_cast<PortAccess*>(inAccess);
    float* value = access->rig->ControlBySymbol(inSymbol);
    if (!value) return nullptr;
    *outSize = sizeof(float);
    *outType = access->floatType;
    return value;
}

// Called by lilv for each port value of the restored state. A failed ASSERT leaves just this
// function, so the test goes on with the remaining ports and is still marked as failed.
void SetPortValue(const char* inSymbol, void* inAccess, const void* inValue, uint32_t inSize,
                  uint32_t inType) {
    auto* access = static_cast<PortAccess*>(inAccess);
    float* value = access->rig->ControlBySymbol(inSymbol);
    ASSERT_NE(value, nullptr) << inSymbol;
    ASSERT_EQ(inType, access->floatType);
    ASSERT_EQ(inSize, sizeof(float));
    std::memcpy(value, inValue, sizeof(float));
}

TEST(State, ThePresetNameAndPortValuesSurviveASessionSavedAndReloadedThroughLilv) {
    UridMap map;
    const LV2_URID floatType = map.Map(LV2_ATOM__Float);
    PluginRig first(kStereoURI, 44100.0, map.Features(), 64);
    ASSERT_NE(first.Instance(), nullptr);
    {
        // A preset that a host loaded: its name arrives through the state.
        StateStore preset(map);
        // The store is gone at the end of this block, long before the session is saved, so the
        // instance must have made its own copy of the name.
        preset.PutIdentity("Bell choir");
        ASSERT_EQ(Restore(first, preset), LV2_STATE_SUCCESS);
    }
    ApplySettings(first, kSettings);
    first.ConnectAll();
    first.Activate();
    lilv_instance_run(first.Instance(), 64);

    // The session is written to text and read back, as a host does across a restart.
    PortAccess firstPorts{&first, floatType};
    // Collects both halves of the session in one object: the port values through GetPortValue, and
    // the properties that the plug-in's save() stores.
    LilvState* saved = lilv_state_new_from_instance(
        first.Plugin(), first.Instance(), map.MapFeatureData(), nullptr, nullptr, nullptr, nullptr,
        GetPortValue, &firstPorts, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
    ASSERT_NE(saved, nullptr);
    char* text =
        lilv_state_to_string(World::Get().get(), map.MapFeatureData(), map.UnmapFeatureData(),
                             saved, "urn:corvane:test:session", nullptr);
    lilv_state_free(saved);
    ASSERT_NE(text, nullptr);
    // Shows that the name is in the text itself, so a failure further down points to reading back
    // and not to writing.
    EXPECT_NE(std::string(text).find("Bell choir"), std::string::npos) << text;
    LilvState* reloaded =
        lilv_state_new_from_string(World::Get().get(), map.MapFeatureData(), text);
    // The text was allocated by lilv, so lilv_free() releases it. The reloaded state has been
    // parsed by now and no longer needs it.
    lilv_free(text);
    ASSERT_NE(reloaded, nullptr);

    // A new instance, at another rate, gets the session back.
    PluginRig second(kStereoURI, 48000.0, map.Features(), 64);
    ASSERT_NE(second.Instance(), nullptr);
    PortAccess secondPorts{&second, floatType};
    // Does both halves in one call: it sets the ports through SetPortValue and runs the plug-in's
    // restore(). The second instance has had no settings applied, so what is checked below comes
    // from the session.
    lilv_state_restore(reloaded, second.Instance(), SetPortValue, &secondPorts, 0, nullptr);
    lilv_state_free(reloaded);
    EXPECT_EQ(SavedName(second, map), "Bell choir");
    for (const auto& [name, value] : kSettings)
        EXPECT_EQ(second.Control(name), value) << name;
}

TEST(State, ARestoredParameterBlobDoesNotOverrideThePortValues) {
    UridMap map;
    PluginRig rig(kStereoURI, 44100.0, map.Features(), kFrames);
    ASSERT_NE(rig.Instance(), nullptr);
    StateStore state(map);
    state.PutIdentity("Other values");
    std::map<std::uint32_t, float> other;
    for (const auto& parameter : UnitParameters())
        other[parameter.id] = parameter.defaultValue;
    // A well-formed blob with the unit's default values, so the restore has no reason to refuse
    // it. It would change the sound wherever a default differs from kSettings.
    const auto blob = EncodeParameterBlob(other);
    state.Put("data", LV2_ATOM__Chunk, blob.data(), blob.size());
    ApplySettings(rig, kSettings);
    std::vector<std::vector<float>> inputs{TestSignal(kFrames, 0), TestSignal(kFrames, 1)};
    rig.Input(0) = inputs[0];
    rig.Input(1) = inputs[1];
    rig.ConnectAll();
    rig.Activate();
    lilv_instance_run(rig.Instance(), 1000);
    // The restore falls between two runs of one continuous signal, so the test also covers what it
    // does to a sound already under way.
    ASSERT_EQ(Restore(rig, state), LV2_STATE_SUCCESS);
    // Moves the connection on to frame 1000, so the second run continues the signal where the
    // first one stopped.
    rig.ConnectAll(1000);
    lilv_instance_run(rig.Instance(), kFrames - 1000);
    EXPECT_EQ(SavedName(rig, map), "Other values");
    // The reference renders kSettings throughout, cut into the same two runs. The samples differ
    // if the blob's values reach the unit or if the restore disturbs its running state.
    ExpectSameSamples({rig.Output(0), rig.Output(1)},
                      ReferenceRender(44100.0, inputs, kSettings, {1000, kFrames - 1000}));
}

// One way to spoil an otherwise good identity. With a null value the key stays in the store but
// holds a string, so the plug-in finds it with a type it does not expect.
struct RefusedState {
    const char* label;
    const char* key; // the key changed, or removed when value is null
    const std::int32_t* value;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo(const RefusedState& inState, std::ostream* outStream) {
    *outStream << inState.label;
}

// The test parameters hold the addresses of these constants, so they need static storage and
// cannot be temporaries.
const std::int32_t kVersionOne = 1;
const std::int32_t kOtherCode = std::int32_t(0x41424344); // 'ABCD'

class RefusedStateTest : public ::testing::TestWithParam<RefusedState> {};

TEST_P(RefusedStateTest, IsRefusedAndLeavesThePresetNameAsItWas) {
    UridMap map;
    PluginRig rig(kStereoURI, 44100.0, map.Features(), 64);
    ASSERT_NE(rig.Instance(), nullptr);
    // A known name goes in first; otherwise an unchanged name could not be told from one that had
    // never been set.
    StateStore kept(map);
    kept.PutIdentity("Kept");
    ASSERT_EQ(Restore(rig, kept), LV2_STATE_SUCCESS);

    StateStore refused(map);
    refused.PutIdentity("Foreign");
    if (GetParam().value) {
        // Replaces the good value that PutIdentity() stored, so exactly one key is wrong in each
        // case.
        refused.PutInt(GetParam().key, *GetParam().value);
    } else {
        refused.Put(GetParam().key, LV2_ATOM__String, "x", 2); // another type: left out
    }
    EXPECT_NE(Restore(rig, refused), LV2_STATE_SUCCESS);
    // A refusal must come before anything is taken over: "Foreign" here would mean that the state
    // was applied in part.
    EXPECT_EQ(SavedName(rig, map), "Kept");
}

// The labels become parts of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Refusals, RefusedStateTest,
    ::testing::Values(RefusedState{"another_manufacturer", "manufacturer", &kOtherCode},
                      RefusedState{"another_subtype", "subtype", &kOtherCode},
                      RefusedState{"version_1", "version", &kVersionOne},
                      RefusedState{"version_of_another_type", "version", nullptr},
                      RefusedState{"manufacturer_of_another_type", "manufacturer", nullptr}),
    [](const auto& inInfo) { return std::string(inInfo.param.label); });

TEST(State, ANameStoredWithAnotherTypeIsLeftOutAndTheNameBecomesUntitled) {
    UridMap map;
    PluginRig rig(kStereoURI, 44100.0, map.Features(), 64);
    ASSERT_NE(rig.Instance(), nullptr);
    StateStore kept(map);
    kept.PutIdentity("Kept");
    ASSERT_EQ(Restore(rig, kept), LV2_STATE_SUCCESS);
    StateStore state(map);
    state.PutIdentity("unused");
    // Overwrites the string with an integer. Unlike a wrong type under "version" or
    // "manufacturer", this does not refuse the state: the rest is restored, and the name falls
    // back to "Untitled" instead of staying "Kept".
    state.PutInt("name", 42);
    EXPECT_EQ(Restore(rig, state), LV2_STATE_SUCCESS);
    EXPECT_EQ(SavedName(rig, map), "Untitled");
}

TEST(State, AStateWithNoneOfTheKeysRestoresNothingAndSucceeds) {
    UridMap map;
    PluginRig rig(kStereoURI, 44100.0, map.Features(), 64);
    ASSERT_NE(rig.Instance(), nullptr);
    StateStore kept(map);
    kept.PutIdentity("Kept");
    ASSERT_EQ(Restore(rig, kept), LV2_STATE_SUCCESS);
    // An empty store, as when a host has kept nothing but port values. With no key at all there is
    // nothing to refuse, so the call succeeds and the old name stays.
    StateStore portsOnly(map);
    EXPECT_EQ(Restore(rig, portsOnly), LV2_STATE_SUCCESS);
    EXPECT_EQ(SavedName(rig, map), "Kept");
}

TEST(State, WithoutAURIDMapSaveAndRestoreReportTheMissingFeature) {
    UridMap map;
    // The plug-in gets no features, while the store still needs a map of its own for its keys.
    PluginRig rig(kStereoURI, 44100.0, nullptr, 64);
    ASSERT_NE(rig.Instance(), nullptr);
    StateStore store(map);
    EXPECT_EQ(Save(rig, store), LV2_STATE_ERR_NO_FEATURE);
    // With a full identity in the store, the error cannot be put down to a missing or wrong key.
    store.PutIdentity("Never");
    EXPECT_EQ(Restore(rig, store), LV2_STATE_ERR_NO_FEATURE);
}

} // namespace
} // namespace corvane_lv2_test
