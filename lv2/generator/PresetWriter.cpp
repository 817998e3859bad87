/*
 * Builds the Turtle text for presets: a short entry per preset for the manifest and a full
 * description with port values and state. Both name the same URI and the same plug-in variants, so
 * the entry leads a host to the file that holds the rest. The helpers at the end make pieces that
 * a caller puts into a preset beforehand: base64 text for binary state and slugs for URIs and file
 * names.
 */
#include "generator/PresetWriter.h"

#include "CorvanePorts.h"
#include "generator/TurtleWriter.h"

namespace corvane_lv2 {

namespace {

// No statement below uses xsd itself; the ready-made state literals do, as in "5"^^xsd:int.
const char* const kPresetPrefixes = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                                    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                                    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n";

std::string AppliesTo() {
    std::string text = "    lv2:appliesTo ";
    // One predicate with comma-separated objects, so a preset applies to every variant.
    for (std::size_t i = 0; i < kVariants.size(); ++i) {
        if (i) text += " , ";
        text += '<';
        text += kVariants[i].uri;
        text += '>';
    }
    return text + " ;\n";
}

} // namespace

std::string PresetManifestEntries(const std::vector<PresetDescription>& inPresets) {
    std::string text;
    for (const PresetDescription& preset : inPresets) {
        text += "\n<";
        text += preset.uri;
        text += ">\n    a pset:Preset ;\n";
        text += AppliesTo();
        text += "    rdfs:label " + StringLiteral(preset.label) + " ;\n";
        text += "    rdfs:seeAlso <" + preset.file + "> .\n";
    }
    return text;
}

std::string PresetTurtle(const PresetDescription& inPreset) {
    std::string text = kPresetPrefixes;
    text += "\n<";
    text += inPreset.uri;
    text += ">\n    a pset:Preset ;\n";
    text += AppliesTo();
    text += "    rdfs:label " + StringLiteral(inPreset.label) + " ;\n";
    text += "    lv2:port [\n";
    // Each port is a blank node of its own; the text between two values closes one and opens the
    // next.
    for (std::size_t i = 0; i < inPreset.portValues.size(); ++i) {
        if (i) text += "    ] , [\n";
        text += "        lv2:symbol " + StringLiteral(inPreset.portValues[i].first) + " ;\n";
        text += "        pset:value " + DecimalLiteral(inPreset.portValues[i].second) + "\n";
    }
    text += "    ] ;\n    state:state [\n";
    for (std::size_t i = 0; i < inPreset.state.size(); ++i) {
        text += "        <" + inPreset.state[i].keyURI + "> " + inPreset.state[i].literal;
        // The last property goes without a semicolon, since the closing bracket follows it.
        text += i + 1 < inPreset.state.size() ? " ;\n" : "\n";
    }
    text += "    ] .\n";
    return text;
}

std::string Base64(const unsigned char* inBytes, std::size_t inLength) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < inLength; i += 3) {
        const unsigned a = inBytes[i];
        // Missing bytes count as zero and their characters become '=': the single byte 77 gives
        // "TQ==", and no bytes give an empty text.
        const unsigned b = i + 1 < inLength ? inBytes[i + 1] : 0;
        const unsigned c = i + 2 < inLength ? inBytes[i + 2] : 0;
        const unsigned triple = (a << 16) | (b << 8) | c;
        text += kAlphabet[(triple >> 18) & 63];
        text += kAlphabet[(triple >> 12) & 63];
        text += i + 1 < inLength ? kAlphabet[(triple >> 6) & 63] : '=';
        text += i + 2 < inLength ? kAlphabet[triple & 63] : '=';
    }
    return text;
}

std::string SlugFromName(const std::string& inName) {
    std::string slug;
    bool pendingSeparator = false;
    for (char c : inName) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) {
            pendingSeparator = !slug.empty();
            continue;
        }
        if (pendingSeparator) slug += '-';
        pendingSeparator = false;
        slug += letter ? char(c | 0x20) : c;
    }
    // A leading digit gets a '-' in front, so "2nd Try" becomes "-2nd-try"; a name without letters
    // or digits becomes "-".
    if (slug.empty() || (slug[0] >= '0' && slug[0] <= '9')) slug.insert(0, 1, '-');
    return slug;
}

} // namespace corvane_lv2
