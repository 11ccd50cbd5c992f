#include "constraint_detection/row_templates.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <optional>
#include <span>

#include "constraint_detection/integer_subscript.h"
#include "constraint_detection/rows_ahead.h"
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

// The room a row's words are first written in.
constexpr std::size_t kFirstRowWords = 64;
// The most templates held in the table, and its places when it first holds one.
constexpr std::size_t kMostTemplatesHeld = std::size_t{1} << 16;
constexpr std::size_t kFirstTemplatePlaces = 64;

std::uint32_t held(std::size_t count) { return static_cast<std::uint32_t>(count); }

// The slots reserved once the first template tells how many a row holds: twice as many for
// every definition, up to 2^24 more. Rows of other templates may hold more (a graph colouring's
// one-colour rows ten, its conflicts four), and slots outgrowing their room would be copied
// whole into room twice as large, pages touched afresh; room reserved and not used is never
// touched.
std::size_t slots_room(std::size_t first_slots, std::size_t definitions) {
  constexpr std::size_t kMostSpareSlots = std::size_t{1} << 24;
  const std::size_t room = first_slots * definitions;
  return room + std::min(room, kMostSpareSlots);
}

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

// Writes a row's words into `words` from its start, as a buffer grown only when a row needs more
// room than any before: a word is then one store, where a push onto a vector calls out of line.
class Writer {
 public:
  Writer(std::vector<std::uint64_t>& words, std::vector<std::int64_t>& slots, bool cells_asked)
      : words_(words),
        data_(words.data()),
        room_(words.size()),
        slots_(slots),
        ask_children_(!cells_asked) {}

  bool write(const ExprRef& e, int depth = 0) {
    if (depth > kDeepestTemplate || ++nodes_ > kLargestTemplate) return false;
    const TypedExpr& node = e->inner;
    if (const auto* literal = node.get_if<TypedExpr::Literal>()) {
      // Texts and booleans are no part of a template.
      if (const auto* i = literal->literal.inner.get_if<Literal::Integer>()) {
        put(kInteger);
        put(static_cast<std::uint64_t>(i->value.inner));
        return true;
      }
      if (const auto* f = literal->literal.inner.get_if<Literal::Float>()) {
        // By its bits: -0.0 stays apart from 0.0.
        put(kFloat);
        put(std::bit_cast<std::uint64_t>(f->value.inner));
        return true;
      }
      return false;
    }
    if (const auto* name = node.get_if<TypedExpr::FVar>()) {
      ++names_;
      put(kName);
      put(name->name.index());
      return true;
    }
    if (const auto* v = node.get_if<TypedExpr::OverloadedBinaryNumeric>()) {
      put(tagged(kBinary, static_cast<std::uint64_t>(v->operator_.inner)));
      const ast::BinaryNumericOp op = v->operator_.inner;
      linear_ = linear_ && (op == ast::BinaryNumericOp::Add || op == ast::BinaryNumericOp::Sub);
      // A row's nodes are cold (rows_ahead.h): the children are asked for before the first is
      // walked, so that their misses overlap where the walk would meet them one after another.
      if (ask_children_) {
        prefetch_typed_node(v->lhs);
        prefetch_typed_node(v->rhs);
      }
      return write(v->lhs, depth + 1) && write(v->rhs, depth + 1);
    }
    if (const auto* v = node.get_if<TypedExpr::OverloadedUnaryNumeric>()) {
      put(tagged(kUnary, static_cast<std::uint64_t>(v->operator_.inner)));
      return write(v->arg, depth + 1);
    }
    if (const auto* v = node.get_if<TypedExpr::Subscript>()) {
      const auto* body = v->body->inner.get_if<TypedExpr::FVar>();
      if (body == nullptr) return false;
      put(tagged(kSubscript, v->subscripts.inner.size()));
      if (ask_children_)
        for (const ExprRef& item : v->subscripts.inner) prefetch_typed_node(item);
      // The name subscripted, as a walk of it would write it (a node of the tree).
      if (depth + 1 > kDeepestTemplate || ++nodes_ > kLargestTemplate) return false;
      ++names_;
      put(kName);
      put(body->name.index());
      for (const ExprRef& item : v->subscripts.inner) {
        if (const std::int64_t* value = integer_subscript(item)) {
          ++slot_nodes_;
          put(kSlot);
          slots_.push_back(*value);
        } else if (!write(item, depth + 1)) {
          return false;
        }
      }
      return true;
    }
    return false;
  }

