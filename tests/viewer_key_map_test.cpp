// SPDX-License-Identifier: MIT
// The viewer's own key map over the window's neutral key presses.
#include "lab/run/viewer.hpp"

#include <gtest/gtest.h>

namespace flyswarm {
namespace {

// Runs command_of over a table of key presses and the viewer command each should give. Two small
// helpers build the presses, one for keys that carry a character and one for keys known by name
// alone. A single loop checks every row, and a failed EXPECT_EQ does not stop it, so one run
// reports all wrong rows.
key_press character(char32_t c, bool keypad = false) {
    return key_press{key_name::CHARACTER, c, keypad};
}

// The character is 0 and the keypad flag false, so the name alone tells these keys apart.
key_press named(key_name name) {
    return key_press{name, 0, false};
}

TEST(ViewerKeyMap, EachKeyOfTheViewerAndNoOther) {
    using c = viewer_command;
    struct map_case {
        const char* what;
        key_press key;
        viewer_command command;
    };
    // The rows after Escape expect OTHER. The keypad flag matters for '/': without it the press
    // gives QUESTION, with it OTHER. For '.', '+', '-' and '0' both forms must give the same
    // command.
    for (const map_case& m : {
             map_case{"Space", character(U' '), c::SPACE},
             map_case{"Right", named(key_name::RIGHT), c::RIGHT},
             map_case{".", character(U'.'), c::PERIOD},
             map_case{"keypad .", character(U'.', true), c::PERIOD},
             map_case{"+", character(U'+'), c::PLUS},
             map_case{"the key of = and +", character(U'='), c::PLUS},
             map_case{"keypad +", character(U'+', true), c::PLUS},
             map_case{"-", character(U'-'), c::MINUS},
             map_case{"keypad -", character(U'-', true), c::MINUS},
             map_case{"0", character(U'0'), c::ZERO},
             map_case{"keypad 0", character(U'0', true), c::ZERO},
             map_case{"r", character(U'r'), c::R},
             map_case{"n", character(U'n'), c::N},
             map_case{"s", character(U's'), c::S},
             map_case{"h", character(U'h'), c::H},
             map_case{"?", character(U'?'), c::QUESTION},
             map_case{"the key of / and ?", character(U'/'), c::QUESTION},
             map_case{"q", character(U'q'), c::Q},
             map_case{"Escape", named(key_name::ESCAPE), c::ESCAPE},
             map_case{"keypad /", character(U'/', true), c::OTHER},
             map_case{"keypad 1", character(U'1', true), c::OTHER},
             map_case{"x", character(U'x'), c::OTHER},
             map_case{"1", character(U'1'), c::OTHER},
             map_case{"a Cyrillic letter", character(U'\u043a'), c::OTHER},
             map_case{"Left", named(key_name::LEFT), c::OTHER},
             map_case{"Enter", named(key_name::ENTER), c::OTHER},
             map_case{"a key with no name", named(key_name::OTHER), c::OTHER},
         }) {
        EXPECT_EQ(command_of(m.key), m.command) << m.what;
    }
}

} // namespace
} // namespace flyswarm
