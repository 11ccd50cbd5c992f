/*
 * Hashes subscripts and writes them as text, choosing by the kind each item holds.
 */
#include "support/subscript_key.h"

#include "support/hash.h"

namespace bq::support {

std::size_t hash_value(const SubscriptItem& item) {
  // The kind goes in first, 0 or 1, so that integer 3 and text "3" are hashed from different
  // seeds.
  if (item.is_integer()) return hash_combine(0, static_cast<std::size_t>(item.as_integer()));
  return hash_combine(1, hash_bytes(item.as_string()));
}

std::size_t hash_value(std::span<const SubscriptItem> items) {
  // Starts from the count and folds items in order; an empty key hashes to 0.
  std::size_t h = items.size();
  for (const SubscriptItem& item : items) h = hash_combine(h, hash_value(item));
  return h;
}

std::size_t hash_value(const Subscript& key) { return hash_value(std::span(key.items)); }

std::string subscript_item_text(const SubscriptItem& item) {
  if (item.is_integer()) return std::to_string(item.as_integer());
  return debug_string(item.as_string());
}

void debug_fmt(DebugWriter& w, const SubscriptItem& item) {
  if (item.is_integer())
    w.tuple("Integer").field(item.as_integer());
  else
    w.tuple("String").field(item.as_string());
}

void debug_fmt(DebugWriter& w, const Subscript& key) { w.tuple("Subscript").field(key.items); }

}  // namespace bq::support