  void put_sense(std::uint64_t sense) { put(tagged(kSense, sense)); }

  // The nodes walked, each once per path to it, and the slots beside: the tree written out.
  std::size_t written_out() const { return nodes_ + slot_nodes_; }
  std::size_t names() const { return names_; }
  // Whether the row only adds and subtracts: no product, power or quotient.
  bool linear() const { return linear_; }
  // How many words the row has.
  std::size_t size() const { return size_; }

 private:
  [[gnu::always_inline]] void put(std::uint64_t word) {
    if (size_ == room_) [[unlikely]]
      grow();
    data_[size_++] = word;
  }
  [[gnu::noinline]] void grow() {
    words_.resize(std::max(kFirstRowWords, 2 * size_));
    data_ = words_.data();
    room_ = words_.size();
  }

  std::vector<std::uint64_t>& words_;
  // The buffer's words and room, held here: read through the vector, each word would load both.
  std::uint64_t* data_;
  std::size_t room_;
  std::vector<std::int64_t>& slots_;
  std::size_t nodes_ = 0;
  std::size_t slot_nodes_ = 0;
  std::size_t names_ = 0;
  std::size_t size_ = 0;
  bool linear_ = true;
  bool ask_children_;
};

// Walks a row's trees against the words of a template, collecting the row's slots, without
// writing its words out: the rows of a loop mostly have the template of the row before. The
// words lead the walk (a node's first word tells its kind, its children follow it), so each node
// is checked against one kind alone, where the writer asks it for each kind in turn; the row
// matches when every node is the one its words stand for, the words the writer would write.
// A literal of the kind its words hold but of another value (a row's own demand or coefficient)
// is taken down as a patch, up to a few: the row's words are then the template's with those
// values, the words the writer would write, without a second walk of its cold nodes.
class WordsMatch {
 public:
  WordsMatch(std::span<const std::uint64_t> words, std::vector<std::int64_t>& slots,
             bool cells_asked)
      : words_(words), slots_(slots), ask_children_(!cells_asked) {}

