// Keys of dictionaries and containers (support/subscript_key.h: an ordered list of components,
// each an integer or a text; a plain key has one component, a tuple key several) and the texts
// built from keys and names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/debug_writer.h"
#include "support/subscript_key.h"

namespace bq::containers {

using support::hash_value;
using support::Subscript;
using support::SubscriptHash;
using support::SubscriptItem;

// "(" + texts joined by "," (no space) + ")".
std::string tuple_of_texts(const std::vector<std::string>& texts);
// base_start, ..., base_{end-1} ("{}_{}"); an empty or reversed range gives none.
std::vector<std::string> format_indexed_names(std::string_view base, std::uint64_t start,
                                              std::uint64_t end);
// Each symbol's text between backticks.
std::vector<std::string> format_backticked_symbols(const std::vector<support::Symbol>& symbols);

}  // namespace bq::containers
