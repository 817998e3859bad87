/*
 * Turns the parameters read from the unit, together with the fixed tables of variants, appended
 * controls and state keys, into the Turtle text of an LV2 bundle. The manifest only points to the
 * binary, the description file and the presets; the plug-in description has one full block per
 * variant, preceded by its groups. The port writers append the inside of a port node to a shared
 * string, while the caller writes the brackets and separators around it. Port texts and float
 * values pass through two literal helpers, which the preset writer uses too.
 */
#include "generator/TurtleWriter.h"

#include "CorvaneState.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace corvane_lv2 {

namespace {

// Group types and designations come from the variant and appended-control tables and are written
// unquoted, so a prefix they use has to be declared here as well as those used below.
const char* const kPrefixes = "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                              "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                              "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                              "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
                              "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                              "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                              "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                              "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                              "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
                              "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n";

// A null result makes WriteControlPort leave the unit out.
const char* UnitTerm(PortUnit inUnit) {
    switch (inUnit) {
    case PortUnit::Hertz:
        return "units:hz";
    case PortUnit::Seconds:
        return "units:s";
    case PortUnit::Cents:
        return "units:cent";
    case PortUnit::Percent:
        return "units:pc";
    case PortUnit::Decibels:
        return "units:db";
    case PortUnit::None:
        break;
    }
    return nullptr;
}

// Who answers for the plug-ins, and what they are, for hosts' plug-in browsers.
const char* const kMaintainer = "The Corvane authors";
const char* const kShortDescription = "A bank of filters tuned to a musical scale";
// Fixed text, not taken from the unit: the filter count and the list of designs have to be kept in
// step with it by hand.
const char* const kPluginComment =
    "Runs every channel through a bank of up to 120 filters tuned to a musical scale (octaves, "
    "fifths, triads, modes and symmetric scales) above a fundamental frequency, glides to a new "
    "tuning when the fundamental changes, and mixes the bank's sum with the dry signal. Six "
    "filter designs: comb, second-order band-pass, Butterworth band-pass, biquad band-pass, "
    "constant-gain resonator and Goertzel resonator. Licensed under the ISC licence.";

// Nothing is escaped, so the argument must already be a valid IRI or a relative reference, such as
// a file name inside the bundle.
std::string Iri(const std::string& inIri) {
    return "<" + inIri + ">";
}

// The variant's port groups, by their place in the description.
std::string InputGroup(const Variant& inVariant) {
    // WriteGroups defines this IRI, and the audio ports and pg:mainInput refer to it, so they all
    // have to take it from here.
    return Iri(std::string(inVariant.uri) + "#input");
}
std::string OutputGroup(const Variant& inVariant) {
    return Iri(std::string(inVariant.uri) + "#output");
}

// Appends the inside of one port node. The maximum ends without a semicolon because everything
// after it is optional: each addition brings its own " ;" in front, so the text ends without a
// separator whichever comes last.
void WriteControlPort(std::string& ioText, unsigned inIndex, const ControlPortDescription& inPort) {
    ioText += "        a lv2:InputPort , lv2:ControlPort ;\n";
    ioText += "        lv2:index " + std::to_string(inIndex) + " ;\n";
    ioText += "        lv2:symbol " + StringLiteral(inPort.symbol) + " ;\n";
    ioText += "        lv2:name " + StringLiteral(inPort.name) + " ;\n";
    ioText += "        rdfs:comment " + StringLiteral(inPort.comment) + " ;\n";
    ioText += "        lv2:default " + DecimalLiteral(inPort.defaultValue) + " ;\n";
    ioText += "        lv2:minimum " + DecimalLiteral(inPort.minimum) + " ;\n";
    ioText += "        lv2:maximum " + DecimalLiteral(inPort.maximum);
    if (const char* unit = UnitTerm(inPort.unit)) {
        ioText += " ;\n        units:unit ";
        ioText += unit;
    }
    if (NeedsLogarithmicScale(inPort)) ioText += " ;\n        lv2:portProperty pprops:logarithmic";
    if (inPort.integer) ioText += " ;\n        lv2:portProperty lv2:integer";
    if (!inPort.menu.empty()) {
        // A scale point's value is the entry's place in the menu: three entries get the values 0,
        // 1 and 2, so the order must match the unit's indices.
        ioText += " ;\n        lv2:portProperty lv2:enumeration ;\n        lv2:scalePoint ";
        for (std::size_t entry = 0; entry < inPort.menu.size(); ++entry) {
            if (entry) ioText += " , ";
            ioText += "[\n            rdfs:label " + StringLiteral(inPort.menu[entry]) +
                      " ;\n            rdf:value " + std::to_string(entry) + "\n        ]";
        }
    }
    ioText += "\n";
}

void WriteAudioPort(std::string& ioText, const Variant& inVariant, std::uint32_t inChannel,
                    bool inInput) {
    std::string comment = inVariant.channels == 1 ? "The"
                          : inChannel == 0        ? "The left"
                                                  : "The right";
    comment += inInput ? " audio input" : " audio output";
    comment += ", as samples from -1 to 1.";
    ioText += inInput ? "        a lv2:InputPort , lv2:AudioPort ;\n"
                      : "        a lv2:OutputPort , lv2:AudioPort ;\n";
    // An input's index depends on the channel alone, an output's on the variant as well.
    ioText += "        lv2:index " +
              std::to_string(inInput ? AudioInputPort(inChannel)
                                     : AudioOutputPort(inVariant, inChannel)) +
              " ;\n";
    ioText += "        lv2:symbol " +
              StringLiteral(inInput ? inVariant.inputSymbols[inChannel]
                                    : inVariant.outputSymbols[inChannel]) +
              " ;\n";
    ioText += "        lv2:name " +
              StringLiteral(inInput ? inVariant.inputNames[inChannel]
                                    : inVariant.outputNames[inChannel]) +
              " ;\n";
    ioText += "        rdfs:comment " + StringLiteral(comment) + " ;\n";
    ioText +=
        "        pg:group " + (inInput ? InputGroup(inVariant) : OutputGroup(inVariant)) + " ;\n";
    ioText +=
        "        lv2:designation " + std::string(inVariant.channelDesignations[inChannel]) + "\n";
}

// Works like WriteControlPort, but for the controls that come from the fixed table instead of the
// unit; these have no unit or menu, and may have a designation.
void WriteAppendedControl(std::string& ioText, unsigned inIndex, const AppendedControl& inPort) {
    ioText += "        a lv2:InputPort , lv2:ControlPort ;\n";
    ioText += "        lv2:index " + std::to_string(inIndex) + " ;\n";
    ioText += "        lv2:symbol " + StringLiteral(inPort.symbol) + " ;\n";
    ioText += "        lv2:name " + StringLiteral(inPort.name) + " ;\n";
    ioText += "        rdfs:comment " + StringLiteral(inPort.comment) + " ;\n";
    ioText += "        lv2:default " + DecimalLiteral(inPort.defaultValue) + " ;\n";
    ioText += "        lv2:minimum " + DecimalLiteral(inPort.minimum) + " ;\n";
    ioText += "        lv2:maximum " + DecimalLiteral(inPort.maximum);
    if (inPort.designation) {
        ioText += " ;\n        lv2:designation ";
        ioText += inPort.designation;
    }
    if (inPort.toggled) ioText += " ;\n        lv2:portProperty lv2:toggled";
    ioText += "\n";
}

// The variant's input and output groups; the outputs are the processed inputs.
void WriteGroups(std::string& ioText, const Variant& inVariant) {
    // These are top-level statements, each ended by a full stop, so they have to stand before or
    // after a plug-in's block and never inside it.
    ioText += '\n';
    ioText += InputGroup(inVariant);
    ioText += "\n    a pg:InputGroup , ";
    ioText += inVariant.groupType;
    ioText += " ;\n    lv2:symbol \"input\" ;\n    rdfs:label \"Input\" .\n\n";
    ioText += OutputGroup(inVariant);
    ioText += "\n    a pg:OutputGroup , ";
    ioText += inVariant.groupType;
    ioText += " ;\n    lv2:symbol \"output\" ;\n    rdfs:label \"Output\" ;\n    pg:source ";
    ioText += InputGroup(inVariant);
    ioText += " .\n";
}

} // namespace

