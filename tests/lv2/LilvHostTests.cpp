// The plug-in hosted through lilv: its description against the unit, and its rendering against
// the unit driven directly through the host-side library.
#include "LilvRig.h"
#include "Renderings.h"
#include "UnitReference.h"

#include "CorvanePorts.h"

#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <numeric>

namespace corvane_lv2_test {
namespace {

// Checks the plug-in in two ways. The description tests read names, ranges, units and menus from
// the lilv world and compare them with the parameters the unit publishes or with fixed texts. The
// rendering tests wire an instance's ports to buffers, activate it, run it and compare the samples
// with the unit's own or with another plug-in rendering. The order is connect, activate, run, with
// audio ports moved between runs so that each run continues where the last one ended. The last
// test leaves the lilv host aside for running and loads the library from a copied bundle.
const char* const kVariantURIs[] = {kStereoURI, kMonoURI};

// The LV2 unit that each of the unit's parameter units is published with.
std::string ExpectedUnitURI(AudioUnitParameterUnit inUnit) {
    switch (inUnit) {
    case kAudioUnitParameterUnit_Hertz:
        return LV2_UNITS__hz;
    case kAudioUnitParameterUnit_Seconds:
        return LV2_UNITS__s;
    case kAudioUnitParameterUnit_Cents:
        return LV2_UNITS__cent;
    case kAudioUnitParameterUnit_Percent:
        return LV2_UNITS__pc;
    case kAudioUnitParameterUnit_Decibels:
        return LV2_UNITS__db;
    // Indexed parameters and units without a case end here. The empty string equals what
    // PortUnitURI gives for a port that has no unit, so the two can be compared directly.
    default:
        return "";
    }
}

// Gives the port's unit only when exactly one is stated; none or several give the empty string.
std::string PortUnitURI(const LilvPlugin* inPlugin, const LilvPort* inPort) {
    LilvNodes* units = lilv_port_get_value(inPlugin, inPort, World::Get().Uri(LV2_UNITS__unit));
    std::string uri;
    // The node belongs to the list, so its text is copied into the string before the list is
    // freed.
    if (units && lilv_nodes_size(units) == 1) uri = lilv_node_as_uri(lilv_nodes_get_first(units));
    lilv_nodes_free(units);
    return uri;
}

// The parameter is a plug-in URI, so each TEST_P below runs once for each entry of kVariantURIs.
class DescriptionTest : public ::testing::TestWithParam<const char*> {};

// One index serves for both the unit's parameter and the port, so the control ports must come
// first, in the unit's parameter order. A parameter inserted in the middle moves the ports after
// it and must be matched in the description.
TEST_P(DescriptionTest, EveryControlPortCarriesTheUnitsNameRangeDefaultUnitAndMenu) {
    const LilvPlugin* plugin = World::Get().Plugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    const auto parameters = UnitParameters();
    // Stops here if the list is short or empty; otherwise the loop could pass having compared too
    // little.
    ASSERT_EQ(parameters.size(), 8u);
    for (std::uint32_t index = 0; index < parameters.size(); ++index) {
        const auto& parameter = parameters[index];
        SCOPED_TRACE(parameter.name);
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        ASSERT_NE(port, nullptr);
        EXPECT_TRUE(lilv_port_is_a(plugin, port, World::Get().Uri(LILV_URI_CONTROL_PORT)));
        EXPECT_TRUE(lilv_port_is_a(plugin, port, World::Get().Uri(LILV_URI_INPUT_PORT)));
        LilvNode* name = lilv_port_get_name(plugin, port);
        EXPECT_STREQ(lilv_node_as_string(name), parameter.name.c_str());
        lilv_node_free(name);

        // lilv reads the decimals back into floats: each must be the unit's float exactly.
        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        // lilv hands out new nodes here, which the caller must free after reading them.
        lilv_port_get_range(plugin, port, &defaultValue, &minimum, &maximum);
        EXPECT_EQ(lilv_node_as_float(defaultValue), parameter.defaultValue);
        EXPECT_EQ(lilv_node_as_float(minimum), parameter.minValue);
        EXPECT_EQ(lilv_node_as_float(maximum), parameter.maxValue);
        lilv_node_free(defaultValue);
        lilv_node_free(minimum);
        lilv_node_free(maximum);

        EXPECT_EQ(PortUnitURI(plugin, port), ExpectedUnitURI(parameter.unit));
        const bool indexed = parameter.unit == kAudioUnitParameterUnit_Indexed;
        // Integer follows the Indexed unit, while enumeration follows the presence of menu texts.
        // An Indexed parameter without texts must therefore be an integer port and not an
        // enumeration.
        EXPECT_EQ(bool(lilv_port_has_property(plugin, port, World::Get().Uri(LV2_CORE__integer))),
                  indexed);
        EXPECT_EQ(
            bool(lilv_port_has_property(plugin, port, World::Get().Uri(LV2_CORE__enumeration))),
            !parameter.valueStrings.empty());

        LilvScalePoints* points = lilv_port_get_scale_points(plugin, port);
        // Labels are filed by their value, so the order in which lilv lists the points does not
        // matter. The separate count catches repeats: with six texts, a seventh point that repeats
        // value 4 and its label leaves the labels equal but makes the count 7. A missing value
        // leaves an empty slot, which the comparison of the labels finds.
        std::vector<std::string> labels(parameter.valueStrings.size());
        std::size_t count = 0;
        LILV_FOREACH(scale_points, i, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, i);
            const float value = lilv_node_as_float(lilv_scale_point_get_value(point));
            ++count;
            // Both bounds are checked before the value becomes an index. Converting a negative
            // float to an unsigned type is undefined, NaN fails this comparison too, and a port
            // without a menu has zero slots, so any point on it stops the test.
            ASSERT_GE(value, 0.0f);
            ASSERT_LT(std::size_t(value), labels.size());
            labels[std::size_t(value)] = lilv_node_as_string(lilv_scale_point_get_label(point));
        }
        lilv_scale_points_free(points);
        EXPECT_EQ(count, parameter.valueStrings.size());
        EXPECT_EQ(labels, parameter.valueStrings);
    }
}

TEST_P(DescriptionTest, DeclaresNoRequiredFeatureAndIsHardRealTimeCapableWithStateAndVersion) {
    const LilvPlugin* plugin = World::Get().Plugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    // A required feature would bind hosts to supply it; WorksWithoutAnyHostFeature below
    // instantiates with none.
    EXPECT_EQ(lilv_nodes_size(required), 0u);
    lilv_nodes_free(required);
    EXPECT_TRUE(lilv_plugin_has_feature(plugin, World::Get().Uri(LV2_CORE__hardRTCapable)));
    EXPECT_TRUE(lilv_plugin_has_extension_data(plugin, World::Get().Uri(LV2_STATE__interface)));

    LilvNode* name = lilv_plugin_get_name(plugin);
    ASSERT_NE(name, nullptr);
    EXPECT_NE(std::string(lilv_node_as_string(name)).find("Corvane"), std::string::npos);
    lilv_node_free(name);
    // Reads a property that must be stated once. A missing or repeated one gives the empty string,
    // which fails the checks below. The text is copied before the list that owns the node is
    // freed.
    const auto single = [plugin](const char* inPredicate) {
        LilvNodes* values = lilv_plugin_get_value(plugin, World::Get().Uri(inPredicate));
        std::string text = values && lilv_nodes_size(values) == 1
                               ? lilv_node_as_string(lilv_nodes_get_first(values))
                               : "";
        lilv_nodes_free(values);
        return text;
    };
    EXPECT_FALSE(single("http://usefulinc.com/ns/doap#license").empty());
    EXPECT_EQ(single(LV2_CORE__minorVersion), std::to_string(CORVANE_VERSION_MINOR));
    EXPECT_EQ(single(LV2_CORE__microVersion), std::to_string(CORVANE_VERSION_PATCH));
}

// Each variant is named by the last part of its URI: stereo, mono.
INSTANTIATE_TEST_SUITE_P(Variants, DescriptionTest, ::testing::ValuesIn(kVariantURIs),
                         [](const ::testing::TestParamInfo<const char*>& inInfo) {
                             const std::string uri = inInfo.param;
                             // For "urn:corvane:lv2:stereo" this gives "stereo". The whole URI
                             // could not serve, since googletest allows no colons in a test name.
                             return uri.substr(uri.rfind(':') + 1);
                         });

// The texts and counts are written out here, so a change made to the unit and the description
// together still shows, which the comparison between the two would miss.
TEST(Description, PublishesBothMenusWithTheirTextsAndTheFilterCountAsAPlainInteger) {
    const LilvPlugin* plugin = World::Get().Plugin(kStereoURI);
    ASSERT_NE(plugin, nullptr);
    // Collects a port's menu as value to label; a port without scale points gives an empty map.
    const auto labelsOf = [plugin](std::uint32_t inIndex) {
        LilvScalePoints* points =
            lilv_port_get_scale_points(plugin, lilv_plugin_get_port_by_index(plugin, inIndex));
        std::map<int, std::string> labels;
        LILV_FOREACH(scale_points, i, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, i);
            labels[lilv_node_as_int(lilv_scale_point_get_value(point))] =
                lilv_node_as_string(lilv_scale_point_get_label(point));
        }
        lilv_scale_points_free(points);
        return labels;
    };
    // Ports are addressed by number: 2 is the scale menu, 3 the filter count, 4 the bandwidth and
    // 5 the filter type. Reordering the parameters means changing these numbers.
    const auto scales = labelsOf(2);
    ASSERT_EQ(scales.size(), 13u);
    EXPECT_EQ(scales.at(0), "Octaves");
    EXPECT_EQ(scales.at(5), "Dorian scale");
    EXPECT_EQ(scales.at(12), "Acoustic scale");
    const auto types = labelsOf(5);
    ASSERT_EQ(types.size(), 6u);
    EXPECT_EQ(types.at(1), "Second-order bandpass");
    EXPECT_EQ(types.at(5), "Goertzel");
    EXPECT_TRUE(labelsOf(3).empty());

