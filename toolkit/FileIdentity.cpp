#include "FileIdentity.h"

#include "ToolkitError.h"

#include <sys/stat.h>

void RefuseSameFile(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::pair<std::size_t, struct stat>> existing;
    for (std::size_t i = 0; i < files.size(); ++i) {
        struct stat info {};
        if (files[i].second == "-" || stat(files[i].second.c_str(), &info) != 0) continue;
        for (const auto& [earlier, earlierInfo] : existing)
            if (earlierInfo.st_dev == info.st_dev && earlierInfo.st_ino == info.st_ino)
                throw ToolkitError(ErrorKind::kBadOption,
                                   files[i].first + " '" + files[i].second +
                                       "' is the same file as " + files[earlier].first + " '" +
                                       files[earlier].second +
                                       "'; nothing was read or written. Give another name");
        existing.emplace_back(i, info);
    }
}
