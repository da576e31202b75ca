// SPDX-License-Identifier: MIT
// Python values into the lab's values, read by the lab's own parsers: TypeError for a value of
// the wrong kind, ValueError with the lab's line for one the lab refuses.
#pragma once

#include "lab/run/scenario_values.hpp"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>

namespace flyswarm {

// An int (or a str: a seed or a pasted window title), as --seed reads it.
std::uint64_t seed_of(const pybind11::handle& value);

// The chosen values, None keeping the drawn one, as the options of the same names read them.
scenario_choice choice_of(const pybind11::handle& hunger, const pybind11::handle& fear,
                          const pybind11::handle& flies, const pybind11::handle& start,
                          const pybind11::handle& dung, const pybind11::handle& eater);

// A whole number low ... high, called `what` in the lab's words ("the frames", "--every").
std::uint64_t count_of(const pybind11::handle& value, const std::string& what, std::uint64_t low,
                       std::uint64_t high);

// The keyword arguments that make `choice` again, in the options' order.
pybind11::dict choice_arguments(const scenario_choice& choice);

} // namespace flyswarm
