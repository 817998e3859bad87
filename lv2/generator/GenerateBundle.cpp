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
#include "CorvaneProperties.h"
#include "cf/CFOwned.h"
#include "host/AudioUnitHost.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using namespace corvane_lv2;

// A unit outside these cases throws, which ends the run through main with exit code 1 instead of
// writing a port without its unit. Indexed and Generic parameters carry no unit; ReadControls
// marks the Indexed ones as integer ports separately.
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

// The symbol and comment of every global parameter, in identifier order, as the unit publishes
// them.
struct PublishedDescription {
    std::string symbol;
    std::string comment;
};

// Copies the text out as UTF-8, so the result stays valid after the unit's array is released. A
// missing key, a value that is not a string or a failed conversion throws with inKey in the
// message, so both the symbol and the comment are mandatory in a description.
std::string StringUnder(CFDictionaryRef inEntry, const char* inKey) {
    const CFOwned<CFStringRef> key(
        CFStringCreateWithCString(kCFAllocatorDefault, inKey, kCFStringEncodingUTF8));
    const void* value = CFDictionaryGetValue(inEntry, key.get());
    if (!value || CFGetTypeID(value) != CFStringGetTypeID())
        throw std::runtime_error(std::string("a parameter description has no ") + inKey);
    const auto text = static_cast<CFStringRef>(value);
    const CFIndex capacity =
        CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1;
    std::string bytes(std::size_t(capacity), '\0');
    if (!CFStringGetCString(text, bytes.data(), capacity, kCFStringEncodingUTF8))
        throw std::runtime_error(std::string("a parameter's ") + inKey + " is not UTF-8");
    // The buffer has the worst-case size, so "gain" leaves zeros after its 4 bytes. They would
    // count as part of the std::string and make the symbol comparison in ReadControls fail; the
    // cut leaves length 4.
    bytes.resize(std::strlen(bytes.c_str()));
    return bytes;
}

// Keeps the array's order, because ReadControls looks a description up by using the parameter's
// identifier as its index.
std::vector<PublishedDescription> ReadDescriptions(corvane::host::AudioUnitInstance& ioUnit) {
    CFArrayRef array = nullptr;
    UInt32 size = sizeof array;
    const OSStatus status = ioUnit.GetProperty(kCorvaneProperty_ParameterDescriptions,
                                               kAudioUnitScope_Global, 0, &array, &size);
    // Holds the reference from here on, so that the throws below release the array as well.
    const CFOwned<CFArrayRef> owner(array);
    if (status != noErr)
        throw corvane::host::HostError("reading the parameter descriptions", status);
    std::vector<PublishedDescription> descriptions;
    for (CFIndex k = 0; k < CFArrayGetCount(array); ++k) {
        const auto entry = static_cast<CFDictionaryRef>(CFArrayGetValueAtIndex(array, k));
        // Checked before StringUnder, which calls dictionary functions on the entry.
        if (CFGetTypeID(entry) != CFDictionaryGetTypeID())
            throw std::runtime_error("a parameter description is not a dictionary");
        descriptions.push_back({StringUnder(entry, kCorvaneDescriptionSymbolKey),
                                StringUnder(entry, kCorvaneDescriptionCommentKey)});
    }
    return descriptions;
}

// Opens the unit, joins each global parameter with its published description and checks the symbol
// before building the port. One parameter that does not match throws, so the caller gets the
// complete list or none.
std::vector<ControlPortDescription> ReadControls() {
    corvane::host::PlugInModule module(CorvaneFactory);
    std::vector<ControlPortDescription> controls;
    {
        // The inner block closes the unit while the module that supplied its factory still exists.
        corvane::host::AudioUnitInstance unit(module.Factory(), kCorvaneComponentDescription);
        const auto descriptions = ReadDescriptions(unit);
        for (const auto& parameter : unit.ReadParameters(kAudioUnitScope_Global)) {
            // With 20 descriptions the valid identifiers are 0 to 19; identifier 20 would index
            // past the end.
            if (parameter.id >= descriptions.size())
                throw std::runtime_error("the unit describes no parameter " +
                                         std::to_string(parameter.id));
            const PublishedDescription& description = descriptions[parameter.id];
            // Hosts keep port values by symbol: the unit's must be the one the table fixes.
            if (description.symbol != PortSymbolOf(parameter.id))
                throw std::runtime_error("the unit publishes symbol " + description.symbol +
                                         " for parameter " + std::to_string(parameter.id));
            ControlPortDescription control;
            control.name = parameter.name;
            control.symbol = description.symbol;
            control.comment = description.comment;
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
    // The program name and five required arguments make 6; a wrong call exits with 2, a failure
    // during the work with 1.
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
        // The unit and the presets are read before the first write, so an error in either leaves
        // no partly written bundle.
        const auto controls = ReadControls();
        // With no preset files argc is 6, both pointers are equal and the vector is empty.
        const auto presets =
            ReadPresets(CorvaneFactory, std::vector<std::string>(argv + 6, argv + argc));
        // Creates OUTPUT_DIR as well when it is absent, and accepts directories that already
        // exist, so a repeated build succeeds.
        std::filesystem::create_directories(outputDir + "/presets");
        for (const PresetDescription& preset : presets) {
            WriteFile(outputDir + "/" + preset.file, PresetTurtle(preset));
        }
        // descriptionFile is set once and serves both ManifestTurtle, through facts, and the path
        // written below.
        WriteFile(outputDir + "/manifest.ttl", ManifestTurtle(facts, presets));
        WriteFile(outputDir + "/" + facts.descriptionFile, PluginTurtle(facts, controls));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "corvane_lv2_generate: %s\n", error.what());
        return 1;
    }
}
