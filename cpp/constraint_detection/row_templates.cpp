#include "constraint_detection/row_templates.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "constraint_detection/integer_subscript.h"
#include "model/single_comparison.h"

namespace bq::constraint_detection {

namespace {

using TypedExpr = typing::Expr;
using typing::ExprRef;
using Literal = ast::LiteralValue<ast::TypedPhase>;

// Deeper trees are no template (the writer recurses), nor larger ones: a row is walked as a
// tree, and one sharing its sub-expressions would be walked once per path to each.
constexpr int kDeepestTemplate = 64;
constexpr std::size_t kLargestTemplate = std::size_t{1} << 12;
// The most words or slots held: their ranges are counted in 32 bits.
constexpr std::size_t kMostHeld = std::numeric_limits<std::uint32_t>::max();

std::uint32_t held(std::size_t count) { return static_cast<std::uint32_t>(count); }

// Each node's first word: its kind in the low byte, what it needs beside in the others; the
// words of its children follow. A node's kind fixes how many words and children follow it, so
// two trees write the same words only when they are the same template.
enum Tag : std::uint64_t {
  kSense = 1,      // the comparison's sense above
  kInteger = 2,    // a word: the value
  kFloat = 3,      // a word: the bits
  kName = 4,       // a word: the symbol
  kBinary = 5,     // the operator above; two children
  kUnary = 6,      // the operator above; one child
  kSubscript = 7,  // the number of subscripts above; the name subscripted, then each subscript
  kSlot = 8,       // a subscript that is an integer literal, its value among the slots
};

std::uint64_t tagged(Tag tag, std::uint64_t above) { return tag | (above << 8); }

class Writer {
 public:
  Writer(std::vector<std::uint64_t>& words, std::vector<std::int64_t>& slots)
      : words_(words), slots_(slots) {}

  bool write(const ExprRef& e, int depth = 0) {
    if (depth > kDeepestTemplate || ++nodes_ > kLargestTemplate) return false;
    const TypedExpr& node = e->inner;
    if (const auto* literal = node.get_if<TypedExpr::Literal>()) {
      // Texts and booleans are no part of a template.
      if (const auto* i = literal->literal.inner.get_if<Literal::Integer>()) {
        words_.push_back(kInteger);
        words_.push_back(static_cast<std::uint64_t>(i->value.inner));
        return true;
      }
      if (const auto* f = literal->literal.inner.get_if<Literal::Float>()) {
        // By its bits: -0.0 stays apart from 0.0.
        words_.push_back(kFloat);
        words_.push_back(std::bit_cast<std::uint64_t>(f->value.inner));
        return true;
      }
      return false;
    }
    if (const auto* name = node.get_if<TypedExpr::FVar>()) {
      ++names_;
      words_.push_back(kName);
      words_.push_back(name->name.index());
      return true;
    }
    if (const auto* v = node.get_if<TypedExpr::OverloadedBinaryNumeric>()) {
      words_.push_back(tagged(kBinary, static_cast<std::uint64_t>(v->operator_.inner)));
      return write(v->lhs, depth + 1) && write(v->rhs, depth + 1);
    }
    if (const auto* v = node.get_if<TypedExpr::OverloadedUnaryNumeric>()) {
      words_.push_back(tagged(kUnary, static_cast<std::uint64_t>(v->operator_.inner)));
      return write(v->arg, depth + 1);
    }
    if (const auto* v = node.get_if<TypedExpr::Subscript>()) {
      if (v->body->inner.get_if<TypedExpr::FVar>() == nullptr) return false;
      words_.push_back(tagged(kSubscript, v->subscripts.inner.size()));
      if (!write(v->body, depth + 1)) return false;
      for (const ExprRef& item : v->subscripts.inner) {
        if (const std::int64_t* value = integer_subscript(item)) {
          ++slot_nodes_;
          words_.push_back(kSlot);
          slots_.push_back(*value);
        } else if (!write(item, depth + 1)) {
          return false;
        }
      }
      return true;
    }
    return false;
  }

  // The nodes walked, each once per path to it, and the slots beside: the tree written out.
  std::size_t written_out() const { return nodes_ + slot_nodes_; }
  std::size_t names() const { return names_; }

 private:
  std::vector<std::uint64_t>& words_;
  std::vector<std::int64_t>& slots_;
  std::size_t nodes_ = 0;
  std::size_t slot_nodes_ = 0;
  std::size_t names_ = 0;
};

}  // namespace

std::size_t RowTemplates::add(const model::SimpleComparison& row) {
  const std::size_t words = words_.size();
  const std::size_t slots = slots_.size();
  words_.push_back(tagged(kSense, static_cast<std::uint64_t>(row.sense.inner)));
  Writer writer(words_, slots_);
  const bool written = writer.write(row.left) && writer.write(row.right) &&
                       words_.size() <= kMostHeld && slots_.size() <= kMostHeld;
  Range range{held(words), held(words_.size())};
  if (!written) {
    words_.resize(words);
    slots_.resize(slots);
    range = Range{held(words), held(words)};
  } else if (!word_ranges_.empty()) {
    // The words of the row before, when they are the same, are this row's too.
    const Range before = word_ranges_.back();
    if (before.to - before.from == range.to - range.from &&
        std::equal(words_.begin() + static_cast<std::ptrdiff_t>(before.from),
                   words_.begin() + static_cast<std::ptrdiff_t>(before.to),
                   words_.begin() + static_cast<std::ptrdiff_t>(words))) {
      words_.resize(words);
      range = before;
    }
  }
  word_ranges_.push_back(range);
  slot_ends_.push_back(held(slots_.size()));
  if (written && slots_room_for_ > 0) {
    slots_.reserve(slots_.size() * slots_room_for_);
    slots_room_for_ = 0;
  }
  last_names_ = written ? writer.names() : 0;
  return written ? writer.written_out() : 0;
}

void RowTemplates::drop_last() {
  const Range last = word_ranges_.back();
  word_ranges_.pop_back();
  slot_ends_.pop_back();
  // Its words are the last ones held, unless it shares them with the definition before.
  if (word_ranges_.empty() || word_ranges_.back() != last) words_.resize(last.from);
  slots_.resize(slot_ends_.empty() ? 0 : slot_ends_.back());
  add_none();
}

void RowTemplates::reserve(std::size_t definitions) {
  word_ranges_.reserve(definitions);
  slot_ends_.reserve(definitions);
  if (slots_.empty()) slots_room_for_ = definitions;
}

void RowTemplates::add_none() {
  word_ranges_.push_back(Range{held(words_.size()), held(words_.size())});
  slot_ends_.push_back(held(slots_.size()));
}

std::span<const std::uint64_t> RowTemplates::words(std::size_t n) const {
  const Range range = word_ranges_[n];
  return std::span(words_).subspan(range.from, range.to - range.from);
}

std::span<const std::int64_t> RowTemplates::slots(std::size_t n) const {
  const std::size_t from = n == 0 ? 0 : slot_ends_[n - 1];
  return std::span(slots_).subspan(from, slot_ends_[n] - from);
}

bool RowTemplates::same(std::size_t a, std::size_t b) const {
  if (word_ranges_[a] == word_ranges_[b]) return true;
  const std::span<const std::uint64_t> x = words(a);
  const std::span<const std::uint64_t> y = words(b);
  return std::ranges::equal(x, y);
}

}  // namespace bq::constraint_detection