    // The bandwidth's lower end is the float nearest 0.01, as the unit publishes it.
    LilvNode* minimum = nullptr;
    lilv_port_get_range(plugin, lilv_plugin_get_port_by_index(plugin, 4), nullptr, &minimum,
                        nullptr);
    EXPECT_EQ(lilv_node_as_float(minimum), 0.01f);
    lilv_node_free(minimum);
}

struct RunPattern {
    const char* label;
    std::vector<std::uint32_t> runs; // adds up to kFrames
};

// googletest finds this by its name and the argument's type, and prints the label instead of the
// struct's raw bytes.
void PrintTo(const RunPattern& inPattern, std::ostream* outStream) {
    *outStream << inPattern.label;
}

class RunTest : public ::testing::TestWithParam<RunPattern> {};

TEST_P(RunTest, RendersTheSameSamplesAsTheUnitDrivenDirectlyInSlicesOfAtMost1156Frames) {
    const RunPattern& pattern = GetParam();
    // Guards the patterns themselves: a sum other than kFrames would leave part of the buffers
    // unrendered or run past their end.
    ASSERT_EQ(std::accumulate(pattern.runs.begin(), pattern.runs.end(), std::size_t(0)), kFrames);
    const Rendering plugin = RenderThroughPlugin(kStereoURI, 44100.0, pattern.runs);
    ASSERT_EQ(plugin.outputs.size(), 2u);
    // The reference gets the plug-in's own inputs and the same run lengths, so the only thing left
    // to differ is the path through the plug-in.
    ExpectSameSamples(plugin.outputs,
                      ReferenceRender(44100.0, plugin.inputs, kSettings, pattern.runs));
    // The bank rang: the output is not the input passed through.
    EXPECT_NE(plugin.outputs[0], plugin.inputs[0]);
}

