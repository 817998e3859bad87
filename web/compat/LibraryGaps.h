// Included before every source of the WebAssembly build: fills in the one C++20 library function
// the project uses that Debian's emscripten (3.1.6, libc++ 14) lacks. The compiler's own built-in
// does the work, exactly as the standard function does; with a newer library this is empty.
#pragma once

#include <bit>
#include <type_traits>

#ifndef __cpp_lib_bit_cast
namespace std {
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
} // namespace std
#endif
