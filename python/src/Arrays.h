// Audio blocks as the module takes them from NumPy and hands them back: float32 samples,
// (channels, frames) or (frames,) for one channel, in any memory order.
#pragma once

#include <pybind11/numpy.h>

#include <cstdint>
#include <string>
#include <vector>

// A caller's block, checked.
class PlanarBlock {
public:
    // Takes block, which must hold float32 samples shaped (channels, frames), or (frames,) for
    // one channel, in any memory order or byte order. expectedChannels 0 takes the channels from
    // the block. Raises TypeError for anything but a float32 array, ValueError for a shape that
    // does not fit; both begin with context ("process", "render").
    PlanarBlock(pybind11::handle block, std::uint32_t expectedChannels, const std::string& context);

    std::uint32_t Channels() const noexcept { return mChannels; }
    std::int64_t Frames() const noexcept { return mFrames; }
    // A new array in native C order, shaped like the caller's block but frames long (at least
    // Frames()), holding the block's samples followed by zeros. The samples are copied straight
    // from the caller's array, whatever its order, so nothing else of its size is allocated.
    pybind11::array_t<float> PaddedCopy(std::int64_t frames) const;

private:
    pybind11::array mBlock;
    std::uint32_t mChannels = 0;
    std::int64_t mFrames = 0;
    bool mOneDimensional = false;
};

// Pointers to the channels of an array made by PaddedCopy, for rendering in place.
std::vector<float*> ChannelPointers(pybind11::array_t<float>& result, std::uint32_t channels);
