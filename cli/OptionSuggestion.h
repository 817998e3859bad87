// Naming an unknown option with the nearest valid one ("unknown option --fundamnetal; did you
// mean --fundamental?"), before CLI11 reports it in its own words.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

// The candidate nearest to name by edit distance (insertions, deletions, substitutions and
// swaps of neighbours), when it is near enough to be a slip: at most a third of its length.
std::optional<std::string> NearestName(const std::string& name,
                                       const std::vector<std::string>& candidates);

// Throws ToolkitError (usage) for the first "--word" argument that neither command nor app
// takes, suggesting the nearest one. arguments are the program's, without its name; a bare
// "--" ends the options.
void RefuseUnknownOptions(const std::vector<std::string>& arguments, const CLI::App& app,
                          const CLI::App& command);