  bool run(const model::SimpleComparison& row) {
    if (words_.empty() || words_[0] != tagged(kSense, static_cast<std::uint64_t>(row.sense.inner)))
      return false;
    push(row.right());
    push(row.left());
    std::size_t at = 1;
    while (at < words_.size()) {
      if (top_ == 0) return false;
      const ExprRef& e = *pending_[--top_];
      const TypedExpr& node = e->inner;
      const std::uint64_t word = words_[at];
      switch (static_cast<Tag>(word & 0xff)) {
        case kInteger: {
          const auto* literal = node.get_if<TypedExpr::Literal>();
          if (literal == nullptr || at + 1 == words_.size()) return false;
          const auto* i = literal->literal.inner.get_if<Literal::Integer>();
          if (i == nullptr || !matches_value(at + 1, static_cast<std::uint64_t>(i->value.inner)))
            return false;
          at += 2;
          break;
        }
        case kFloat: {
          const auto* literal = node.get_if<TypedExpr::Literal>();
          if (literal == nullptr || at + 1 == words_.size()) return false;
          const auto* f = literal->literal.inner.get_if<Literal::Float>();
          if (f == nullptr || !matches_value(at + 1, std::bit_cast<std::uint64_t>(f->value.inner)))
            return false;
          at += 2;
          break;
        }
        case kName: {
          const auto* name = node.get_if<TypedExpr::FVar>();
          if (name == nullptr || at + 1 == words_.size() || name->name.index() != words_[at + 1])
            return false;
          at += 2;
          break;
        }
        case kBinary: {
          const auto* v = node.get_if<TypedExpr::OverloadedBinaryNumeric>();
          if (v == nullptr ||
              word != tagged(kBinary, static_cast<std::uint64_t>(v->operator_.inner)))
            return false;
          if (ask_children_) {
            prefetch_typed_node(v->lhs);
            prefetch_typed_node(v->rhs);
          }
          if (!push(v->rhs) || !push(v->lhs)) return false;
          at += 1;
          break;
        }
        case kUnary: {
          const auto* v = node.get_if<TypedExpr::OverloadedUnaryNumeric>();
          if (v == nullptr ||
              word != tagged(kUnary, static_cast<std::uint64_t>(v->operator_.inner)))
            return false;
          if (!push(v->arg)) return false;
          at += 1;
          break;
        }
        case kSubscript: {
          // The subscript's word, then the name subscripted, then each subscript.
          const auto* v = node.get_if<TypedExpr::Subscript>();
          if (v == nullptr || at + 2 >= words_.size()) return false;
          const auto* body = v->body->inner.get_if<TypedExpr::FVar>();
          const auto& items = v->subscripts.inner;
          if (body == nullptr || word != tagged(kSubscript, items.size()) ||
              words_[at + 1] != kName || words_[at + 2] != body->name.index())
            return false;
          if (top_ + items.size() > kMostPending) return false;
          for (std::size_t k = items.size(); k-- > 0;) {
            if (ask_children_) prefetch_typed_node(items[k]);
            pending_[top_++] = &items[k];
          }
          at += 3;
          break;
        }
        case kSlot: {
          // Only a subscript's item stands here: the writer writes an integer literal there so.
          const std::int64_t* value = integer_subscript(e);
          if (value == nullptr) return false;
          slots_.push_back(*value);
          at += 1;
          break;
        }
        default:
          return false;
      }
    }
    return top_ == 0;
  }

  // A literal's word of the row where the template holds another value.
  struct Patch {
    std::size_t at;
    std::uint64_t word;
  };
  std::span<const Patch> patches() const { return {patches_.data(), patch_count_}; }

 private:
  // Room for the nodes met and not yet walked: past it, the writer walks the row.
  static constexpr std::size_t kMostPending = 64;
  // Literals apart past which the row is written out: it is then mostly of another template.
  static constexpr std::size_t kMostPatches = 4;

  // Whether a literal's value `word` at `at` is the template's, or is taken down as a patch.
  bool matches_value(std::size_t at, std::uint64_t word) {
    if (words_[at] == word) return true;
    if (patch_count_ == kMostPatches) return false;
    patches_[patch_count_++] = Patch{at, word};
    return true;
  }

  bool push(const ExprRef& e) {
    if (top_ == kMostPending) return false;
    pending_[top_++] = &e;
    return true;
  }

  std::span<const std::uint64_t> words_;
  std::vector<std::int64_t>& slots_;
  bool ask_children_;
  std::array<const ExprRef*, kMostPending> pending_;
  std::size_t top_ = 0;
  std::array<Patch, kMostPatches> patches_;
  std::size_t patch_count_ = 0;
};

bool same_words(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b) {
  // A row's words are a dozen or so: compared here, rather than by a call to memcmp.
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k] != b[k]) return false;
  return true;
}

// A hash of a row's words: a multiplication a word, then its high bits moved into the low ones
// the table's place is read from, once at the end. A multiplication carries no high bit down,
// and templates apart only in a float's high bits (whole coefficients) would otherwise all
// probe from one place.
std::uint64_t words_hash(std::span<const std::uint64_t> words) {
  std::uint64_t hash = words.size();
  for (std::uint64_t word : words) hash = (hash ^ word) * 0x9e3779b97f4a7c15ULL;
  hash = (hash ^ (hash >> 33)) * 0xff51afd7ed558ccdULL;
  return hash ^ (hash >> 33);
}

}  // namespace

