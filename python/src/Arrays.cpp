/*
 * Checks a NumPy block and makes the buffer the effect renders into. The PlanarBlock constructor
 * refuses a wrong type before it looks at the shape, then settles channels and frames and keeps a
 * reference to the caller's array without copying samples. PaddedCopy makes the copy, one channel
 * after another with zeros behind the input, and ChannelPointers splits that buffer into one
 * pointer per channel. All of this handles Python objects, so the GIL must be held.
 */
#include "Arrays.h"

#include "UnitLimits.h"

#include <cstring>

namespace py = pybind11;

namespace {

// Past the most channels the effect takes, a block with more channels than frames is far more
// likely a (frames, channels) array given the wrong way round than a real recording.
constexpr py::ssize_t kPlausibleChannels = kMostChannels;

// Written as Python prints a shape: (2, 480) for two dimensions, (480,) with its trailing comma
// for one.
std::string ShapeText(const py::array& array) {
    std::string text = "(";
    for (py::ssize_t i = 0; i < array.ndim(); ++i)
        text += (i ? ", " : "") + std::to_string(array.shape(i));
    return text + (array.ndim() == 1 ? ",)" : ")");
}

// Called only for a refused dtype, so 'f' here means a float that is not four bytes wide, such as
// float64.
std::string DtypeAdvice(const py::dtype& dtype) {
    switch (dtype.kind()) {
    case 'f':
        return "convert them with block.astype(numpy.float32); the effect works on 32-bit "
               "samples and is not left to round them silently";
    case 'i':
    case 'u':
        return "scale integer samples to -1 ... 1 first, e.g. (block / "
               "32768).astype(numpy.float32) "
               "for 16-bit ones";
    default:
        return "give samples as numbers from -1 to 1";
    }
}

} // namespace

PlanarBlock::PlanarBlock(py::handle block, std::uint32_t expectedChannels,
                         const std::string& context) {
    if (!py::isinstance<py::array>(block))
        throw py::type_error(context +
                             " takes a NumPy array of float32 samples shaped (channels, frames) "
                             "or (frames,), not " +
                             std::string(py::str(py::type::of(block).attr("__name__"))));
    const auto array = py::reinterpret_borrow<py::array>(block);
    const py::dtype dtype = array.dtype();
    // Kind and size are compared rather than the dtype itself, so a big-endian float32 passes and
    // PaddedCopy converts it.
    if (dtype.kind() != 'f' || dtype.itemsize() != 4)
        throw py::type_error(context + ": the samples are " +
                             std::string(py::str(dtype.attr("name"))) +
                             "; the effect takes float32: " + DtypeAdvice(dtype));

    const std::string shape = ShapeText(array);
    if (array.ndim() == 1) {
        mOneDimensional = true;
        mChannels = 1;
        mFrames = array.shape(0);
    } else if (array.ndim() == 2) {
        if (array.shape(0) < 1)
            throw py::value_error(context + ": the block has shape " + shape +
                                  ", no channels; give (channels, frames)");
        // The guess is made only when the caller expects no particular channel count. Both tests
        // must hold, so a very short block with few channels passes, and so does one with many
        // channels and at least as many frames.
        if (expectedChannels == 0 && array.shape(0) > kPlausibleChannels &&
            array.shape(0) > array.shape(1))
            throw py::value_error(context + ": the block has shape " + shape + ", which reads as " +
                                  std::to_string(array.shape(0)) + " channels of " +
                                  std::to_string(array.shape(1)) +
                                  " frames; give (channels, frames), e.g. block.T for an array "
                                  "read as (frames, channels)");
        mChannels = std::uint32_t(array.shape(0));
        mFrames = array.shape(1);
    } else {
        throw py::value_error(context + ": the block has shape " + shape +
                              "; give (channels, frames), or (frames,) for one channel");
    }
    if (expectedChannels != 0 && mChannels != expectedChannels) {
        std::string message = context + ": the block has shape " + shape + ", " +
                              std::to_string(mChannels) +
                              (mChannels == 1 ? " channel" : " channels") +
                              "; this effect renders " + std::to_string(expectedChannels) +
                              ": give (" + std::to_string(expectedChannels) + ", frames)";
        // A (480, 2) block for an effect of 2 channels gets the transposing hint; a (480,) block
        // does not, having no second axis to swap.
        if (array.ndim() == 2 && array.shape(1) == py::ssize_t(expectedChannels))
            message += ", e.g. block.T for an array read as (frames, channels)";
        else if (expectedChannels == 1)
            message += " or (frames,)";
        throw py::value_error(message);
    }

    mBlock = array;
}

// frames must not be below mFrames, because the padding length is cast to an unsigned size further
// down.
py::array_t<float> PlanarBlock::PaddedCopy(std::int64_t frames) const {
    py::array_t<float> result =
        mOneDimensional ? py::array_t<float>(py::ssize_t(frames))
                        : py::array_t<float>({py::ssize_t(mChannels), py::ssize_t(frames)});
    // NumPy copies any strides and byte order element by element into the leading frames.
    const py::object leading = result[py::make_tuple(py::ellipsis(), py::slice(0, mFrames, 1))];
    py::module_::import("numpy").attr("copyto")(leading, mBlock);
    float* out = result.mutable_data();
    // A new array_t is uninitialised and copyto has filled only the leading frames, so the rest is
    // cleared here. Channel c starts at c * frames: 2 channels with 3 input frames padded to 5 get
    // zeros at indices 3-4 and 8-9.
    for (std::uint32_t c = 0; c < mChannels; ++c)
        std::memset(out + std::int64_t(c) * frames + mFrames, 0,
                    std::size_t(frames - mFrames) * sizeof(float));
    return result;
}

std::vector<float*> ChannelPointers(py::array_t<float>& result, std::uint32_t channels) {
    // Dividing the total size gives the frames for one and two dimensions alike; with 0 channels
    // the division is skipped and the list is empty. The pointers last only as long as result's
    // buffer.
    const std::int64_t frames = channels ? std::int64_t(result.size()) / channels : 0;
    std::vector<float*> pointers(channels);
    for (std::uint32_t c = 0; c < channels; ++c)
        pointers[c] = result.mutable_data() + std::int64_t(c) * frames;
    return pointers;
}
