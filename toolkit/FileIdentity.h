// Telling whether two paths name the same file: by device and inode after following links,
// never by comparing path strings.
#pragma once

#include <string>
#include <utility>
#include <vector>

// Throws ToolkitError (usage) naming both roles when any two of the files (role, path) are the
// same existing file. Paths that do not exist yet, and "-" (a standard stream), are skipped.
void RefuseSameFile(const std::vector<std::pair<std::string, std::string>>& files);