// Each list adds up to 6000. With at most 1156 frames in a slice, the single run needs at least
// six slices, 1156 fits in one, 1157 needs a second for one frame, and 2532 needs three. The last
// list puts runs of zero between others, where they must not disturb the filters' state.
INSTANTIATE_TEST_SUITE_P(Runs, RunTest,
                         ::testing::Values(RunPattern{"one_run_cut_into_slices", {6000}},
                                           RunPattern{"runs_at_and_around_the_slice_limit",
                                                      {1156, 1157, 1155, 2532}},
                                           RunPattern{"short_runs_and_runs_of_zero_frames",
                                                      {1, 0, 7, 64, 0, 512, 5416}}),
                         [](const auto& inInfo) { return std::string(inInfo.param.label); });

TEST(Run, ARunOfZeroFramesLeavesTheOutputUntouched) {
    UridMap map;
    PluginRig rig(kStereoURI, 44100.0, map.Features(), 64);
    ASSERT_NE(rig.Instance(), nullptr);
    rig.Input(0) = TestSignal(64, 0);
    // 7 lies far outside the test signal, which stays below 1, so clearing the output or copying
    // the input to it would both show.
    rig.Output(0).assign(64, 7.0f);
    rig.ConnectAll();
    rig.Activate();
    lilv_instance_run(rig.Instance(), 0);
    EXPECT_EQ(rig.Output(0), std::vector<float>(64, 7.0f));
}

