#include "FileIdentity.h"

#include "ToolkitError.h"

#include <filesystem>
#include <optional>
#include <sys/stat.h>

namespace {

// Links followed before giving up, as the kernel's own limit for path resolution.
constexpr int kMostLinks = 40;

// Where a file is or would be: the file's device and inode (name empty), or, for a file not
// made yet, its folder's and its name.
struct FileKey {
    dev_t device;
    ino_t inode;
    std::string name;
    bool operator==(const FileKey&) const = default;
};

std::optional<FileKey> ExistingKey(const std::filesystem::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileKey{info.st_dev, info.st_ino, {}};
}

// A path not made yet: the last component's links are followed to the name that would be made
// (a dangling link is written through to its target).
std::optional<FileKey> KeyToBeMade(std::filesystem::path path) {
    std::error_code error;
    for (int hops = 0; hops < kMostLinks &&
                       std::filesystem::is_symlink(std::filesystem::symlink_status(path, error));
         ++hops) {
        const std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) return std::nullopt;
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::optional<FileKey> key = ExistingKey(folder);
    if (key) key->name = path.filename().string();
    return key;
}

bool Skipped(const NamedFile& file) {
    return file.path.empty() || file.path == "-";
}

} // namespace

void RefuseSameFile(const std::vector<NamedFile>& written, const std::vector<NamedFile>& read) {
    std::vector<std::pair<const NamedFile*, FileKey>> known;
    const auto check = [&](const NamedFile& file, const FileKey& key) {
        for (const auto& [other, otherKey] : known)
            if (otherKey == key)
                throw ToolkitError(ErrorKind::kBadOption,
                                   file.role + " '" + file.path + "' is the same file as " +
                                       other->role + " '" + other->path +
                                       "'; nothing was read or written. Give another name");
    };
    // Every read first, so that a write is compared with each of them and with the writes
    // before it, and a read with no other read.
    for (const NamedFile& file : read) {
        if (Skipped(file)) continue;
        if (const std::optional<FileKey> key = ExistingKey(file.path))
            known.emplace_back(&file, *key);
    }
    for (const NamedFile& file : written) {
        if (Skipped(file)) continue;
        std::optional<FileKey> key = ExistingKey(file.path);
        if (!key) key = KeyToBeMade(file.path);
        if (!key) continue;
        check(file, *key);
        known.emplace_back(&file, *key);
    }
}
