// corvane_lv2_generate: writes the bundle's manifest.ttl, corvane.ttl and one file per preset
// from the unit itself, so that the unit's parameter table stays the one source of names,
// comments, ranges, defaults, units and menus. The unit is opened through its factory, linked
// into this program. Run by the build.
//
//   corvane_lv2_generate OUTPUT_DIR BINARY_NAME LICENSE_URI MINOR MICRO [PRESET_FILE...]
#include "generator/PresetReader.h"
#include "generator/TurtleWriter.h"

#include "CorvaneComponent.h"
#include "CorvaneEntry.h"
#include "CorvaneParameters.h"
#include "host/AudioUnitHost.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using namespace corvane_lv2;

PortUnit PortUnitOf(const corvane::host::ParameterSummary& inParameter) {
    switch (inParameter.unit) {
    case kAudioUnitParameterUnit_Hertz:
        return PortUnit::Hertz;
    case kAudioUnitParameterUnit_Seconds:
        return PortUnit::Seconds;
    case kAudioUnitParameterUnit_Cents:
        return PortUnit::Cents;
    case kAudioUnitParameterUnit_Percent:
        return PortUnit::Percent;
    case kAudioUnitParameterUnit_Decibels:
        return PortUnit::Decibels;
    case kAudioUnitParameterUnit_Indexed:
    case kAudioUnitParameterUnit_Generic:
        return PortUnit::None;
    }
    throw std::runtime_error("parameter \"" + inParameter.name + "\" has unit " +
                             std::to_string(inParameter.unit) + ", which has no LV2 unit here");
}

// The comment of a parameter, from the parameter table; the unit publishes none.
std::string CommentOf(AudioUnitParameterID inID) {
    for (const ParameterDescription& description : ParameterTable()) {
        if (description.identity.id == inID && description.comment) return description.comment;
    }
    throw std::runtime_error("parameter " + std::to_string(inID) + " has no comment");
}

std::vector<ControlPortDescription> ReadControls() {
    corvane::host::PlugInModule module(CorvaneFactory);
    std::vector<ControlPortDescription> controls;
    {
        corvane::host::AudioUnitInstance unit(module.Factory(), kCorvaneComponentDescription);
        for (const auto& parameter : unit.ReadParameters(kAudioUnitScope_Global)) {
            ControlPortDescription control;
            control.name = parameter.name;
            control.symbol = PortSymbolOf(parameter.id);
            control.comment = CommentOf(parameter.id);
            control.unit = PortUnitOf(parameter);
            control.minimum = parameter.minValue;
            control.maximum = parameter.maxValue;
            control.defaultValue = parameter.defaultValue;
            control.integer = parameter.unit == kAudioUnitParameterUnit_Indexed;
            control.menu = parameter.valueStrings;
            controls.push_back(std::move(control));
        }
    }
    return controls;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: %s OUTPUT_DIR BINARY_NAME LICENSE_URI MINOR MICRO [PRESET_FILE...]\n",
                     argv[0]);
        return 2;
    }
    try {
        PluginFacts facts;
        facts.binary = argv[2];
        facts.descriptionFile = "corvane.ttl";
        facts.licenseURI = argv[3];
        facts.minorVersion = unsigned(std::stoul(argv[4]));
        facts.microVersion = unsigned(std::stoul(argv[5]));
        const std::string outputDir = argv[1];
        const auto controls = ReadControls();
        const auto presets =
            ReadPresets(CorvaneFactory, std::vector<std::string>(argv + 6, argv + argc));
        std::filesystem::create_directories(outputDir + "/presets");
        for (const PresetDescription& preset : presets) {
            WriteFile(outputDir + "/" + preset.file, PresetTurtle(preset));
        }
        WriteFile(outputDir + "/manifest.ttl", ManifestTurtle(facts, presets));
        WriteFile(outputDir + "/" + facts.descriptionFile, PluginTurtle(facts, controls));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvane_lv2_generate: %s\n", error.what());
        return 1;
    }
}