TEST(Run, PortsConnectedInReverseOrderAndMovedBetweenRunsRenderTheSame) {
    const std::vector<std::uint32_t> runs{2000, 4000};
    UridMap map;
    PluginRig rig(kStereoURI, 44100.0, map.Features(), kFrames);
    ASSERT_NE(rig.Instance(), nullptr);
    ApplySettings(rig, kSettings);
    std::vector<std::vector<float>> inputs;
    for (std::uint32_t channel = 0; channel < 2; ++channel) {
        rig.Input(channel) = TestSignal(kFrames, channel);
        // Keeps a copy of the input for the reference render.
        inputs.push_back(rig.Input(channel));
    }
    // Connected before activation in reverse order, then the audio ports moved for the second
    // run, each port alone.
    rig.ConnectAll(0, true);
    rig.Activate();
    lilv_instance_run(rig.Instance(), runs[0]);
    for (std::size_t channel = 0; channel < 2; ++channel) {
        // Only the audio ports move, by 2000 frames, so the second run fills frames 2000 to 5999.
        // The control ports are not connected again and must keep their earlier connection.
        rig.Connect(rig.OutputPort(channel), runs[0]);
        rig.Connect(rig.InputPort(channel), runs[0]);
    }
    lilv_instance_run(rig.Instance(), runs[1]);
    ExpectSameSamples({rig.Output(0), rig.Output(1)},
                      ReferenceRender(44100.0, inputs, kSettings, runs));
}

TEST(Run, ProcessingInPlaceRendersTheSameAsSeparateBuffers) {
    // Uses the same two runs of 3000 frames as below, so that sharing the buffers is the only
    // difference.
    const Rendering separate = RenderThroughPlugin(kStereoURI, 44100.0, {3000, 3000});
    UridMap map;
    PluginRig rig(kStereoURI, 44100.0, map.Features(), kFrames);
    ASSERT_NE(rig.Instance(), nullptr);
    ApplySettings(rig, kSettings);
    std::vector<std::vector<float>> buffers{TestSignal(kFrames, 0), TestSignal(kFrames, 1)};
    // Wires the control ports; the audio connections it makes are replaced in the loop below.
    rig.ConnectAll();
    for (std::size_t channel = 0; channel < 2; ++channel) {
        // Input and output of a channel share one buffer, so the plug-in overwrites its input as
        // it renders. Reading an input sample after writing its output would change the result.
        lilv_instance_connect_port(rig.Instance(), rig.InputPort(channel), buffers[channel].data());
        lilv_instance_connect_port(rig.Instance(), rig.OutputPort(channel),
                                   buffers[channel].data());
    }
    rig.Activate();
    lilv_instance_run(rig.Instance(), 3000);
    for (std::size_t channel = 0; channel < 2; ++channel) {
        lilv_instance_connect_port(rig.Instance(), rig.InputPort(channel),
                                   buffers[channel].data() + 3000);
        lilv_instance_connect_port(rig.Instance(), rig.OutputPort(channel),
                                   buffers[channel].data() + 3000);
    }
    lilv_instance_run(rig.Instance(), 3000);
    ExpectSameSamples(buffers, separate.outputs);
}