std::string DecimalLiteral(float inValue) {
    char buffer[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same float,
    // whatever the locale. The fixed format rules out an exponent, which would make the Turtle
    // number a double; even the smallest floats then fit in 64 characters.
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, inValue, std::chars_format::fixed);
    if (error != std::errc()) throw std::runtime_error("cannot write a port value");
    std::string text(buffer, end);
    // Whole numbers come out bare: 200 would be a Turtle integer, 200.0 is a decimal.
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

std::string StringLiteral(const std::string& inText) {
    std::string literal = "\"";
    for (char c : inText) {
        switch (c) {
        case '"':
            literal += "\\\"";
            break;
        case '\\':
            literal += "\\\\";
            break;
        case '\n':
            literal += "\\n";
            break;
        case '\r':
            literal += "\\r";
            break;
        case '\t':
            literal += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04X", unsigned(c));
                literal += escape;
            } else {
                literal += c;
            }
        }
    }
    return literal + "\"";
}

bool NeedsLogarithmicScale(const ControlPortDescription& inPort) {
    // The minimum is tested first because 0 to 100 would pass the second test (100 is at least
    // 1000 times 0), and a logarithmic scale cannot start at 0. Exactly three decades are enough:
    // 20 to 20000 is logarithmic.
    return inPort.minimum > 0.0f && inPort.maximum >= 1000.0f * inPort.minimum;
}

