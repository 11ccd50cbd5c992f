#include "compiler_ir/side_tables.h"

#include <atomic>
#include <chrono>

#include "ast/type.h"

namespace bq::compiler_ir {

std::uint64_t next_table_seed() {
  static const std::uint64_t base =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  static std::atomic<std::uint64_t> counter{0};
  return support::mix64(base + counter.fetch_add(1, std::memory_order_relaxed));
}

std::size_t StringKeyTraits::hash(const std::string& s) { return support::hash_bytes(s); }

std::size_t TypeKeyTraits::hash(const TypeKey& t) { return ast::hash_value(*t); }
bool TypeKeyTraits::equal(const TypeKey& a, const TypeKey& b) { return *a == *b; }

std::size_t NameHintsTraits::hash(const NameHints& hints) {
  std::size_t h = hints.size();
  for (const auto& hint : hints)
    h = support::hash_combine(h, hint ? (std::uint64_t{1} << 32) | hint->index() : 0);
  return h;
}

}  // namespace bq::compiler_ir