RowTemplates::Range RowTemplates::held_range(std::span<const std::uint64_t> row_words) {
  const std::uint64_t hash = words_hash(row_words);
  const Range fresh{held(words_.size()), held(words_.size() + row_words.size())};
  if (held_.size() < 2 * (held_count_ + 1) && held_count_ < kMostTemplatesHeld) {
    // Rehashed into twice the places: every template held goes to its place again.
    std::vector<Held> before = std::move(held_);
    held_.assign(std::max(kFirstTemplatePlaces, 2 * before.size()), Held{});
    const std::size_t mask = held_.size() - 1;
    for (const Held& entry : before) {
      if (entry.range.to == entry.range.from) continue;
      std::size_t at = entry.hash & mask;
      while (held_[at].range.to != held_[at].range.from) at = (at + 1) & mask;
      held_[at] = entry;
    }
  }
  const std::size_t mask = held_.size() - 1;
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    Held& entry = held_[at];
    if (entry.range.to == entry.range.from) {
      words_.insert(words_.end(), row_words.begin(), row_words.end());
      if (held_count_ < kMostTemplatesHeld) {
        entry = Held{hash, fresh};
        ++held_count_;
        table_words_end_ = words_.size();
      } else {
        last_fresh_ = true;
      }
      return fresh;
    }
    if (entry.hash == hash && same_words(words_at(entry.range), row_words)) return entry.range;
  }
}

std::size_t RowTemplates::add(const model::SimpleComparison& row, bool cells_asked) {
  const std::size_t slots = slots_.size();
  last_fresh_ = false;
  if (!cells_asked) {
    prefetch_typed_node(row.left());
    prefetch_typed_node(row.right());
  }
  // A row of the template of the row before (or of the last row that had one): its words are
  // that row's, and so are the nodes written out and the names they count.
  if (const std::optional<Range> taken = take_words_of(last_range_, last_, row, cells_asked)) {
    last_range_ = *taken;
    return last_.written_out;
  }
  slots_.resize(slots);
  // Or of the template before that one: rows of two templates in turn (a lot sizing model's
  // balance and set-up link of each period).
  if (other_range_ != last_range_) {
    if (const std::optional<Range> taken = take_words_of(other_range_, other_, row, cells_asked)) {
      std::swap(last_, other_);
      other_range_ = last_range_;
      last_range_ = *taken;
      return last_.written_out;
    }
    slots_.resize(slots);
  }
  Writer writer(row_words_, slots_, cells_asked);
  writer.put_sense(static_cast<std::uint64_t>(row.sense.inner));
  const std::size_t words_held = words_.size();
  const bool written = writer.write(row.left()) && writer.write(row.right()) &&
                       words_held + writer.size() <= kMostHeld && slots_.size() <= kMostHeld;
  const std::span<const std::uint64_t> row_words(row_words_.data(), writer.size());
  Range range{held(words_held), held(words_held)};
  if (!written) {
    slots_.resize(slots);
  } else if (!word_ranges_.empty() && same_words(words(word_ranges_.size() - 1), row_words)) {
    // The words of the row before, when they are the same, are this row's too.
    range = word_ranges_.back();
  } else {
    range = held_range(row_words);
  }
  word_ranges_.push_back(range);
  slot_ends_.push_back(held(slots_.size()));
  if (written && slots_room_for_ > 0) {
    slots_.reserve(slots_room(slots_.size(), slots_room_for_));
    slots_room_for_ = 0;
  }
  if (!written) return 0;
  if (range != last_range_) {
    // The last template is the one before this row's now.
    other_range_ = last_range_;
    other_ = last_;
    last_range_ = range;
  }
  last_ = Facts{writer.names(), writer.linear(), writer.written_out()};
  return last_.written_out;
}

