// Telling whether two paths name the same file: by device and inode after following links,
// never by comparing path strings.
#pragma once

#include <string>
#include <vector>

// A file a command names, with the role it plays in messages ("the input", "--save-preset").
struct NamedFile {
    std::string role;
    std::string path;
};

// Throws ToolkitError (usage) naming both roles when a file the command writes is the same file
// as another file it writes or as any file it reads. An existing file is known by its device
// and inode after following links; a file not made yet by its folder's device and inode and its
// name, links in its last component followed as the output follows them, so that two outputs
// under one new name are caught too. Reads are not compared with one another. Empty paths and
// "-" (a standard stream) are skipped, and so is a read that does not exist.
void RefuseSameFile(const std::vector<NamedFile>& written, const std::vector<NamedFile>& read);
