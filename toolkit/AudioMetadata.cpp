/*
 * Carries what a sound file holds besides its samples from one libsndfile handle to another, by
 * way of an AudioMetadata that owns its copies. ReadMetadata leaves a part empty when the handle
 * yields none, and WriteMetadata skips empty parts, so the list it returns names only what the
 * input had and the output refused. Both handles stay open and remain the caller's.
 */
#include "AudioMetadata.h"

#include <algorithm>
#include <cstring>
#include <sndfile.h>

namespace {

// Room for a coding history far longer than any seen in practice (each line of it is a step of
// the file's processing, some 60 bytes), and below the 16 KiB libsndfile refuses to set.
using BroadcastInfo = SF_BROADCAST_INFO_VAR(16000);

const char* TextName(int type) {
    switch (type) {
    case SF_STR_TITLE:
        return "title";
    case SF_STR_COPYRIGHT:
        return "copyright";
    case SF_STR_SOFTWARE:
        return "software";
    case SF_STR_ARTIST:
        return "artist";
    case SF_STR_COMMENT:
        return "comment";
    case SF_STR_DATE:
        return "date";
    case SF_STR_ALBUM:
        return "album";
    case SF_STR_LICENSE:
        return "license";
    case SF_STR_TRACKNUMBER:
        return "track number";
    case SF_STR_GENRE:
        return "genre";
    }
    return "text";
}

} // namespace

AudioMetadata ReadMetadata(SNDFILE* file, int channels) {
    AudioMetadata metadata;
    // libsndfile checks the buffer's size against its own channel count, so the map needs exactly
    // one int per channel: 8 bytes for stereo with 4-byte ints.
    std::vector<int> map(std::size_t(channels), SF_CHANNEL_MAP_INVALID);
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), int(map.size() * sizeof(int))) ==
        SF_TRUE)
        metadata.channelMap = map;
    BroadcastInfo broadcast{};
    if (sf_command(file, SFC_GET_BROADCAST_INFO, &broadcast, sizeof broadcast) == SF_TRUE) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&broadcast);
        // The whole struct is kept, unused history room included, so that WriteMetadata can copy
        // it back into the same layout.
        metadata.broadcast.assign(bytes, bytes + sizeof broadcast);
    }
    // An empty string counts as absent, so it is never reported as lost.
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type)
        if (const char* value = sf_get_string(file, type); value && *value)
            metadata.text.emplace_back(type, value);
    return metadata;
}

std::vector<std::string> WriteMetadata(SNDFILE* file, const AudioMetadata& metadata) {
    std::vector<std::string> lost;
    if (!metadata.channelMap.empty()) {
        // A copy, because sf_command takes a non-const pointer and metadata is const.
        std::vector<int> map = metadata.channelMap;
        if (sf_command(file, SFC_SET_CHANNEL_MAP_INFO, map.data(), int(map.size() * sizeof(int))) !=
            SF_TRUE)
            lost.emplace_back("channel layout");
    }
    if (!metadata.broadcast.empty()) {
        // Zeroed first, so that fewer stored bytes than the struct holds leave zeros behind them.
        BroadcastInfo broadcast{};
        std::memcpy(&broadcast, metadata.broadcast.data(),
                    std::min(sizeof broadcast, metadata.broadcast.size()));
        if (sf_command(file, SFC_SET_BROADCAST_INFO, &broadcast, sizeof broadcast) != SF_TRUE)
            lost.emplace_back("broadcast extension");
    }
    // A refused string adds its name to the list and the rest are still tried.
    for (const auto& [type, value] : metadata.text)
        if (sf_set_string(file, type, value.c_str()) != SF_ERR_NO_ERROR)
            lost.emplace_back(TextName(type));
    return lost;
}