TEST(Run, TheMonoPlugInRendersEachChannelAsTheStereoOneDoes) {
    const Rendering stereo = RenderThroughPlugin(kStereoURI, 44100.0, {kFrames});
    ASSERT_EQ(stereo.outputs.size(), 2u);
    UridMap map;
    for (std::uint32_t channel = 0; channel < 2; ++channel) {
        // A new instance for each channel, since filters still ringing from the first channel
        // would colour the second.
        PluginRig mono(kMonoURI, 44100.0, map.Features(), kFrames);
        ASSERT_NE(mono.Instance(), nullptr);
        ASSERT_EQ(mono.Channels(), 1u);
        ApplySettings(mono, kSettings);
        mono.Input(0) = stereo.inputs[channel];
        mono.ConnectAll();
        mono.Activate();
        lilv_instance_run(mono.Instance(), kFrames);
        ExpectSameSamples({mono.Output(0)}, {stereo.outputs[channel]});
    }
}

TEST(Run, ReactivationStartsAgainFromSilentFilters) {
    UridMap map;
    PluginRig rig(kStereoURI, 44100.0, map.Features(), 3000);
    ASSERT_NE(rig.Instance(), nullptr);
    ApplySettings(rig, kSettings);
    rig.Input(0) = TestSignal(3000, 0);
    rig.Input(1) = TestSignal(3000, 1);
    rig.ConnectAll();
    rig.Activate();
    lilv_instance_run(rig.Instance(), 3000);
    // A copy, because the second run writes to the same buffer.
    const std::vector<float> first = rig.Output(0);
    // The ports stay connected and the input is unchanged, so a difference in the second run can
    // only come from state kept across the reactivation.
    rig.Deactivate();
    rig.Activate();
    lilv_instance_run(rig.Instance(), 3000);
    ExpectSameSamples({rig.Output(0)}, {first});
}

TEST(Run, AnInstanceAt48kHzRendersAsTheUnitDoesAt48kHz) {
    const Rendering at48 = RenderThroughPlugin(kStereoURI, 48000.0, {kFrames});
    ASSERT_EQ(at48.outputs.size(), 2u);
    ExpectSameSamples(at48.outputs, ReferenceRender(48000.0, at48.inputs, kSettings, {kFrames}));
    // The rate reached the unit: the same input rings differently at 44.1 kHz.
    EXPECT_NE(at48.outputs[0], RenderThroughPlugin(kStereoURI, 44100.0, {kFrames}).outputs[0]);
}

TEST(Run, ValuesOutsideAPortsRangeAreHeldToTheRangeAndNaNGivesTheDefault) {
    std::map<std::string, float> outside = kSettings;
    outside["Fundamental frequency"] = 50000.0f;
    outside["Number of filters"] = 500.0f;
    // NaN needs its own handling: comparisons with it are false, so clamping by comparison alone
    // would let it through to the filters.
    outside["Gain"] = std::numeric_limits<float>::quiet_NaN();
    const Rendering plugin = RenderThroughPlugin(kStereoURI, 44100.0, {kFrames}, outside);
    ASSERT_EQ(plugin.outputs.size(), 2u);
    std::map<std::string, float> held = kSettings;
    held["Fundamental frequency"] = 20000.0f;
    held["Number of filters"] = 120.0f;
    held["Gain"] = 0.0f;
    ExpectSameSamples(plugin.outputs, ReferenceRender(44100.0, plugin.inputs, held, {kFrames}));
}

TEST(Instantiate, ASampleRateTheUnitRefusesGivesNoInstance) {
    const LilvPlugin* plugin = World::Get().Plugin(kStereoURI);
    ASSERT_NE(plugin, nullptr);
    // NaN and infinity are listed because a plain test for rates at or below zero catches neither.
    for (double rate : {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()}) {
        LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, nullptr);
        EXPECT_EQ(instance, nullptr) << "rate " << rate;
        // The expectation above does not end the test, so an unexpected instance is freed before
        // the next rate.
        if (instance) lilv_instance_free(instance);
    }
}

