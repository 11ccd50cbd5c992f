// Keys of dictionaries and containers: an ordered list of components, each an integer or a
// text; a plain key has one component, a tuple key several.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/debug_writer.h"

namespace bq::containers {

struct SubscriptItem {
  std::variant<std::int64_t, std::string> value;

  static SubscriptItem integer(std::int64_t i) { return {i}; }
  static SubscriptItem string(std::string s) { return {std::move(s)}; }
  bool is_integer() const { return value.index() == 0; }
  std::int64_t as_integer() const { return std::get<0>(value); }
  const std::string& as_string() const { return std::get<1>(value); }
  friend bool operator==(const SubscriptItem&, const SubscriptItem&) = default;
};

struct Subscript {
  std::vector<SubscriptItem> items;
  friend bool operator==(const Subscript&, const Subscript&) = default;
};

std::size_t hash_value(const SubscriptItem& item);
std::size_t hash_value(const Subscript& key);

struct SubscriptHash {
  std::size_t operator()(const Subscript& key) const { return hash_value(key); }
  std::size_t operator()(const SubscriptItem& item) const { return hash_value(item); }
};

// `Integer(3)`, `String("a")`.
void debug_fmt(support::DebugWriter& w, const SubscriptItem& item);
// `Subscript([Integer(1), String("a")])`.
void debug_fmt(support::DebugWriter& w, const Subscript& key);

// "(" + texts joined by "," (no space) + ")".
std::string tuple_of_texts(const std::vector<std::string>& texts);
// base_start, ..., base_{end-1} ("{}_{}"); an empty or reversed range gives none.
std::vector<std::string> format_indexed_names(std::string_view base, std::uint64_t start,
                                              std::uint64_t end);
// Each symbol's text between backticks.
std::vector<std::string> format_backticked_symbols(const std::vector<support::Symbol>& symbols);

}  // namespace bq::containers
