// What an audio file says about itself beside its samples, as libsndfile reads and writes it:
// the position of each channel (a WAV's channel mask, a CAF's or AIFF's channel layout), the
// broadcast extension (a WAV's "bext" chunk) and the text entries (a WAV's INFO chunk, an
// AIFF's, CAF's, FLAC's or Ogg's comments). A render carries them from its input to its output.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct sf_private_tag;

struct AudioMetadata {
    std::vector<int> channelMap;                   // SF_CHANNEL_MAP_* by channel, or empty
    std::vector<unsigned char> broadcast;          // an SF_BROADCAST_INFO_VAR, or empty
    std::vector<std::pair<int, std::string>> text; // SF_STR_* and its value
};

// What file, open for reading with channels channels, holds.
AudioMetadata ReadMetadata(sf_private_tag* file, int channels);

// Gives metadata to file, open for writing and not yet written to; returns, for the user, what
// its type could not keep ("channel layout", "broadcast extension", "title").
std::vector<std::string> WriteMetadata(sf_private_tag* file, const AudioMetadata& metadata);