TEST(Instantiate, WorksWithoutAnyHostFeature) {
    PluginRig rig(kStereoURI, 44100.0, nullptr, 256);
    ASSERT_NE(rig.Instance(), nullptr);
    rig.Input(0) = TestSignal(256, 0);
    rig.ConnectAll();
    rig.Activate();
    // lv2apply hands one frame at a time.
    for (std::size_t frame = 0; frame < 256; ++frame) {
        // Moves the audio ports on by one frame before each run, so 256 runs fill the buffer from
        // start to end.
        rig.ConnectAll(frame);
        lilv_instance_run(rig.Instance(), 1);
    }
    EXPECT_NE(rig.Output(0), std::vector<float>(256, 0.0f));
}

TEST(Instantiate, ACopyOfTheBundleAloneMakesInstancesThatRender) {
    namespace fs = std::filesystem;
    const LilvPlugin* plugin = World::Get().Plugin(kStereoURI);
    ASSERT_NE(plugin, nullptr);
    char* found =
        lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin)), nullptr);
    ASSERT_NE(found, nullptr);
    // The path takes its own copy of the text, so lilv's string can be freed next.
    const fs::path source = found;
    lilv_free(found);
    // The copy lies where nothing of the build or the installation is beside it.
    const fs::path bundle =
        fs::temp_directory_path() / ("corvane-lv2-test-" + std::to_string(::getpid())) / "copy.lv2";
    // Only the parent is made here; the recursive copy creates copy.lv2 itself but not the folders
    // above it. The process number in the parent's name keeps test programs running at once apart.
    fs::create_directories(bundle.parent_path());
    fs::copy(source, bundle, fs::copy_options::recursive);
    // RTLD_NOW resolves the library's symbols at once, so something the copy lacks fails here with
    // a message and not in a later call.
    void* library = dlopen((bundle / "corvane_lv2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    const auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(library, "lv2_descriptor"));
    ASSERT_NE(entry, nullptr);
    const LV2_Descriptor* descriptor = entry(0);
    ASSERT_NE(descriptor, nullptr);
    // LV2 expects the bundle path to end in a separator, so that a file name can be appended
    // directly.
    const std::string bundlePath = bundle.string() + "/";
    LV2_Handle handle = descriptor->instantiate(descriptor, 44100.0, bundlePath.c_str(), nullptr);
    ASSERT_NE(handle, nullptr);
    const corvane_lv2::Variant& stereo = corvane_lv2::kVariants[0];
    // One slot for each port, audio ports included, so a port's index is also its slot. The vector
    // must not be resized afterwards, as the plug-in holds pointers into it.
    std::vector<float> controls(corvane_lv2::PortCount(stereo));
    for (std::uint32_t index = 0; index < controls.size(); ++index) {
        LilvNode* defaultValue = nullptr;
        lilv_port_get_range(plugin, lilv_plugin_get_port_by_index(plugin, index), &defaultValue,
                            nullptr, nullptr);
        // Audio ports have no default, so their node stays null and their slot stays 0.
        if (defaultValue) controls[index] = lilv_node_as_float(defaultValue);
        lilv_node_free(defaultValue);
        // This also connects the audio ports to single floats. The four connections below must
        // replace them before the run, which reads and writes 512 frames at each.
        descriptor->connect_port(handle, index, &controls[index]);
    }
    std::vector<float> left = TestSignal(512, 0), right = TestSignal(512, 1);
    std::vector<float> outLeft(512), outRight(512);
    descriptor->connect_port(handle, corvane_lv2::AudioInputPort(0), left.data());
    descriptor->connect_port(handle, corvane_lv2::AudioInputPort(1), right.data());
    descriptor->connect_port(handle, corvane_lv2::AudioOutputPort(stereo, 0), outLeft.data());
    descriptor->connect_port(handle, corvane_lv2::AudioOutputPort(stereo, 1), outRight.data());
    descriptor->activate(handle);
    descriptor->run(handle, 512);
    EXPECT_NE(outLeft, std::vector<float>(512, 0.0f));
    EXPECT_NE(outLeft, left);
    descriptor->deactivate(handle);
    descriptor->cleanup(handle);
    // Comes after cleanup, because the descriptor and its functions live in the library.
    dlclose(library);
    fs::remove_all(bundle.parent_path());
}

} // namespace
} // namespace corvane_lv2_test
