// What hosts show and do beyond rendering: tooltips, authorship, port groups, the logarithmic
// hint, the enabled port and the unit's bypass behind it, whole-number ports rounded to the
// nearest value, and a failed instantiation said through the host's log.
#include "Renderings.h"
#include "UnitReference.h"

#include <lv2/log/log.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <set>

namespace corvane_lv2_test {
namespace {

// The description tests run once for each of these, so the stereo and mono plug-ins are held to
// the same rules.
const char* const kVariantURIs[] = {kStereoURI, kMonoURI};
constexpr char kDoap[] = "http://usefulinc.com/ns/doap#";
constexpr char kRdfsComment[] = "http://www.w3.org/2000/01/rdf-schema#comment";

// The one value of a port's property, as text; empty when it has none or several.
std::string PortValue(const LilvPlugin* inPlugin, const LilvPort* inPort, const char* inURI) {
    // The node collection belongs to the caller and may be null when nothing matches. The text is
    // copied into a std::string before the collection is freed, because lilv_node_as_string points
    // into the node.
    LilvNodes* values = lilv_port_get_value(inPlugin, inPort, World::Get().Uri(inURI));
    std::string text = values && lilv_nodes_size(values) == 1
                           ? lilv_node_as_string(lilv_nodes_get_first(values))
                           : "";
    lilv_nodes_free(values);
    return text;
}

// The one value of a property of a subject anywhere in the world, as text.
std::string WorldValue(const LilvNode* inSubject, const std::string& inPredicate) {
    // The null object is a wildcard: it asks for whatever value the subject has for the predicate.
    // The returned node is the caller's to free, again after its text has been copied.
    LilvNode* value =
        lilv_world_get(World::Get().get(), inSubject, World::Get().Uri(inPredicate), nullptr);
    std::string text = value ? lilv_node_as_string(value) : "";
    lilv_node_free(value);
    return text;
}

// Read through the plug-in, which loads its description file first.
std::string PluginValue(const LilvPlugin* inPlugin, const std::string& inPredicate) {
    // An absent property and a repeated one both give an empty string, so a test that expects a
    // certain text also fails on duplicates.
    LilvNodes* values = lilv_plugin_get_value(inPlugin, World::Get().Uri(inPredicate));
    std::string text = values && lilv_nodes_size(values) == 1
                           ? lilv_node_as_string(lilv_nodes_get_first(values))
                           : "";
    lilv_nodes_free(values);
    return text;
}

std::string SymbolOf(const LilvPlugin* inPlugin, const LilvPort* inPort) {
    // The symbol node is owned by the port, so unlike the values above it must not be freed.
    return lilv_node_as_string(lilv_port_get_symbol(inPlugin, inPort));
}

class HostFacingDescriptionTest : public ::testing::TestWithParam<const char*> {};

TEST_P(HostFacingDescriptionTest, EveryPortHasItsOwnOneSentenceCommentForATooltip) {
    const LilvPlugin* plugin = World::Get().Plugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    // Collects the comments seen so far; insert reports false for a text that an earlier port
    // already used.
    std::set<std::string> comments;
    for (std::uint32_t index = 0; index < lilv_plugin_get_num_ports(plugin); ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        SCOPED_TRACE(SymbolOf(plugin, port));
        const std::string comment = PortValue(plugin, port, kRdfsComment);
        // Fatal, because back() below must not be called on an empty string. A port with no
        // comment, or with several, arrives here as an empty string and stops the test.
        ASSERT_GT(comment.size(), 10u);
        EXPECT_EQ(comment.back(), '.');
        EXPECT_EQ(comment.find('\n'), std::string::npos);
        EXPECT_TRUE(comments.insert(comment).second) << "shared by another port: " << comment;
    }
}

TEST_P(HostFacingDescriptionTest, NamesItsMaintainerLicenceAndWhatItDoes) {
    const LilvPlugin* plugin = World::Get().Plugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    // The author's name is returned as a new node that the caller frees, after the comparison has
    // read its text.
    LilvNode* author = lilv_plugin_get_author_name(plugin);
    ASSERT_NE(author, nullptr);
    EXPECT_STREQ(lilv_node_as_string(author), "The Corvane authors");
    lilv_node_free(author);
    EXPECT_FALSE(PluginValue(plugin, std::string(kDoap) + "shortdesc").empty());
    // Only this phrase is required, so the rest of the description can be reworded freely.
    EXPECT_NE(PluginValue(plugin, kRdfsComment).find("filters tuned to a musical scale"),
              std::string::npos);
    EXPECT_EQ(PluginValue(plugin, std::string(kDoap) + "license"), "https://spdx.org/licenses/ISC");
}

TEST_P(HostFacingDescriptionTest, AudioPortsSitInStereoOrMonoGroupsWithTheirChannels) {
    const LilvPlugin* plugin = World::Get().Plugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    World& world = World::Get();
    // The parameter is a plain C string, so it is turned into a std::string to compare the text
    // and not the pointers.
    const bool stereo = std::string(GetParam()) == kStereoURI;
    // The order matters: ports are visited by index below and the lists are compared as a whole,
    // so the left channel must have the lower index in both directions.
    const std::vector<std::string> channels =
        stereo ? std::vector<std::string>{LV2_PORT_GROUPS__left, LV2_PORT_GROUPS__right}
               : std::vector<std::string>{LV2_PORT_GROUPS__center};
    const std::string mainInput = PluginValue(plugin, LV2_PORT_GROUPS__mainInput);
    const std::string mainOutput = PluginValue(plugin, LV2_PORT_GROUPS__mainOutput);
    // These must hold before the loop. With an empty main group, a port that names no group would
    // compare equal to it and pass.
    ASSERT_FALSE(mainInput.empty());
    ASSERT_FALSE(mainOutput.empty());
    ASSERT_NE(mainInput, mainOutput);
    std::map<std::string, std::vector<std::string>> designationsByGroup;
    for (std::uint32_t index = 0; index < lilv_plugin_get_num_ports(plugin); ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        if (!lilv_port_is_a(plugin, port, world.Uri(LILV_URI_AUDIO_PORT))) continue;
        SCOPED_TRACE(SymbolOf(plugin, port));
        const std::string group = PortValue(plugin, port, LV2_PORT_GROUPS__group);
        // The direction of the port decides which group is expected, so an output placed in the
        // input group fails here.
        EXPECT_EQ(group, lilv_port_is_a(plugin, port, world.Uri(LILV_URI_INPUT_PORT)) ? mainInput
                                                                                      : mainOutput);
        // Filed under the group the port itself names, so a channel in the wrong group is also
        // missing from the lists compared after the loop.
        designationsByGroup[group].push_back(PortValue(plugin, port, LV2_CORE__designation));
    }
    EXPECT_EQ(designationsByGroup[mainInput], channels);
    EXPECT_EQ(designationsByGroup[mainOutput], channels);
    const char* groupType = stereo ? LV2_PORT_GROUPS__StereoGroup : LV2_PORT_GROUPS__MonoGroup;
    // Each group must carry two types at once: its channel layout, stereo or mono, and its
    // direction, input or output.
    for (const auto& [group, kind] : {std::pair{mainInput, LV2_PORT_GROUPS__InputGroup},
                                      std::pair{mainOutput, LV2_PORT_GROUPS__OutputGroup}}) {
        const LilvNode* node = world.Uri(group);
        const LilvNode* type = world.Uri(LILV_NS_RDF "type");
        EXPECT_TRUE(lilv_world_ask(world.get(), node, type, world.Uri(groupType))) << group;
        EXPECT_TRUE(lilv_world_ask(world.get(), node, type, world.Uri(kind))) << group;
        // Only the presence of a symbol is checked, not its text.
        EXPECT_FALSE(WorldValue(node, LV2_CORE__symbol).empty()) << group;
    }
}

TEST_P(HostFacingDescriptionTest, OnlyControlsSpanningThreeDecadesAreLogarithmic) {
    const LilvPlugin* plugin = World::Get().Plugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    std::set<std::string> logarithmic;
    for (std::uint32_t index = 0; index < lilv_plugin_get_num_ports(plugin); ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        if (lilv_port_has_property(plugin, port, World::Get().Uri(LV2_PORT_PROPS__logarithmic))) {
            logarithmic.insert(SymbolOf(plugin, port));
        }
    }
    // Comparing whole sets catches both a missing hint and one given to a port that should be
    // linear.
    EXPECT_EQ(logarithmic, (std::set<std::string>{"fundamental_frequency", "bandwidth"}));
}

TEST_P(HostFacingDescriptionTest, TheEnabledSwitchHostsUseForBypassComesAfterTheAudioPorts) {
    const LilvPlugin* plugin = World::Get().Plugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    World& world = World::Get();
    // Found by its designation, as a host would find it, and not by symbol or index; the symbol is
    // checked separately below.
    const LilvPort* port = lilv_plugin_get_port_by_designation(
        plugin, world.Uri(LILV_URI_INPUT_PORT), world.Uri(LV2_CORE__enabled));
    ASSERT_NE(port, nullptr);
    // Appended after the parameters and the audio ports, so their saved indices stay valid.
    const std::uint32_t index = lilv_port_get_index(plugin, port);
    // Compares against each audio port in turn, so it does not depend on how many channels the
    // variant has.
    for (std::uint32_t earlier = 0; earlier < lilv_plugin_get_num_ports(plugin); ++earlier) {
        const LilvPort* other = lilv_plugin_get_port_by_index(plugin, earlier);
        if (lilv_port_is_a(plugin, other, world.Uri(LILV_URI_AUDIO_PORT))) {
            EXPECT_GT(index, earlier);
        }
    }
    EXPECT_EQ(SymbolOf(plugin, port), "enabled");
    EXPECT_TRUE(lilv_port_is_a(plugin, port, world.Uri(LILV_URI_CONTROL_PORT)));
    EXPECT_TRUE(lilv_port_has_property(plugin, port, world.Uri(LV2_CORE__toggled)));
    LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
    // Hands back up to three new nodes, each the caller's to free. A bound the description leaves
    // out stays null, which the assertion catches before the values are read.
    lilv_port_get_range(plugin, port, &defaultValue, &minimum, &maximum);
    ASSERT_TRUE(defaultValue && minimum && maximum);
    // On by default, so a host that never touches the port still gets the effect.
    EXPECT_EQ(lilv_node_as_float(defaultValue), 1.0f);
    EXPECT_EQ(lilv_node_as_float(minimum), 0.0f);
    EXPECT_EQ(lilv_node_as_float(maximum), 1.0f);
    lilv_node_free(defaultValue);
    lilv_node_free(minimum);
    lilv_node_free(maximum);
}

INSTANTIATE_TEST_SUITE_P(Variants, HostFacingDescriptionTest, ::testing::ValuesIn(kVariantURIs),
                         [](const auto& inInfo) {
                             return std::string(inInfo.param) == kStereoURI ? "stereo" : "mono";
                         });

TEST(Bypass, SwitchedOffMidStreamTheOutputIsTheInputBitForBitAndOnAgainTheBankRings) {
    UridMap map;
    PluginRig rig(kStereoURI, 44100.0, map.Features(), kFrames);
    ASSERT_NE(rig.Instance(), nullptr);
    // One instance is run three times without being reactivated: frames 0 to 1999 enabled, 2000 to
    // 4999 bypassed and 5000 to 5999 enabled again. Settings, inputs and connections must be in
    // place before the first run.
    ApplySettings(rig, kSettings);
    std::vector<std::vector<float>> inputs{TestSignal(kFrames, 0), TestSignal(kFrames, 1)};
    rig.Input(0) = inputs[0];
    rig.Input(1) = inputs[1];
    rig.ConnectAll();
    rig.Activate();
    lilv_instance_run(rig.Instance(), 2000);
    rig.Control("Enabled") = 0.0f;
    // Moves the audio buffers on by the frames already rendered, so that each run continues where
    // the last one ended. The next offset is 2000 + 3000 = 5000; without it the run would
    // overwrite the start of the output.
    rig.ConnectAll(2000);
    lilv_instance_run(rig.Instance(), 3000);
    rig.Control("Enabled") = 1.0f;
    rig.ConnectAll(5000);
    lilv_instance_run(rig.Instance(), 1000);

    // The reference covers only the 2000 frames before the switch, rendered as one block like the
    // plug-in's first run.
    const auto reference = ReferenceRender(44100.0, inputs, kSettings, {2000});
    for (std::size_t channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        const auto& output = rig.Output(channel);
        const auto& input = inputs[channel];
        for (std::size_t frame = 0; frame < 2000; ++frame)
            ASSERT_EQ(output[frame], reference[channel][frame]) << "frame " << frame;
        for (std::size_t frame = 2000; frame < 5000; ++frame)
            ASSERT_EQ(output[frame], input[frame]) << "bypassed frame " << frame;
        // After the switch back on, the output only has to differ from the dry input somewhere;
        // its exact samples are not pinned.
        EXPECT_FALSE(std::equal(output.begin() + 5000, output.end(), input.begin() + 5000));
    }
}

TEST(Bypass, ANaNOnTheEnabledPortKeepsTheEffectOn) {
    // A copy, so that the reference below still renders from the untouched settings. Equal samples
    // then mean that the NaN changed nothing.
    std::map<std::string, float> settings = kSettings;
    settings["Enabled"] = std::numeric_limits<float>::quiet_NaN();
    const Rendering plugin = RenderThroughPlugin(kStereoURI, 44100.0, {kFrames}, settings);
    // Checked first, so that a render that produced no channels fails here with a plain count.
    ASSERT_EQ(plugin.outputs.size(), 2u);
    ExpectSameSamples(plugin.outputs,
                      ReferenceRender(44100.0, plugin.inputs, kSettings, {kFrames}));
}

// One fraction written to a port and the whole number the unit should receive in its place. The
// label also becomes the test's name, so it may hold only letters, digits and underscores.
struct Rounding {
    const char* label;
    const char* parameter;
    float portValue;
    float unitValue; // the nearest whole number
};

void PrintTo(const Rounding& inCase, std::ostream* outStream) {
    *outStream << inCase.label;
}

class RoundingTest : public ::testing::TestWithParam<Rounding> {};

TEST_P(RoundingTest, AFractionOnAWholeNumberPortReachesTheUnitAsTheNearestWholeNumber) {
    // Two renders are compared: the plug-in with the fraction on its port, and the reference with
    // the whole number set directly. Both start from the same settings and differ in this one
    // parameter, so equal samples show which value reached the unit.
    std::map<std::string, float> onPorts = kSettings;
    onPorts[GetParam().parameter] = GetParam().portValue;
    const Rendering plugin = RenderThroughPlugin(kStereoURI, 44100.0, {kFrames}, onPorts);
    ASSERT_EQ(plugin.outputs.size(), 2u);
    std::map<std::string, float> inUnit = kSettings;
    inUnit[GetParam().parameter] = GetParam().unitValue;
    ExpectSameSamples(plugin.outputs, ReferenceRender(44100.0, plugin.inputs, inUnit, {kFrames}));
}

// The cases rule out other conversions: truncating would turn 2.99 into 2 and 0.6 into 0, while
// rounding up would turn 3.4 into 4. The tie at 1.5 goes to 2, which rounding halves to even would
// also give, so these cases do not tell the two tie rules apart.
INSTANTIATE_TEST_SUITE_P(
    WholeNumberPorts, RoundingTest,
    ::testing::Values(Rounding{"scale_2_99_is_entry_3", "Scale", 2.99f, 3.0f},
                      Rounding{"scale_3_4_is_entry_3", "Scale", 3.4f, 3.0f},
                      Rounding{"filter_type_1_5_is_entry_2", "Filter type", 1.5f, 2.0f},
                      Rounding{"filter_type_4_51_is_entry_5", "Filter type", 4.51f, 5.0f},
                      Rounding{"filters_23_6_are_24", "Number of filters", 23.6f, 24.0f},
                      Rounding{"filters_0_6_are_1", "Number of filters", 0.6f, 1.0f}),
    [](const auto& inInfo) { return std::string(inInfo.param.label); });

// A host's log that keeps every message with its type.
class CapturingLog {
public:
    explicit CapturingLog(UridMap& inMap) : mMap(inMap) {
        // Passes on the map's first feature next to the log and ends with the null pointer that
        // LV2 feature lists require. The members whose addresses are taken are already constructed
        // when this body runs.
        mFeatures = {inMap.Features()[0], &mLogFeature, nullptr};
    }
    const LV2_Feature* const* Features() const noexcept { return mFeatures.data(); }
    const std::vector<std::pair<std::string, std::string>>& Messages() const { return mMessages; }

private:
    static int Printf(LV2_Log_Handle inHandle, LV2_URID inType, const char* inFormat, ...) {
        va_list arguments;
        va_start(arguments, inFormat);
        // The variadic entry point only unpacks its arguments, so both ways of logging store
        // messages through the same code.
        const int written = VPrintf(inHandle, inType, inFormat, arguments);
        va_end(arguments);
        return written;
    }
    static int VPrintf(LV2_Log_Handle inHandle, LV2_URID inType, const char* inFormat,
                       va_list inArguments) {
        auto& self = *static_cast<CapturingLog*>(inHandle);
        char text[1024];
        // Text beyond 1023 characters is cut off in the stored message, while the return value is
        // still the full length, as with printf.
        const int written = std::vsnprintf(text, sizeof text, inFormat, inArguments);
        // The type arrives as a number and is stored as its URI, so tests can compare it with the
        // LV2 constants. An unknown number is stored as an empty string.
        const char* type = self.mMap.Unmap(inType);
        self.mMessages.emplace_back(type ? type : "", text);
        return written;
    }

