/*
 * Checks the long options on a command line against those the program and the chosen command
 * declare, and stops at the first unknown one with an error. The error names the closest known
 * option by edit distance, or points to the command's help when none is close enough.
 */
#include "OptionSuggestion.h"

#include "ToolkitError.h"

#include <algorithm>

namespace {

// Optimal string alignment distance.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the distance between the first i characters of a and the first j of b; row and
    // column 0 stand for an empty prefix.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two swapped neighbours count as one edit: "rtae" is 1 away from "rate", not 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

void AddLongNames(const CLI::App& app, std::vector<std::string>& names) {
    for (const CLI::Option* option : app.get_options())
        for (const std::string& name : option->get_lnames())
            names.push_back(name);
}

} // namespace

std::optional<std::string> NearestName(const std::string& name,
                                       const std::vector<std::string>& candidates) {
    std::optional<std::string> nearest;
    // The limit grows with the name: 6 characters start best at 3, and as a distance must be below
    // it, up to 2 edits pass. On a tie the earlier candidate stays.
    std::size_t best = name.size() / 3 + 1;
    for (const std::string& candidate : candidates) {
        const std::size_t distance = EditDistance(name, candidate);
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

void RefuseUnknownOptions(const std::vector<std::string>& arguments, const CLI::App& app,
                          const CLI::App& command) {
    std::vector<std::string> known;
    AddLongNames(app, known);
    AddLongNames(command, known);
    for (const std::string& argument : arguments) {
        if (argument == "--") return;
        if (argument.size() < 3 || argument.compare(0, 2, "--") != 0) continue;
        // "--rate=48000" has its '=' at 6, so 4 characters, "rate", are taken. Without '=', npos -
        // 2 is still far beyond the length and substr runs to the end.
        const std::string name = argument.substr(2, argument.find('=') - 2);
        if (std::find(known.begin(), known.end(), name) != known.end()) continue;
        std::string message = "unknown option --" + name;
        if (const auto nearest = NearestName(name, known))
            message += "; did you mean --" + *nearest + "?";
        else
            message += "; run 'corvane " + command.get_name() + " --help' for the options";
        throw ToolkitError(ErrorKind::kBadOption, message);
    }
}