std::optional<RowTemplates::Range> RowTemplates::take_words_of(Range range, Facts& facts,
                                                               const model::SimpleComparison& row,
                                                               bool cells_asked) {
  const std::span<const std::uint64_t> template_words = words_at(range);
  WordsMatch match(template_words, slots_, cells_asked);
  if (!match.run(row) || words_.size() + template_words.size() > kMostHeld ||
      slots_.size() > kMostHeld)
    return std::nullopt;
  if (!match.patches().empty()) [[unlikely]]
    range = with_patches(range, facts, template_words, match);
  word_ranges_.push_back(range);
  slot_ends_.push_back(held(slots_.size()));
  return range;
}

template <class Match>
RowTemplates::Range RowTemplates::with_patches(Range range, Facts& facts,
                                               std::span<const std::uint64_t> template_words,
                                               const Match& match) {
  const std::span<const WordsMatch::Patch> patches = match.patches();
  // One literal apart from a template in the table: from the template's base, when the template
  // is apart from it in that literal's word alone (the row is then apart from the base in it
  // alone), else from the template. The template that row took is kept by those.
  Patched* place = nullptr;
  std::uint32_t base = 0;
  if (patches.size() == 1 && range.to <= table_words_end_) {
    const std::uint32_t at = held(patches[0].at);
    base = facts.base_at == at ? facts.base_from : range.from;
    place = patched_place(base, at, patches[0].word);
    facts.base_from = base;
    facts.base_at = at;
  } else if (!patches.empty()) {
    facts.base_at = 0;
  }
  if (place != nullptr && place->at == patches[0].at && place->from == base &&
      place->word == patches[0].word) {
    range = place->taken;
  } else if (!patches.empty()) {
    // The template's words with the row's own literals: its nodes, names and products are the
    // template's, and so are the nodes written out.
    if (row_words_.size() < template_words.size()) row_words_.resize(template_words.size());
    std::copy(template_words.begin(), template_words.end(), row_words_.begin());
    for (const WordsMatch::Patch& patch : patches) row_words_[patch.at] = patch.word;
    const Range taken = held_range(std::span(row_words_.data(), template_words.size()));
    if (place != nullptr && taken.to <= table_words_end_)
      *place = Patched{base, held(patches[0].at), patches[0].word, taken};
    else
      facts.base_at = 0;  // a template out of the table has no base
    range = taken;
  }
  return range;
}

RowTemplates::Patched* RowTemplates::patched_place(std::uint32_t from, std::uint32_t at,
                                                   std::uint64_t word) {
  constexpr std::size_t kPatchedPlaces = 256;
  if (patched_.empty()) patched_.resize(kPatchedPlaces);
  // The word's high bits as much as its low ones: whole coefficients differ in those alone.
  std::uint64_t hash =
      (word ^ (word >> 32) ^ (std::uint64_t{from} << 20) ^ at) * 0x9e3779b97f4a7c15ULL;
  return &patched_[hash >> 56];
}

void RowTemplates::drop_last() {
  // Rewritten in place as none: its slots end the slots held, and so do its words when they are
  // held for it alone (written past the table's room, not those of the row before); a template
  // in the table stays there for the rows after.
  Range& last = word_ranges_.back();
  const std::size_t count = word_ranges_.size();
  if (last_fresh_ && (count == 1 || word_ranges_[count - 2] != last))
    words_.erase(words_.begin() + last.from, words_.end());
  last_fresh_ = false;
  const std::uint32_t slots_from = count == 1 ? 0 : slot_ends_[count - 2];
  slots_.erase(slots_.begin() + slots_from, slots_.end());
  last = Range{held(words_.size()), held(words_.size())};
  slot_ends_.back() = slots_from;
  // The templates the next rows are walked against stay, unless their words were those.
  if (last_range_.to > words_.size()) last_range_ = Range{};
  if (other_range_.to > words_.size()) other_range_ = Range{};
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

bool RowTemplates::same_words_of(std::size_t a, std::size_t b) const {
  return same_words(words(a), words(b));
}

}  // namespace bq::constraint_detection
