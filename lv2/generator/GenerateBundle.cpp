// corvane_lv2_generate: writes the bundle's manifest.ttl and corvane.ttl from the unit itself,
// so that the unit's parameter table stays the one source of names, ranges, defaults, units and
// menus. Run by the build.
//
//   corvane_lv2_generate MODULE OUTPUT_DIR BINARY_NAME LICENSE_URI MINOR MICRO
#include "generator/TurtleWriter.h"

#include "CorvaneComponent.h"
#include "host/AudioUnitHost.h"

#include <cstdio>
#include <exception>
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

std::vector<ControlPortDescription> ReadControls(const std::string& inModulePath) {
    corvane::host::PlugInModule module(inModulePath, kCorvaneFactoryName);
    std::vector<ControlPortDescription> controls;
    {
        corvane::host::AudioUnitInstance unit(module.Factory(), kCorvaneComponentDescription);
        for (const auto& parameter : unit.ReadParameters(kAudioUnitScope_Global)) {
            ControlPortDescription control;
            control.name = parameter.name;
            control.symbol = PortSymbolOf(parameter.id);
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
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s MODULE OUTPUT_DIR BINARY_NAME LICENSE_URI MINOR MICRO\n",
                     argv[0]);
        return 2;
    }
    try {
        PluginFacts facts;
        facts.binary = argv[3];
        facts.descriptionFile = "corvane.ttl";
        facts.licenseURI = argv[4];
        facts.minorVersion = unsigned(std::stoul(argv[5]));
        facts.microVersion = unsigned(std::stoul(argv[6]));
        const std::string outputDir = argv[2];
        const auto controls = ReadControls(argv[1]);
        WriteFile(outputDir + "/manifest.ttl", ManifestTurtle(facts));
        WriteFile(outputDir + "/" + facts.descriptionFile, PluginTurtle(facts, controls));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvane_lv2_generate: %s\n", error.what());
        return 1;
    }
}