    UridMap& mMap;
    // The handle is this object, which is how the static callbacks find their way back to it.
    LV2_Log_Log mLog{this, Printf, VPrintf};
    LV2_Feature mLogFeature{LV2_LOG__log, &mLog};
    std::array<const LV2_Feature*, 3> mFeatures{};
    std::vector<std::pair<std::string, std::string>> mMessages;
};

TEST(Instantiate, AFailureIsLoggedAsAnErrorNamingThePlugInItsBundleAndTheCause) {
    const LilvPlugin* plugin = World::Get().Plugin(kMonoURI);
    ASSERT_NE(plugin, nullptr);
    UridMap map;
    CapturingLog log(map);
    // A sample rate of zero is what makes the instantiation fail.
    EXPECT_EQ(lilv_plugin_instantiate(plugin, 0.0, log.Features()), nullptr);
    // Exactly one message is expected, and this must hold before front() is called.
    ASSERT_EQ(log.Messages().size(), 1u);
    const auto& [type, text] = log.Messages().front();
    EXPECT_EQ(type, LV2_LOG__Error);
    EXPECT_NE(text.find(kMonoURI), std::string::npos) << text;
    EXPECT_NE(text.find("corvane.lv2/"), std::string::npos) << text;
    EXPECT_NE(text.find("stream format"), std::string::npos) << text;
}

TEST(Instantiate, WithoutAHostLogAFailureIsSaidOnStandardError) {
    const LilvPlugin* plugin = World::Get().Plugin(kStereoURI);
    ASSERT_NE(plugin, nullptr);
    ::testing::internal::CaptureStderr();
    // Only this call runs while standard error is captured. The null feature list means there is
    // no host log, and the negative rate forces the failure.
    LilvInstance* instance = lilv_plugin_instantiate(plugin, -1.0, nullptr);
    // Ends the capture before the first expectation, so failure reports are not swallowed with the
    // text under test.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(instance, nullptr);
    // Reached only if the instantiation wrongly succeeds; the instance is then released although
    // the test has already failed.
    if (instance) lilv_instance_free(instance);
    // Searches for parts of the text, so other output on standard error does not matter.
    EXPECT_NE(said.find(kStereoURI), std::string::npos) << said;
    EXPECT_NE(said.find("stream format"), std::string::npos) << said;
}

} // namespace
} // namespace corvane_lv2_test
