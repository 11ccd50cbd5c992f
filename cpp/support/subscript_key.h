// A key of a dictionary, a container or a decision variable: an ordered list of components,
// each an integer or a text. It sits here, below every layer that names keys, so that error
// records can hold subscripts as they are (not their texts).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "support/debug_writer.h"

namespace bq::support {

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
// A subscript's hash from its items where they are: hash_value(Subscript{items}).
std::size_t hash_value(std::span<const SubscriptItem> items);
std::size_t hash_value(const Subscript& key);

struct SubscriptHash {
  std::size_t operator()(const Subscript& key) const { return hash_value(key); }
  std::size_t operator()(const SubscriptItem& item) const { return hash_value(item); }
};

// As messages write a component: 3, "a" (quoted and escaped).
std::string subscript_item_text(const SubscriptItem& item);

// `Integer(3)`, `String("a")`.
void debug_fmt(DebugWriter& w, const SubscriptItem& item);
// `Subscript([Integer(1), String("a")])`.
void debug_fmt(DebugWriter& w, const Subscript& key);

}  // namespace bq::support
