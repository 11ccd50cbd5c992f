/*
 * Hashes and compares the keys of a module's side tables and seeds the tables. Strings, types and
 * name hints go by content, but compact sums and literal lists by the address of what they share,
 * so their terms are not walked.
 */
#include "compiler_ir/side_tables.h"

#include <atomic>
#include <chrono>

#include "ast/expr.h"
#include "ast/text_list.h"
#include "ast/type.h"

namespace bq::compiler_ir {

std::uint64_t next_table_seed() {
  static const std::uint64_t base =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  static std::atomic<std::uint64_t> counter{0};
  // The counter gives each call its own input, even when two tables are made within one clock
  // tick.
  return support::mix64(base + counter.fetch_add(1, std::memory_order_relaxed));
}

std::size_t StringKeyTraits::hash(const std::string& s) { return support::hash_bytes(s); }

std::size_t TypeKeyTraits::hash(const TypeKey& t) { return ast::hash_value(*t); }
bool TypeKeyTraits::equal(const TypeKey& a, const TypeKey& b) { return *a == *b; }

const ast::Located<ast::TypedExpr>& term_sum_node(const TermSumKey& key) {
  return *static_cast<const ast::Located<ast::TypedExpr>*>(key.get());
}

LiteralListKey LiteralListKey::of(
    std::shared_ptr<const std::vector<ast::ExprRef<ast::TypedPhase>>> list) {
  // Read before the move below, which leaves `list` null.
  const auto* elements = list.get();
  return {std::move(list), elements, nullptr};
}

LiteralListKey LiteralListKey::of(std::shared_ptr<const ast::TextListTexts> list) {
  const auto* texts = list.get();
  return {std::move(list), nullptr, texts};
}

std::size_t LiteralListKey::size() const {
  return elements != nullptr ? elements->size() : texts->texts.size();
}

namespace {
const ast::TypedExpr::TermSum& term_sum_of(const TermSumKey& key) {
  return *term_sum_node(key).inner.get_if<ast::TypedExpr::TermSum>();
}
}  // namespace

std::size_t TermSumKeyTraits::hash(const TermSumKey& sum) {
  // Leaves out `ext`: sums that share a record but differ in `ext` collide here, and `equal` tells
  // them apart.
  return std::hash<const void*>{}(term_sum_of(sum).sum.get());
}
bool TermSumKeyTraits::equal(const TermSumKey& a, const TermSumKey& b) {
  return term_sum_of(a).sum == term_sum_of(b).sum && term_sum_of(a).ext == term_sum_of(b).ext;
}

std::size_t NameHintsTraits::hash(const NameHints& hints) {
  std::size_t h = hints.size();
  // Bit 32 marks a hint as present, so one with index 0 enters as 4294967296 and a missing one as
  // 0.
  for (const auto& hint : hints)
    h = support::hash_combine(h, hint ? (std::uint64_t{1} << 32) | hint->index() : 0);
  return h;
}

}  // namespace bq::compiler_ir
