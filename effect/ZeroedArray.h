// ZeroedArray: zero-filled storage from the C allocator, as the kernel's state stores need.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

// A zero-filled array from the C allocator, released with it; throws std::bad_alloc when the
// allocation fails. Large state stores come back as untouched zero pages.
template <typename T> class ZeroedArray {
public:
    explicit ZeroedArray(std::size_t inCount)
        : mData(static_cast<T*>(std::calloc(inCount ? inCount : 1, sizeof(T)))) {
        if (!mData) throw std::bad_alloc();
    }
    ~ZeroedArray() { std::free(mData); }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;
    T* get() const noexcept { return mData; }
    T& operator[](std::size_t inIndex) const noexcept { return mData[inIndex]; }

private:
    T* mData;
};
