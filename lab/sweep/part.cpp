// SPDX-License-Identifier: MIT
// The parts of a sweep and their part line, written by sweep and read by join.
#include "lab/sweep/part.hpp"

namespace flyswarm {

namespace {

constexpr std::string_view PART_PREFIX = "# part ";

// Plain digits that fit, as the whole of `text`.
std::optional<std::uint64_t> parse_count(std::string_view text) {
    if (text.empty() || text.size() > 19) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// Splits `text` at the first `separator`: the part before it, and `text` left after it.
std::optional<std::string_view> take_until(std::string_view& text, std::string_view separator) {
    const std::size_t at = text.find(separator);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view before = text.substr(0, at);
    text.remove_prefix(at + separator.size());
    return before;
}

} // namespace

std::optional<sweep_part> parse_shard(std::string_view text) {
    const auto k_text = take_until(text, "/");
    if (!k_text) {
        return std::nullopt;
    }
    const auto k = parse_count(*k_text);
    const auto n = parse_count(text);
    if (!k || !n || *k < 1 || *k > *n || *n > MAX_PARTS) {
        return std::nullopt;
    }
    return sweep_part{*k, *n, 0, {}};
}

run_span part_span(const sweep_part& part) {
    // runs <= 10^12 and n <= 10^6: the products fit in 64 bits.
    return {part.runs * (part.k - 1) / part.n, part.runs * part.k / part.n};
}

std::string part_line(const sweep_part& part) {
    return std::string(PART_PREFIX) + std::to_string(part.k) + "/" + std::to_string(part.n) +
           " of " + std::to_string(part.runs) + " runs: " + part.options;
}

std::optional<sweep_part> parse_part_line(std::string_view line) {
    if (!line.starts_with(PART_PREFIX)) {
        return std::nullopt;
    }
    line.remove_prefix(PART_PREFIX.size());
    const auto shard = take_until(line, " of ");
    const auto runs = take_until(line, " runs: ");
    if (!shard || !runs) {
        return std::nullopt;
    }
    auto part = parse_shard(*shard);
    const auto count = parse_count(*runs);
    if (!part || !count || *count > MAX_RUNS || line.empty()) {
        return std::nullopt;
    }
    part->runs = *count;
    part->options = std::string(line);
    return part;
}

} // namespace flyswarm