std::string ManifestTurtle(const PluginFacts& inFacts,
                           const std::vector<PresetDescription>& inPresets) {
    // PresetManifestEntries declares no prefixes and relies on these three.
    std::string text = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                       "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                       "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (const Variant& variant : kVariants) {
        text += '\n';
        text += Iri(variant.uri);
        text += "\n    a lv2:Plugin ;\n";
        text += "    lv2:binary " + Iri(inFacts.binary) + " ;\n";
        text += "    rdfs:seeAlso " + Iri(inFacts.descriptionFile) + " .\n";
    }
    return text + PresetManifestEntries(inPresets);
}

std::string PluginTurtle(const PluginFacts& inFacts,
                         const std::vector<ControlPortDescription>& inControls) {
    // Control ports are numbered by counting below, while the audio and appended ports get their
    // indices from functions that are not given this count. Another number of parameters would
    // leave gaps or duplicates in the indices.
    if (inControls.size() != kControlPortCount) {
        throw std::runtime_error("the unit publishes " + std::to_string(inControls.size()) +
                                 " parameters, the plug-in has room for " +
                                 std::to_string(kControlPortCount));
    }
    std::string text = kPrefixes;
    text += '\n';
    text += Iri(kProjectURI);
    text += "\n    a doap:Project ;\n    doap:name \"Corvane\" ;\n";
    text += "    doap:shortdesc " + StringLiteral(kShortDescription) + " ;\n";
    text += "    doap:license " + Iri(inFacts.licenseURI) + " ;\n";
    text += "    doap:maintainer [\n        a foaf:Person ;\n        foaf:name " +
            StringLiteral(kMaintainer) + "\n    ] .\n";
    // The state properties, so that sessions and presets that hold them can be checked.
    for (const StateKey& key : kStateKeys) {
        text += '\n';
        text += Iri(key.uri);
        text += "\n    a rdf:Property ;\n";
        text += "    rdfs:label " +
                StringLiteral(std::string("Corvane state: ") + key.dictionaryKey) + " ;\n";
        text += "    rdfs:comment " +
                StringLiteral(std::string("The value under \"") + key.dictionaryKey +
                              "\" in the unit's class-info dictionary.") +
                " .\n";
    }
    for (const Variant& variant : kVariants) {
        WriteGroups(text, variant);
        text += '\n';
        text += Iri(variant.uri);
        // Each plug-in is a project of its own too, as doap:maintainer asks of its subject.
        text += "\n    a lv2:Plugin , lv2:FilterPlugin , doap:Project ;\n";
        text += "    doap:name " + StringLiteral(variant.name) + " ;\n";
        text += "    doap:shortdesc " + StringLiteral(kShortDescription) + " ;\n";
        text += "    rdfs:comment " + StringLiteral(kPluginComment) + " ;\n";
        text += "    doap:maintainer [\n        a foaf:Person ;\n        foaf:name " +
                StringLiteral(kMaintainer) + "\n    ] ;\n";
        text += "    doap:license " + Iri(inFacts.licenseURI) + " ;\n";
        text += "    lv2:project " + Iri(kProjectURI) + " ;\n";
        text += "    lv2:minorVersion " + std::to_string(inFacts.minorVersion) + " ;\n";
        text += "    lv2:microVersion " + std::to_string(inFacts.microVersion) + " ;\n";
        text += "    lv2:optionalFeature lv2:hardRTCapable , urid:map ;\n";
        text += "    lv2:extensionData state:interface ;\n";
        text += "    pg:mainInput " + InputGroup(variant) + " ;\n";
        text += "    pg:mainOutput " + OutputGroup(variant) + " ;\n";
        text += "    lv2:port [\n";
        // The place in inControls is the port index, so the caller's order fixes the numbering.
        // Index 0 also marks the first port, which needs no separator.
        unsigned index = 0;
        for (const ControlPortDescription& control : inControls) {
            if (index) text += "    ] , [\n";
            WriteControlPort(text, index++, control);
        }
        // All inputs come before all outputs. From here on the separator is unconditional, which
        // relies on a control port having been written before.
        for (bool input : {true, false}) {
            for (std::uint32_t channel = 0; channel < variant.channels; ++channel) {
                text += "    ] , [\n";
                WriteAudioPort(text, variant, channel, input);
            }
        }
        for (std::size_t appended = 0; appended < kAppendedControls.size(); ++appended) {
            text += "    ] , [\n";
            WriteAppendedControl(text, AppendedControlPort(variant, appended),
                                 kAppendedControls[appended]);
        }
        text += "    ] .\n";
    }
    return text;
}

void WriteFile(const std::string& inPath, const std::string& inText) {
    // Binary mode keeps the line ends as they are in the text on every platform.
    std::ofstream file(inPath, std::ios::binary | std::ios::trunc);
    file << inText;
    // Closing flushes what is still buffered, so the one test after it catches a failed open, a
    // failed write and a failed flush alike.
    file.close();
    if (!file) throw std::runtime_error("cannot write " + inPath);
}

} // namespace corvane_lv2
