// SPDX-License-Identifier: MIT
// Range checks that stay on in every build. An index outside its array, or a value that does not
// fit the type it is stored into, ends the program at once with one line on standard error that
// names what was out of range. Each check is one compare and a branch that is never taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

namespace flyswarm {

// Exit status of a failed range check (1 is the graphics failure, 255 the break request).
inline constexpr int RANGE_FAILURE_STATUS = 2;

// Writes "flyswarm: range check failed: WHAT = VALUE, outside LOW ... HIGH" and ends the program.
[[noreturn]] void range_fail(const char* what, long long value, long long low, long long high);

// Stores a wider integer into T, or ends the program when it does not fit.
template <class T>
constexpr T narrow(long long value, const char* what) {
    constexpr long long low = std::numeric_limits<T>::min();
    constexpr long long high = std::numeric_limits<T>::max();
    if (value < low || value > high) [[unlikely]] {
        range_fail(what, value, low, high);
    }
    return static_cast<T>(value);
}

// A name usable as a template argument, so each array carries its own for the message.
template <std::size_t N>
struct fixed_name {
    char text[N];
    constexpr fixed_name(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            text[i] = s[i];
        }
    }
};

// A fixed array indexed 1 ... N whose every index is checked.
template <class T, int N, fixed_name Name>
struct one_based_array {
    T items[N];

    constexpr T& operator[](int i) {
        if (static_cast<unsigned>(i - 1) >= static_cast<unsigned>(N)) [[unlikely]] {
            range_fail(Name.text, i, 1, N);
        }
        return items[i - 1];
    }
    constexpr const T& operator[](int i) const {
        if (static_cast<unsigned>(i - 1) >= static_cast<unsigned>(N)) [[unlikely]] {
            range_fail(Name.text, i, 1, N);
        }
        return items[i - 1];
    }
};

} // namespace flyswarm
