/*
 * Hashes constraint subscripts for use as map keys and renders them as text for messages. Both
 * public text functions go through one recursive item writer, which picks the form by the item's
 * variant and comes back to itself for the contents of tuples and tensors. An error record owns
 * its subscript and produces the text from it through the same path.
 */
#include "compiler/namespace/constraint/constraint_subscript.h"

#include <type_traits>
#include <variant>

#include "containers/array_text.h"
#include "containers/byte_hasher.h"
#include "containers/jagged_whole.h"
#include "numbers/number.h"
#include "support/debug_writer.h"

namespace bq::compiler {

std::size_t hash_constraint_subscript(const ConstraintSubscript& subscript) {
  containers::ByteHasher hasher;
  // Subscripts of different lengths feed the hasher different input from the first write on.
  hasher.write_u64(subscript.size());
  for (const SubscriptItem& item : subscript) containers::subscript_value_hash(item, hasher);
  return hasher.finish();
}

namespace {

// Declared ahead because a tuple's items lead from write_item back into write_items.
void write_item(support::DebugWriter& w, const SubscriptItem& item);

void write_items(support::DebugWriter& w, const std::vector<SubscriptItem>& items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) w.write(", ");
    write_item(w, items[i]);
  }
}

void write_item(support::DebugWriter& w, const SubscriptItem& item) {
  std::visit(
      [&](const auto& v) {
        using K = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<K, SubscriptItem::Constant>) {
          w.write(numbers::number_text(v.value));
        } else if constexpr (std::is_same_v<K, SubscriptItem::String>) {
          w.write_str(v.text);
        } else if constexpr (std::is_same_v<K, SubscriptItem::Bool>) {
          w.write(v.value ? "true" : "false");
        } else if constexpr (std::is_same_v<K, SubscriptItem::Tuple>) {
          // Nesting is lost here: (1, (2, 3)) and (1, 2, 3) both give "1, 2, 3", so the text
          // cannot stand in for the subscript as a key.
          write_items(w, v.items);
        } else if constexpr (std::is_same_v<K, SubscriptItem::Tensor>) {
          containers::write_delayed_array(
              w, v.array,
              [](support::DebugWriter& w, const SubscriptItem& e) { write_item(w, e); });
        } else {
          // Takes whatever alternative is left, which must have an `array` member to compile.
          w.value(v.array);
        }
      },
      item.value);
}

template <class Write>
std::string written(const Write& write) {
  std::string out;
  support::StringSink sink(out);
  support::DebugWriter w(sink);
  write(w);
  return out;
}

}  // namespace

std::string subscript_item_text(const SubscriptItem& item) {
  return written([&](support::DebugWriter& w) { write_item(w, item); });
}

std::string subscript_text(const ConstraintSubscript& subscript) {
  return written([&](support::DebugWriter& w) { write_items(w, subscript); });
}

namespace {

// The one-field wrapper the debug form names.
struct HeldSubscript {
  // Held by value, so the record does not depend on the caller's subscript.
  ConstraintSubscript items;
};
void debug_fmt(support::DebugWriter& w, const HeldSubscript& subscript) {
  w.tuple("ConstraintSubscript").field(subscript.items);
}
std::string held_subscript_text(const HeldSubscript& subscript) {
  return subscript_text(subscript.items);
}

}  // namespace

diagnostics::HeldRef subscript_record(ConstraintSubscript subscript) {
  return diagnostics::hold(HeldSubscript{std::move(subscript)}, &held_subscript_text);
}

}  // namespace bq::compiler
