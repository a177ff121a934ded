#pragma once
// std::bit_cast where the standard library has it; the same by memcpy where it does not (the
// browser build's libc++). Reinterprets the bytes of a value as another type of the same size.
#include <bit>
#include <cstring>
#include <type_traits>

namespace qm {

template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
         std::is_trivially_copyable_v<From>) To BitCast(const From& from) {
#if defined(__cpp_lib_bit_cast)
    return std::bit_cast<To>(from);
#else
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
#endif
}

}  // namespace qm
