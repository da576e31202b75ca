// SPDX-License-Identifier: MIT
#include "lab/words/usage.hpp"

#include "lab/commands.hpp"
#include "lab/signals.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace flyswarm {

namespace {

// Long enough for any message of ours with a value cut at 80 characters.
constexpr std::size_t LINE_LENGTH = 400;
// More than this many slips and the word was meant as something else.
constexpr std::size_t SLIPS = 2;

} // namespace

std::size_t edit_distance(std::string_view a, std::string_view b) {
    // Rows of the optimal-string-alignment table: two before the current one.
    std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        last[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], before[j - 2] + 1);
            }
        }
        before.swap(last);
        last.swap(row);
    }
    return last[b.size()];
}

std::string nearest_name(std::string_view word, const std::vector<std::string>& names) {
    std::string best;
    std::size_t best_distance = SLIPS + 1;
    for (const std::string& name : names) {
        const std::size_t distance = edit_distance(word, name);
        // A slip is fewer changes than the word has letters to keep ("ab" is not "watch").
        if (distance < best_distance && distance < name.size() / 2 + 1) {
            best = name;
            best_distance = distance;
        }
    }
    return best;
}

std::string one_line(std::string_view message) {
    std::string line;
    for (const char c : message) {
        if (line.size() >= LINE_LENGTH) {
            line += "...";
            break;
        }
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            static constexpr char HEX[] = "0123456789abcdef";
            line += "\\x";
            line += HEX[byte >> 4];
            line += HEX[byte & 15];
        } else {
            line += c;
        }
    }
    return line;
}

void usage_fail(std::string_view command, std::string_view message) {
    remove_temporaries();
    std::fflush(stdout);
    std::string line = one_line(message);
    line += line.ends_with('?') ? " " : "; ";
    line += "see: flyswarm-lab ";
    if (!command.empty()) {
        line += command;
        line += ' ';
    }
    line += "--help";
    std::fprintf(stderr, "flyswarm-lab: %s\n", line.c_str());
    std::exit(LAB_USAGE);
}

} // namespace flyswarm
