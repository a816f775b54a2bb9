#pragma once

// What the C++20 library of Debian's Emscripten (libc++ 14) lacks and the code uses; included
// ahead of every source of the WebAssembly build. Each piece steps aside for a library that has
// it.

#include <cstddef>
#include <memory>
#include <type_traits>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace std {

// libc++ 15; the array form only, the one the code uses.
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t size)
{
    return unique_ptr<T>(new remove_extent_t<T>[size]);
}

}  // namespace std
#endif
