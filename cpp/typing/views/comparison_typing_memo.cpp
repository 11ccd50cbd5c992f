#include "typing/views/comparison_typing_memo.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>
#include <variant>

#include "ast/deep_recursion.h"
#include "ast/dictionary.h"
#include "support/fast_roads.h"
#include "typing/evidence/subscript_dict.h"
#include "typing/views/integer_classes.h"

namespace bq::typing {

namespace {
// Apart from the family memo's helpers, which a unity build puts beside these.
namespace written_rows {

using Latex = ast::AstExpr<ast::LatexPhase>;
using LatexRef = ast::ExprRef<ast::LatexPhase>;
using Number = ComparisonTypingMemo::Number;
template <class P>
using Integer = typename ast::LiteralValue<P>::Integer;
template <class P>
using Float = typename ast::LiteralValue<P>::Float;
template <class P>
using String = typename ast::LiteralValue<P>::String;

// Rows are small: a longer tree is typed afresh rather than walked twice. The walks below
// recurse once per level of a tree of at most this many nodes (the match stops past it, and the
// typed tree was walked node for node beside a matched one), a few kilobytes of stack: they
// take no recursion step, which would cost a row more than its match.
constexpr std::size_t kMostNodes = 256;
// The nodes of a usual row (a few terms and their literals).
constexpr std::size_t kRowNodes = 16;

bool same_cell(const ast::SrcSpan& a, const ast::SrcSpan& b) { return a.get_if() == b.get_if(); }

bool same_number(const Number& a, const Number& b) {
  if (a.index() != b.index()) return false;
  if (const auto* i = std::get_if<std::int64_t>(&a)) return *i == std::get<std::int64_t>(b);
  if (const auto* text = std::get_if<support::Symbol>(&a))
    return *text == std::get<support::Symbol>(b);
  return std::bit_cast<std::uint64_t>(std::get<double>(a)) ==
         std::bit_cast<std::uint64_t>(std::get<double>(b));
}

// Two untyped trees walked together (the second alone when both are one): equal, spans' cells
// included, but for the values of their literals, each pair of one kind; the second tree's
// numbers gathered in the walk's order. No cell of the second but a name's or a literal's may
// be met twice (a shared sub-expression is typed once, as one cell). Integers of two classes
// leave the trees equal in form alone (classes_apart): a row is then typed from the kept row
// of its form whose integers are of the row's classes, found without walking it again.
//
// Comparing two metadata cells of LaTeX of their own may recurse (into a custom LaTeX tree),
// which only a guarded walk may do (ast::run_guarded). An unguarded walk takes empty metadata
// alone, nearly every node's: at a pair of other cells it parts and tells `wants_guard`, and the
// row is walked again guarded.
class UntypedMatch {
 public:
  // Room for a row's nodes and numbers at once: a row per loop iteration grows no vector.
  // `met` holds the cells met so far, cleared first; `room` the numbers, written over from its
  // start (its size is the room made, never the count of numbers: see numbers()).
  UntypedMatch(std::vector<Number>& room, std::vector<const void*>& met, bool guarded)
      : room_(room), met_(met), guarded_(guarded) {
    met_.clear();
    met_.reserve(kRowNodes);
    if (room_.size() < kRowNodes) room_.resize(kRowNodes);
  }

  // The second tree's numbers met so far, in the walk's order (in the room, until the next walk).
  std::span<const Number> numbers() const { return {room_.data(), count_}; }

  // Whether the walk parted at metadata it could compare only guarded.
  bool wants_guard() const { return wants_guard_; }

  // Whether a pair of integers the trees were found equal at are of two classes.
  bool classes_apart() const { return classes_apart_; }

  bool same(const LatexRef& a, const LatexRef& b) {
    if (++nodes_ > kMostNodes) return false;
    // A name's cell is shared by its every use (an item's reference); it holds no number. A
    // literal's may be too: a number written at one site is one cell while it is recent
    // (recent_literals.h), as `v` in `sum(x[v, c] for c in ...)`; it holds nothing below it,
    // and each use is read for its number where it stands. A cell held once, by its parent
    // alone (a row's nodes, once the Python objects that built them are gone), cannot be met
    // again in this tree.
    if (b->inner.get_if<Latex::FVar>() == nullptr && b->inner.get_if<Latex::Literal>() == nullptr &&
        b.shared().use_count() > 1) {
      if (std::find(met_.begin(), met_.end(), b.get()) != met_.end()) return false;
      met_.push_back(b.get());
    }
    if (!same_cell(a->src_span, b->src_span) || a->inner.node.index() != b->inner.node.index())
      return false;
    const Latex& x = a->inner;
    const Latex& y = b->inner;
    if (const auto* literal = x.get_if<Latex::Literal>()) return same_literal(*literal, y);
    if (const auto* var = x.get_if<Latex::FVar>())
      return a.same_cell(b) || same_fvar(*var, *y.get_if<Latex::FVar>());
    if (const auto* compared = x.get_if<Latex::OverloadedComparison>()) {
      const auto& c = compared->comparison;
      const auto& d = y.get_if<Latex::OverloadedComparison>()->comparison;
      return c.operator_ == d.operator_ && same_cell(c.operator_.src_span, d.operator_.src_span) &&
             same_metadata(c.ext, d.ext) && same_child(c.lhs, d.lhs) && same_child(c.rhs, d.rhs);
    }
    if (const auto* v = x.get_if<Latex::OverloadedBinaryNumeric>()) {
      const auto& w = *y.get_if<Latex::OverloadedBinaryNumeric>();
      return v->operator_ == w.operator_ &&
             same_cell(v->operator_.src_span, w.operator_.src_span) &&
             same_metadata(v->ext, w.ext) && same(v->lhs, w.lhs) && same(v->rhs, w.rhs);
    }
    if (const auto* v = x.get_if<Latex::OverloadedUnaryNumeric>()) {
      const auto& w = *y.get_if<Latex::OverloadedUnaryNumeric>();
      return v->operator_ == w.operator_ &&
             same_cell(v->operator_.src_span, w.operator_.src_span) &&
             same_metadata(v->ext, w.ext) && same(v->arg, w.arg);
    }
    if (const auto* fold = x.get_if<Latex::OverloadedNumericFold>()) {
      const auto& other = *y.get_if<Latex::OverloadedNumericFold>();
      return fold->operator_ == other.operator_ &&
             same_cell(fold->operator_.src_span, other.operator_.src_span) &&
             same_metadata(fold->ext, other.ext) && same(fold->operand, other.operand);
    }
    if (const auto* list = x.get_if<Latex::List>()) {
      const auto& other = *y.get_if<Latex::List>();
      if (!same_metadata(list->ext, other.ext) || list->elements.size() != other.elements.size())
        return false;
      for (std::size_t k = 0; k < list->elements.size(); ++k)
        if (!same(list->elements[k], other.elements[k])) return false;
      return true;
    }
    if (const auto* subscript = x.get_if<Latex::Subscript>()) {
      const auto& other = *y.get_if<Latex::Subscript>();
      const auto& items = subscript->subscripts;
      if (!same_metadata(subscript->ext, other.ext) ||
          !same_cell(items.src_span, other.subscripts.src_span) ||
          items.inner.size() != other.subscripts.inner.size() ||
          !same_name(subscript->body, other.body))
        return false;
      // Read through their starts: the list's place (inline or not) is not asked again an item.
      const LatexRef* xs = items.inner.data();
      const LatexRef* ys = other.subscripts.inner.data();
      for (std::size_t k = 0, count = items.inner.size(); k < count; ++k)
        if (!same_child(xs[k], ys[k])) return false;
      return true;
    }
    return false;
  }

 private:
  // A child of a node: an integer without metadata (an index, a bound; a good part of a row's
  // nodes) is matched in place, as `same` would match it, without a call of the recursive walk.
  [[gnu::always_inline]] bool same_child(const LatexRef& a, const LatexRef& b) {
    const auto* x = a->inner.get_if<Latex::Literal>();
    const auto* y = b->inner.get_if<Latex::Literal>();
    const auto* i = x == nullptr ? nullptr : x->literal.inner.get_if<Integer<ast::LatexPhase>>();
    const auto* j = y == nullptr ? nullptr : y->literal.inner.get_if<Integer<ast::LatexPhase>>();
    if (i == nullptr || j == nullptr || !x->ext.is_empty() || !y->ext.is_empty() ||
        !i->ext.is_empty() || !j->ext.is_empty())
      return same(a, b);
    // A literal's cell is no cell `same` would note as met.
    if (++nodes_ > kMostNodes || !same_cell(a->src_span, b->src_span) ||
        !same_cell(x->literal.src_span, y->literal.src_span) ||
        !same_cell(i->value.src_span, j->value.src_span))
      return false;
    note_integer(i->value.inner, j->value.inner);
    return true;
  }

  // Nearly every node carries the empty metadata: told apart without a call (of this function
  // too, which the compiler would otherwise leave out of line in the recursive walk).
  [[gnu::always_inline]] bool same_metadata(const ast::LaTeXMetadata& a,
                                            const ast::LaTeXMetadata& b) {
    if (a.is_empty() && b.is_empty()) [[likely]]
      return true;
    if (!guarded_) {
      wants_guard_ = true;
      return false;
    }
    return a == b;
  }

  // Two names' nodes equal (their names and metadata, as FVar's equality finds).
  bool same_fvar(const Latex::FVar& x, const Latex::FVar& y) {
    return x.name == y.name && same_metadata(x.ext, y.ext);
  }

  // The array a subscript reads: a name on both sides, told apart in place (what `same` finds
  // of two names, without its call and its checks of shared cells, which names skip).
  bool same_name(const LatexRef& a, const LatexRef& b) {
    if (++nodes_ > kMostNodes) return false;
    const auto* x = a->inner.get_if<Latex::FVar>();
    const auto* y = b->inner.get_if<Latex::FVar>();
    return x != nullptr && y != nullptr && same_cell(a->src_span, b->src_span) &&
           (a.same_cell(b) || same_fvar(*x, *y));
  }

  bool same_literal(const Latex::Literal& a, const Latex& y) {
    const auto& b = *y.get_if<Latex::Literal>();
    if (!same_metadata(a.ext, b.ext) || !same_cell(a.literal.src_span, b.literal.src_span))
      return false;
    if (const auto* i = a.literal.inner.get_if<Integer<ast::LatexPhase>>()) {
      const auto* j = b.literal.inner.get_if<Integer<ast::LatexPhase>>();
      if (j == nullptr || !same_metadata(i->ext, j->ext) ||
          !same_cell(i->value.src_span, j->value.src_span))
        return false;
      note_integer(i->value.inner, j->value.inner);
      return true;
    }
    if (const auto* f = a.literal.inner.get_if<Float<ast::LatexPhase>>()) {
      const auto* g = b.literal.inner.get_if<Float<ast::LatexPhase>>();
      if (g == nullptr || !same_metadata(f->ext, g->ext) ||
          !same_cell(f->value.src_span, g->value.src_span))
        return false;
      note(Number(g->value.inner));
      return true;
    }
    // A string is taken only where the kept row's typing found it keying a dict of any string
    // (typed_numbers); elsewhere the two rows' numbers part.
    if (const auto* t = a.literal.inner.get_if<String<ast::LatexPhase>>()) {
      const auto* u = b.literal.inner.get_if<String<ast::LatexPhase>>();
      if (u == nullptr || !same_metadata(t->ext, u->ext) ||
          !same_cell(t->value.src_span, u->value.src_span))
        return false;
      note(Number(support::Symbol::intern(u->value.inner)));
      return true;
    }
    return false;  // truth values are left to the checker
  }

  // A number written into the room, made larger out of line when it is full: a call of
  // emplace_back, which the compiler would leave out of line in the walk, costs a row more.
  [[gnu::always_inline]] void note(const Number& number) {
    if (count_ == room_.size()) [[unlikely]]
      grow_room();
    room_[count_++] = number;
  }
  [[gnu::noinline]] void grow_room() { room_.resize(2 * room_.size()); }

  // The second tree's integer `b` where the first holds `a`.
  [[gnu::always_inline]] void note_integer(std::int64_t a, std::int64_t b) {
    if (integer_class(a) != integer_class(b)) classes_apart_ = true;
    note(Number(b));
  }

  std::vector<Number>& room_;
  std::size_t count_ = 0;
  std::vector<const void*>& met_;
  bool guarded_;
  bool wants_guard_ = false;
  bool classes_apart_ = false;
  std::size_t nodes_ = 0;
};

// Whether the values of a subscript's integer indices, beyond their classes, may decide its
// typing: a tuple's element is picked by its index; an array's element, a jagged array's or a
// dict's value is typed by the indices' classes alone (a dict's key is checked against the type
// of its class).
bool typed_by_index_values(const SubscriptDict& subscript) {
  struct ByValues {
    bool operator()(const SubscriptDict::Tuple&) const { return true; }
    bool operator()(const SubscriptDict::Tensor&) const { return false; }
    bool operator()(const SubscriptDict::Jagged&) const { return false; }
    bool operator()(const SubscriptDict::Dict&) const { return false; }
  };
  return std::visit(ByValues{}, subscript.node);
}

ast::Variants variants_of(support::Symbol text) {
  ast::Variants variants;
  variants.insert(text);
  return variants;
}

// The string a typed literal holds, if it is one, typed as the checker types a string: the set
// of its text alone, recorded without evidence (string_node makes it so).
const String<Phase>* string_literal(const ExprRef& e) {
  const auto* literal = e->inner.get_if<Expr::Literal>();
  const auto* text = literal == nullptr ? nullptr : literal->literal.inner.get_if<String<Phase>>();
  if (text == nullptr) return nullptr;
  const auto* typed = std::get_if<ast::WithType>(&literal->ext);
  const auto* set = typed == nullptr ? nullptr : typed->type_->get_if<Type::LiteralString>();
  const support::Symbol name = support::Symbol::find(text->value.inner);
  if (set == nullptr || !name.valid() || set->variants.inner.size() != 1 ||
      set->variants.src_span.get_if() != literal->literal.src_span.get_if() ||
      !(set->variants.inner == variants_of(name)))
    return nullptr;
  return text;
}

// Whether the `k`-th of `count` keys of a dict of type `body` may be any string: its element is
// then typed alike whatever the string (a key missing from the data is found when compiling),
// where a key of a set of literals is checked against the set.
bool any_string_key(const Type& body, std::size_t k, std::size_t count) {
  const TypeRef* key = nullptr;
  if (const auto* partial = body.get_if<Type::PartialDict>()) key = &partial->key;
  if (const auto* total = body.get_if<Type::TotalDict>()) key = &total->key;
  if (key == nullptr) return false;
  const Type& whole = (*key)->inner;
  if (count == 1) return whole.is<Type::String>();
  const auto* parts = whole.get_if<Type::Tuple>();
  return parts != nullptr && parts->components.size() == count &&
         parts->components[k]->inner.is<Type::String>();
}

// The typed tree walked beside the untyped one it was typed from, node for node, with the
// values of its literals in the walk's order, and the literals' nodes in `literals`; false when
// the two part (typing made another node) or an integer indexes a tuple.
bool typed_numbers(const ExprRef& e, const LatexRef& from, std::vector<Number>& out,
                   std::vector<const ast::Located<Expr>*>& literals) {
  const Expr& node = e->inner;
  const Latex& source = from->inner;
  if (const auto* literal = node.get_if<Expr::Literal>()) {
    const auto* written = source.get_if<Latex::Literal>();
    if (written == nullptr) return false;
    if (const auto* i = literal->literal.inner.get_if<Integer<Phase>>()) {
      const auto* j = written->literal.inner.get_if<Integer<ast::LatexPhase>>();
      if (j == nullptr || j->value.inner != i->value.inner) return false;
      out.emplace_back(i->value.inner);
      literals.push_back(e.get());
      return true;
    }
    const auto* f = literal->literal.inner.get_if<Float<Phase>>();
    const auto* g = written->literal.inner.get_if<Float<ast::LatexPhase>>();
    if (f == nullptr || g == nullptr || !same_number(f->value.inner, g->value.inner)) return false;
    out.emplace_back(f->value.inner);
    literals.push_back(e.get());
    return true;
  }
  if (const auto* var = node.get_if<Expr::FVar>()) {
    const auto* written = source.get_if<Latex::FVar>();
    return written != nullptr && written->name == var->name;
  }
  if (const auto* compared = node.get_if<Expr::OverloadedComparison>()) {
    const auto* written = source.get_if<Latex::OverloadedComparison>();
    return written != nullptr &&
           written->comparison.operator_.inner == compared->comparison.operator_.inner &&
           typed_numbers(compared->comparison.lhs, written->comparison.lhs, out, literals) &&
           typed_numbers(compared->comparison.rhs, written->comparison.rhs, out, literals);
  }
  if (const auto* v = node.get_if<Expr::OverloadedBinaryNumeric>()) {
    const auto* written = source.get_if<Latex::OverloadedBinaryNumeric>();
    return written != nullptr && written->operator_.inner == v->operator_.inner &&
           typed_numbers(v->lhs, written->lhs, out, literals) &&
           typed_numbers(v->rhs, written->rhs, out, literals);
  }
  if (const auto* v = node.get_if<Expr::OverloadedUnaryNumeric>()) {
    const auto* written = source.get_if<Latex::OverloadedUnaryNumeric>();
    return written != nullptr && written->operator_.inner == v->operator_.inner &&
           typed_numbers(v->arg, written->arg, out, literals);
  }
  if (const auto* fold = node.get_if<Expr::OverloadedNumericFold>()) {
    const auto* written = source.get_if<Latex::OverloadedNumericFold>();
    return written != nullptr && written->operator_.inner == fold->operator_.inner &&
           typed_numbers(fold->operand, written->operand, out, literals);
  }
  if (const auto* list = node.get_if<Expr::List>()) {
    const auto* written = source.get_if<Latex::List>();
    if (written == nullptr || written->elements.size() != list->elements.size()) return false;
    for (std::size_t k = 0; k < list->elements.size(); ++k)
      if (!typed_numbers(list->elements[k], written->elements[k], out, literals)) return false;
    return true;
  }
  const auto* subscript = node.get_if<Expr::Subscript>();
  const auto* written = source.get_if<Latex::Subscript>();
  if (subscript == nullptr || written == nullptr ||
      subscript->subscripts.inner.size() != written->subscripts.inner.size() ||
      subscript->body->inner.get_if<Expr::FVar>() == nullptr ||
      !typed_numbers(subscript->body, written->body, out, literals))
    return false;
  const auto* evidence = std::get_if<ast::WithTypeAndDictionary>(&subscript->ext);
  const auto* record =
      evidence == nullptr ? nullptr : ast::dictionary_record<SubscriptDict>(evidence->dictionary);
  if (record == nullptr || typed_by_index_values(*record)) return false;
  const std::size_t count = subscript->subscripts.inner.size();
  for (std::size_t k = 0; k < count; ++k) {
    const ExprRef& item = subscript->subscripts.inner[k];
    if (const auto* text = string_literal(item)) {
      if (!any_string_key(recorded_type(*subscript->body), k, count) ||
          written->subscripts.inner[k]->inner.get_if<Latex::Literal>() == nullptr)
        return false;
      out.emplace_back(support::Symbol::intern(text->value.inner));
      literals.push_back(item.get());
      continue;
    }
    if (!typed_numbers(item, written->subscripts.inner[k], out, literals)) return false;
  }
  return true;
}

// Whether a row's literal made from `a` and one made from `b` with the same value are equal:
// the made one holds nothing of its kept one but its spans, its kind and its metadata and type
// (a string's type follows its new text alone).
bool twins(const ast::Located<Expr>& a, const ast::Located<Expr>& b) {
  const auto& x = *a.inner.get_if<Expr::Literal>();
  const auto& y = *b.inner.get_if<Expr::Literal>();
  if (!same_cell(a.src_span, b.src_span) || !same_cell(x.literal.src_span, y.literal.src_span) ||
      x.literal.inner.node.index() != y.literal.inner.node.index())
    return false;
  const bool same_value_parts = std::visit(
      [&](const auto& v) {
        const auto& w = std::get<std::decay_t<decltype(v)>>(y.literal.inner.node);
        return same_cell(v.value.src_span, w.value.src_span) && v.ext == w.ext;
      },
      x.literal.inner.node);
  if (!same_value_parts) return false;
  if (x.literal.inner.get_if<String<Phase>>() == nullptr) return x.ext == y.ext;
  return ast::typed_ext_latex(x.ext) == ast::typed_ext_latex(y.ext);
}

// Each literal's first twin before it among `literals` (the typed_numbers order), or
// kNoTwin: a row setting twins to one value makes that literal once (WithNumbers).
constexpr std::uint32_t kNoTwin = UINT32_MAX;
std::vector<std::uint32_t> first_twins(std::span<const ast::Located<Expr>* const> literals) {
  std::vector<std::uint32_t> first(literals.size(), kNoTwin);
  for (std::size_t k = 1; k < literals.size(); ++k)
    for (std::size_t j = 0; j < k; ++j)
      if ((first[j] == kNoTwin || first[j] == j) && twins(*literals[j], *literals[k])) {
        first[k] = static_cast<std::uint32_t>(j);
        first[j] = static_cast<std::uint32_t>(j);
        break;
      }
  return first;
}

using Element = ComparisonTypingMemo::Element;
using Elements = ComparisonTypingMemo::Elements;
static_assert(sizeof(Element) == 64);

// The kept cell mixed before a number joins it: cells a few hundred bytes apart, xor-ed with small
// numbers as they are, would meet in one slot for every pair of numbers that differ by their
// distance (the two `t` of `make[q, t] <= cap * on[q, t]`, each row's pair pushing out a pair
// of a row before).
constexpr std::uint64_t kKeptCellMix = 0x9E3779B97F4A7C15ULL;
std::uint64_t mixed_kept_cell(const void* kept) {
  return reinterpret_cast<std::uintptr_t>(kept) * kKeptCellMix;
}

// Two elements' indices, zeros past their counts, equal: four words compared in place, without
// the call of memcmp the arrays' == makes.
bool same_indices(const std::array<std::int64_t, 4>& a, const std::array<std::int64_t, 4>& b) {
  return ((a[0] ^ b[0]) | (a[1] ^ b[1]) | (a[2] ^ b[2]) | (a[3] ^ b[3])) == 0;
}

// An element site's count of look-ups since it last found its element once it has found one
// while skipping the slots: its elements come back, in a period longer than the count, and it
// looks each up from then on.
constexpr std::uint32_t kAlwaysLooking = UINT32_MAX;

// Whether an element site with `unfound` look-ups since it last found its element looks up the
// element of hash `h`: always below kUnfoundBeforeSkipping, and past it one element in
// kProbeEvery only, the same ones each time (by low bits of the hash, which the slot, its high
// bits, leaves apart: the probed elements spread over the slots), so that elements coming back
// are found.
bool looked_up(std::uint32_t unfound, std::uint64_t h) {
  return unfound < ComparisonTypingMemo::kUnfoundBeforeSkipping || unfound == kAlwaysLooking ||
         h % ComparisonTypingMemo::kProbeEvery == 0;
}

// A look-up that found nothing, counted up to the count past which a site skips the slots.
void not_found(std::uint32_t& unfound) {
  if (unfound < ComparisonTypingMemo::kUnfoundBeforeSkipping) ++unfound;
}

// A look-up that found its element: counted afresh, or, found by a probe, looking up always.
void found(std::uint32_t& unfound) {
  unfound = unfound >= ComparisonTypingMemo::kUnfoundBeforeSkipping ? kAlwaysLooking : 0;
}

// The hash of an element, whose high bits give its slot.
std::uint64_t element_hash(const void* kept, std::span<const std::int64_t> indices) {
  std::uint64_t h = mixed_kept_cell(kept);
  for (const std::int64_t index : indices)
    h = (h ^ static_cast<std::uint64_t>(index)) * kKeptCellMix;
  return h;
}

// The slot of the element of hash `h` among `size`, a power of two.
std::size_t hash_slot(std::uint64_t h, std::size_t size) {
  return static_cast<std::size_t>(h >> (64 - std::countr_zero(size)));
}

// The slot of an element among `size`, a power of two.
std::size_t element_slot(const void* kept, std::span<const std::int64_t> indices,
                         std::size_t size) {
  return hash_slot(element_hash(kept, indices), size);
}

// A slot's kept cell set to `kept`: a slot met again by its own site (most are, a row writing
// few sites) holds it already, and its count is left alone.
void keep_cell(ComparisonTypingMemo::Cell& slot, const ExprRef& kept) {
  if (slot != kept.shared()) slot = kept.shared();
}

// Asks for the line of a slot's made cell's shared count, which the slot's next writes read
// (letting go of the cell, or asking whether a row still holds it): a cell made thousands of rows
// before is far out of the caches, and its line comes in while the row's own cell is made.
// allocate_shared puts the count just before the value; a prefetch is a hint, never a read,
// wherever it points. Inlined: out of line, the call of a function without effects is dropped.
template <class Slot>
[[gnu::always_inline]] inline void prefetch_count(const Slot& slot) {
  if (slot.made)
    __builtin_prefetch(reinterpret_cast<const char*>(slot.made.get()) - sizeof(void*), 1);
}

// The slot after the one looked at last, emptied when nothing but the memo holds its cell (the
// rows it was made for are gone): a row can share only a cell some row holds, so no row tells,
// and the cells of dropped rows, with the regions of slabs they sit in (row_cells.h), go back to
// the heap.
// One slot a new entry: each is looked at once in as many entries as there are slots. The count
// of the next one's cell, made a cycle of the slots before, is asked for a row ahead: asked for
// at the row's own look-up, it came too late to be read without waiting.
template <class Slot>
void tidy_slots(std::vector<Slot>& slots, std::size_t& tidied) {
  Slot& slot = slots[tidied];
  tidied = (tidied + 1) & (slots.size() - 1);
  if (slot.made && slot.made.use_count() == 1) [[unlikely]]
    slot = Slot{};
  prefetch_count(slots[tidied]);
}

// The count of indices of a kept subscript, which its elements' slots share.
std::size_t index_count(const ast::Located<Expr>& kept) {
  return kept.inner.get_if<Expr::Subscript>()->subscripts.inner.size();
}

// The element slots made, or made four times as many (those kept move to their new slots, a few
// of them meeting in one): apart from the row's walk, which needs it rarely.
[[gnu::noinline]] void regrow_elements(Elements& elements) {
  std::vector<Element>& slots = elements.slots;
  if (slots.empty()) {
    slots.resize(ComparisonTypingMemo::kFewestElements);
    return;
  }
  std::vector<Element> more(slots.size() * 4);
  for (Element& kept : slots)
    if (kept.kept)
      more[element_slot(kept.kept.get(), {kept.indices.data(), index_count(*kept.kept)},
                        more.size())] = std::move(kept);
  slots = std::move(more);
  elements.made = 0;
  elements.tidied = 0;
}

using Literal = ComparisonTypingMemo::Literal;
using Literals = ComparisonTypingMemo::Literals;
using RowLiteral = ComparisonTypingMemo::RowLiteral;
static_assert(sizeof(Literal) == 64);

// The bits of a number's value, which tell apart the values of one kind.
std::uint64_t number_bits(const Number& value) {
  if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<std::uint64_t>(*i);
  if (const auto* f = std::get_if<double>(&value)) return std::bit_cast<std::uint64_t>(*f);
  return std::get<support::Symbol>(value).index();
}

// The slot of a literal among `size`, a power of two.
std::size_t literal_slot(const void* kept, const Number& value, std::size_t size) {
  const std::uint64_t bits = number_bits(value);
  const std::uint64_t h = (mixed_kept_cell(kept) ^ bits) * kKeptCellMix;
  return static_cast<std::size_t>(h >> (64 - std::countr_zero(size)));
}

// The literal slots made, or made four times as many (those kept move to their new slots, a few
// of them meeting in one): apart from the row's walk, which needs it rarely.
[[gnu::noinline]] void regrow_literals(Literals& literals) {
  std::vector<Literal>& slots = literals.slots;
  if (slots.empty()) {
    slots.resize(ComparisonTypingMemo::kFewestLiterals);
    return;
  }
  std::vector<Literal> more(slots.size() * 4);
  for (Literal& kept : slots)
    if (kept.kept) more[literal_slot(kept.kept.get(), kept.value, more.size())] = std::move(kept);
  slots = std::move(more);
  literals.made = 0;
  literals.tidied = 0;
}

// The literal made for a row, kept in its slot (`slot_at`, the one the row's look-up read, unless
// the slots are made anew first: when the rows have made four times as many literals as there
// are slots).
void keep_literal(Literals& literals, std::size_t slot_at, const ExprRef& kept, const Number& value,
                  const ExprRef& made) {
  std::vector<Literal>& slots = literals.slots;
  if (slots.empty() || (++literals.made > 4 * slots.size() &&
                        slots.size() < ComparisonTypingMemo::kMostLiterals)) [[unlikely]] {
    regrow_literals(literals);
    slot_at = literal_slot(kept.get(), value, slots.size());
  }
  // Set field by field: no literal is made aside and moved in.
  Literal& slot = slots[slot_at];
  keep_cell(slot.kept, kept);
  slot.value = value;
  slot.made = made.shared();
  tidy_slots(slots, literals.tidied);
}

// The typed tree with its literals (in typed_numbers' order) set to `values`; unchanged parts
// shared, and elements and literals made for rows before (in `elements`, `literals`) shared
// too.
class WithNumbers {
 public:
  // `unfound`: the kept row's look-ups at each element site since one found its element
  // (ComparisonTypingMemo::kUnfoundBeforeSkipping), grown as the walk meets them.
  // `twins`: each literal's first twin (first_twins), by the walk's order of the values.
  // `row_literals`: room for the literals its twins share, empty and left empty.
  WithNumbers(std::span<const Number> values, std::span<const std::uint32_t> twins,
              std::span<RowLiteral> row_literals, Elements& elements, Literals& literals,
              RowCells& cells, std::vector<std::uint32_t>& unfound)
      : values_(values),
        twins_(twins),
        row_literals_(row_literals),
        elements_(elements),
        literals_(literals),
        cells_(cells),
        unfound_(unfound) {}
  WithNumbers(const WithNumbers&) = delete;
  WithNumbers& operator=(const WithNumbers&) = delete;
  ~WithNumbers() {
    for (std::size_t k = 0; k < row_literal_count_; ++k) row_literals_[k].made.reset();
  }

  ExprRef of(const ExprRef& e) {
    const Expr& node = e->inner;
    if (const auto* literal = node.get_if<Expr::Literal>()) return with_value(e, *literal);
    if (const auto* compared = node.get_if<Expr::OverloadedComparison>()) {
      const auto& c = compared->comparison;
      ExprRef lhs = of(c.lhs);
      ExprRef rhs = of(c.rhs);
      if (lhs.same_cell(c.lhs) && rhs.same_cell(c.rhs)) return e;
      return ast::located_node<Phase>(Expr::OverloadedComparison{ast::Comparison<Phase>{
                                          c.operator_, std::move(lhs), std::move(rhs), c.ext}},
                                      e->src_span);
    }
    if (const auto* v = node.get_if<Expr::OverloadedBinaryNumeric>()) {
      ExprRef lhs = of(v->lhs);
      ExprRef rhs = of(v->rhs);
      if (lhs.same_cell(v->lhs) && rhs.same_cell(v->rhs)) return e;
      return in_cell<Expr::OverloadedBinaryNumeric>(e->src_span, v->operator_, std::move(lhs),
                                                    std::move(rhs), v->ext);
    }
    if (const auto* v = node.get_if<Expr::OverloadedUnaryNumeric>()) {
      ExprRef arg = of(v->arg);
      if (arg.same_cell(v->arg)) return e;
      return in_cell<Expr::OverloadedUnaryNumeric>(e->src_span, v->operator_, std::move(arg),
                                                   v->ext);
    }
    if (const auto* fold = node.get_if<Expr::OverloadedNumericFold>()) {
      ExprRef operand = of(fold->operand);
      if (operand.same_cell(fold->operand)) return e;
      return in_cell<Expr::OverloadedNumericFold>(e->src_span, fold->operator_, std::move(operand),
                                                  fold->ext);
    }
    if (const auto* list = node.get_if<Expr::List>()) return with_elements(e, *list);
    const auto* subscript = node.get_if<Expr::Subscript>();
    if (subscript == nullptr) return e;  // a name
    Indices indices;
    if (integer_indices(*subscript, indices)) return element(e, *subscript, indices);
    return with_items(e, *subscript);
  }

 private:
  struct Indices {
    std::array<std::int64_t, 4> values{};  // zeros past `count`
    std::size_t count = 0;
    // Each the kept element's (an index written as a constant, x[0], or a row at the kept
    // row's place).
    bool kept = true;
    std::span<const std::int64_t> view() const { return {values.data(), count}; }
  };

  // The row's values of the subscript's indices into `out` (fresh) when each is an integer
  // literal (the next values of the walk), at most four of them: filled in place, as the
  // element's look-up reads them, rather than copied out of an optional.
  bool integer_indices(const Expr::Subscript& subscript, Indices& out) const {
    const ast::SubscriptItems<Phase>& list = subscript.subscripts.inner;
    const std::size_t count = list.size();
    if (count > out.values.size() || at_ + count > values_.size()) return false;
    const ExprRef* items = list.data();
    for (std::size_t k = 0; k < count; ++k) {
      const auto* literal = items[k]->inner.get_if<Expr::Literal>();
      const auto* value = std::get_if<std::int64_t>(&values_[at_ + k]);
      const auto* integer =
          literal == nullptr ? nullptr : literal->literal.inner.get_if<Integer<Phase>>();
      if (integer == nullptr || value == nullptr) return false;
      out.values[k] = *value;
      out.kept = out.kept && integer->value.inner == *value;
    }
    out.count = count;
    return true;
  }

  // The element `e` (a kept subscript) at the row's indices: `e` itself at the kept row's, one
  // made before at them, or made now and kept.
  ExprRef element(const ExprRef& e, const Expr::Subscript& subscript, const Indices& indices) {
    if (indices.kept) {
      at_ += indices.count;
      return e;
    }
    if (site_ == unfound_.size()) [[unlikely]]
      unfound_.push_back(0);
    std::uint32_t& unfound = unfound_[site_++];
    const std::vector<Element>& slots = elements_.slots;
    const std::uint64_t hash = element_hash(e.get(), indices.view());
    if (!looked_up(unfound, hash)) return with_indices(e, subscript, indices);
    std::size_t slot = slots.empty() ? 0 : hash_slot(hash, slots.size());
    if (!slots.empty()) {
      const Element& known = slots[slot];
      // Both arrays hold zeros past their count, the kept subscript's (a free slot's kept cell
      // is no subscript's): compared whole, four words inline (the arrays' == is a call of
      // memcmp).
      if (known.kept == e.shared() && same_indices(known.indices, indices.values)) {
        at_ += indices.count;
        found(unfound);
        return ExprRef::adopt(known.made);
      }
      // The cell the slot lets go of is looked at once this row's element is made (the one
      // tidied next was asked for a row before: tidy_slots).
      prefetch_count(known);
    }
    not_found(unfound);
    ExprRef made = with_indices(e, subscript, indices);
    // Made more numerous once the rows have made four times as many elements as there are slots.
    if (slots.empty() || (++elements_.made > 4 * slots.size() &&
                          slots.size() < ComparisonTypingMemo::kMostElements)) [[unlikely]] {
      regrow_elements(elements_);
      slot = element_slot(e.get(), indices.view(), slots.size());
    }
    Element& kept = elements_.slots[slot];
    keep_cell(kept.kept, e);
    kept.indices = indices.values;
    kept.made = made.shared();
    tidy_slots(elements_.slots, elements_.tidied);
    return made;
  }

  // The element `e` at the row's indices, some not the kept ones (integer_indices found each
  // item an integer literal): each item the kept one at its kept index, else a literal made
  // for a row before or made now. The walk's values are read past them.
  ExprRef with_indices(const ExprRef& e, const Expr::Subscript& subscript, const Indices& indices) {
    const ExprRef* kept = subscript.subscripts.inner.data();
    // Gathered in their located list itself, which is moved once, into the node.
    ast::Located<ast::SubscriptItems<Phase>> located{{}, subscript.subscripts.src_span};
    ast::SubscriptItems<Phase>& items = located.inner;
    items.reserve(indices.count);
    for (std::size_t k = 0; k < indices.count; ++k) {
      const ExprRef& item = kept[k];
      const auto& literal = *item->inner.get_if<Expr::Literal>();
      const auto& integer = *literal.literal.inner.get_if<Integer<Phase>>();
      const std::int64_t value = indices.values[k];
      if (integer.value.inner == value) {
        items.push_back(item);
        continue;
      }
      // An element of one index is kept by its subscript and the value, as its literal would be
      // by its one item and the value: a row that would find the literal finds the element
      // first (element()), so the literal is made without being looked up or kept.
      if (indices.count == 1) {
        items.push_back(literal_node(item, literal, integer, value));
        continue;
      }
      items.push_back(shared_literal(at_ + k, item, Number(value),
                                     [&] { return literal_node(item, literal, integer, value); }));
    }
    at_ += indices.count;
    return in_cell<Expr::Subscript>(e->src_span, subscript.body, std::move(located), subscript.ext);
  }

  // A list (`bq.sum([...])`) with its elements typed anew, gathered from the first that
  // differs.
  ExprRef with_elements(const ExprRef& e, const Expr::List& list) {
    const std::vector<ExprRef>& kept = list.elements;
    std::vector<ExprRef> elements;
    for (std::size_t k = 0; k < kept.size(); ++k) {
      ExprRef element = of(kept[k]);
      if (elements.empty() && element.same_cell(kept[k])) continue;
      if (elements.empty()) {
        elements.reserve(kept.size());
        elements.insert(elements.end(), kept.begin(),
                        kept.begin() + static_cast<std::ptrdiff_t>(k));
      }
      elements.push_back(std::move(element));
    }
    if (elements.empty()) return e;
    return in_cell<Expr::List>(e->src_span, std::move(elements), list.ext);
  }

  ExprRef with_items(const ExprRef& e, const Expr::Subscript& subscript) {
    // The items typed anew, gathered from the first that differs (an index written as a
    // constant, x[0], differs in no row).
    const ast::SubscriptItems<Phase>& kept = subscript.subscripts.inner;
    ast::SubscriptItems<Phase> items;
    for (std::size_t k = 0; k < kept.size(); ++k) {
      ExprRef item = of(kept[k]);
      if (items.empty() && item.same_cell(kept[k])) continue;
      if (items.empty()) {
        items.reserve(kept.size());
        for (std::size_t j = 0; j < k; ++j) items.push_back(kept[j]);
      }
      items.push_back(std::move(item));
    }
    if (items.empty()) return e;
    return in_cell<Expr::Subscript>(
        e->src_span, subscript.body,
        ast::Located<ast::SubscriptItems<Phase>>{std::move(items), subscript.subscripts.src_span},
        subscript.ext);
  }

  ExprRef with_value(const ExprRef& e, const Expr::Literal& literal) {
    const std::size_t at = at_++;
    const Number& value = values_[at];
    const auto* i = literal.literal.inner.get_if<Integer<Phase>>();
    const auto* f = literal.literal.inner.get_if<Float<Phase>>();
    const auto* t = literal.literal.inner.get_if<String<Phase>>();
    if (i != nullptr   ? i->value.inner == std::get<std::int64_t>(value)
        : t != nullptr ? t->value.inner == std::get<support::Symbol>(value).text()
                       : same_number(f->value.inner, value))
      return e;
    return shared_literal(at, e, value, [&] {
      return i != nullptr   ? literal_node(e, literal, *i, std::get<std::int64_t>(value))
             : t != nullptr ? string_node(e, literal, *t, std::get<support::Symbol>(value))
                            : literal_node(e, literal, *f, std::get<double>(value));
    });
  }

  // The literal `e` (a kept one, the `at`-th value of the walk) with the row's `value`, another
  // than its own: its twin's made for this row at that value, one made for a row before, or
  // `make()` and kept. A number read at several places of a row (the period `t` of each
  // `make[q, t]` in a sum over q) is made and looked up once, not once a place.
  template <class Make>
  ExprRef shared_literal(std::size_t at, const ExprRef& e, const Number& value, const Make& make) {
    const std::uint32_t twin = at < twins_.size() ? twins_[at] : kNoTwin;
    if (twin == kNoTwin) return looked_up_literal(e, value, make);
    const std::uint64_t bits = number_bits(value);
    for (std::size_t k = 0; k < row_literal_count_; ++k)
      if (row_literals_[k].twin == twin && row_literals_[k].bits == bits)
        return ExprRef::adopt(row_literals_[k].made);
    ExprRef made = looked_up_literal(e, value, make);
    if (row_literal_count_ < row_literals_.size()) {
      RowLiteral& kept = row_literals_[row_literal_count_++];
      kept.twin = twin;
      kept.bits = bits;
      kept.made = made.shared();
    }
    return made;
  }

  template <class Make>
  ExprRef looked_up_literal(const ExprRef& e, const Number& value, const Make& make) {
    const std::vector<Literal>& slots = literals_.slots;
    const std::size_t slot = slots.empty() ? 0 : literal_slot(e.get(), value, slots.size());
    if (!slots.empty()) {
      const Literal& known = slots[slot];
      if (known.kept == e.shared() && same_number(known.value, value))
        return ExprRef::adopt(known.made);
      prefetch_count(known);
    }
    ExprRef made = make();
    keep_literal(literals_, slot, e, value, made);
    return made;
  }

  // The located value of a literal, the kept one's with another value, made by the conversion
  // where the new literal holds it: no part is moved out of a temporary and destroyed.
  template <class Alternative, class Value>
  struct ValueInPlace {
    const Alternative& kept;
    const ast::SrcSpan& span;
    Value value;
    operator ast::Located<ast::LiteralValue<Phase>>() const {  // NOLINT(implicit)
      return {ast::LiteralValue<Phase>(std::in_place_type<Alternative>,
                                       ast::Located<Value>{value, kept.value.src_span}, kept.ext),
              span};
    }
  };

  template <class Alternative, class Value>
  ExprRef literal_node(const ExprRef& e, const Expr::Literal& literal, const Alternative& kept,
                       Value value) {
    return in_cell<Expr::Literal>(
        e->src_span, ValueInPlace<Alternative, Value>{kept, literal.literal.src_span, value},
        literal.ext);
  }

  // A string literal's node: the kept one's with another text, and its type the set of that
  // text alone (as the checker types a string, at the literal's span).
  ExprRef string_node(const ExprRef& e, const Expr::Literal& literal, const String<Phase>& kept,
                      support::Symbol text) {
    ast::TypedExt ext{ast::WithType{ast::Rc<Type>(Type(Type::LiteralString{ast::located(
                                        variants_of(text), literal.literal.src_span)})),
                                    ast::typed_ext_latex(literal.ext)}};
    return in_cell<Expr::Literal>(e->src_span,
                                  ValueInPlace<String<Phase>, std::string>{
                                      kept, literal.literal.src_span, std::string(text.text())},
                                  std::move(ext));
  }

  // `Alternative(parts...)` built in a cell of the memo's slabs (as ast::node_in_cell builds
  // it in a cell of its own).
  template <class Alternative, class... Parts>
  ExprRef in_cell(const ast::SrcSpan& span, Parts&&... parts) {
    struct InCell {
      std::tuple<Parts&&...> parts;
      operator Expr() && {  // NOLINT(implicit)
        return std::apply(
            [](Parts&&... p) {
              return Expr(std::in_place_type<Alternative>, std::forward<Parts>(p)...);
            },
            std::move(parts));
      }
    };
    return ExprRef::adopt(cells_.make<ast::Located<Expr>>(
        InCell{std::forward_as_tuple(std::forward<Parts>(parts)...)}, span));
  }

  std::span<const Number> values_;
  std::span<const std::uint32_t> twins_;
  // The row's literals its twins share: a row reads a few numbers at several places at most, and
  // past the room twins are looked up alone.
  std::span<RowLiteral> row_literals_;
  std::size_t row_literal_count_ = 0;
  Elements& elements_;
  Literals& literals_;
  RowCells& cells_;
  std::vector<std::uint32_t>& unfound_;
  std::size_t site_ = 0;  // the element site met next
  std::size_t at_ = 0;
};

}  // namespace written_rows
}  // namespace

std::optional<ComparisonTypingMemo::Sides> ComparisonTypingMemo::find(
    const ast::ExprRef<ast::LatexPhase>& comparison, std::size_t names) {
  if (kept_.empty() || support::general_road_only()) return std::nullopt;
  // Unguarded first: the walks take no recursion step, and entering a guard costs a row more
  // than a tenth of its typing. A row whose metadata must be compared (a custom LaTeX tree,
  // which may recurse) is walked again guarded.
  // One result, returned in place: a row's sides are not moved out of another.
  bool wants_guard = false;
  std::optional<Sides> found = served(comparison, names, false, wants_guard);
  if (!found && wants_guard) [[unlikely]] {
    std::optional<Sides> guarded =
        ast::run_guarded([&] { return served(comparison, names, true, wants_guard); });
    if (guarded) found.emplace(std::move(*guarded));
  }
  if (found) support::count_fast_road(support::FastRoad::kFamilyTypingMemo);
  return found;
}

std::optional<ComparisonTypingMemo::Sides> ComparisonTypingMemo::served(
    const ast::ExprRef<ast::LatexPhase>& comparison, std::size_t names, bool guarded,
    bool& wants_guard) {
  // A form whose kept rows were found all of other classes than the row's (0: none yet).
  std::uint64_t classes_missing = 0;
  const std::size_t count = kept_.size();
  const std::size_t first = last_served_ < count ? last_served_ : count - 1;
  for (std::size_t step = 0; step < count; ++step) {
    // The row that served last first (a loop of one kind of row finds it at once), then the
    // others from the one kept last back. None is moved: a loop writing rows of two kinds in
    // turn would move two of them a row.
    std::size_t at = step == 0 ? first : count - step;
    if (step != 0 && at <= first) --at;
    const Kept* kept = &kept_[at];
    if (kept->names != names || kept->form == classes_missing) continue;
    written_rows::UntypedMatch match(numbers_, met_, guarded);
    const bool same = match.same(kept->comparison, comparison);
    wants_guard = wants_guard || match.wants_guard();
    if (!same) continue;
    if (match.classes_apart()) [[unlikely]] {
      const std::size_t of_classes = of_classes_of(*kept, names, match.numbers());
      if (of_classes == count) {
        classes_missing = kept->form;
        continue;
      }
      at = of_classes;
      kept = &kept_[at];
    }
    // Kept only when typed as a comparison.
    const auto& typed = kept->typed->inner.get_if<Expr::OverloadedComparison>()->comparison;
    written_rows::WithNumbers with_numbers(match.numbers(), kept->twins, row_literals_, elements_,
                                           literals_, cells_, kept_[at].unfound);
    ExprRef lhs = with_numbers.of(typed.lhs);  // the walk's order: the left side's first
    ExprRef rhs = with_numbers.of(typed.rhs);
    last_served_ = at;
    kept_[at].used = ++uses_;
    return Sides{kept->typed, std::move(lhs), std::move(rhs), kept->typed_like};
  }
  return std::nullopt;
}

// The kept row of `kept`'s form whose integers are of the classes of `numbers` (a row's, equal
// to `kept` but for its integers' classes: rows in a loop over colours 0, 1, 2, ... meet each
// class in turn), or none; apart from the walk, which needs it at a change of classes alone.
std::size_t ComparisonTypingMemo::of_classes_of(const Kept& kept, std::size_t names,
                                                std::span<const Number> numbers) {
  const std::uint64_t classes = integer_classes(numbers);
  for (std::size_t at = kept_.size(); at-- > 0;) {
    const Kept& other = kept_[at];
    if (other.names == names && other.form == kept.form &&
        same_integer_classes(other.numbers, other.classes, numbers, classes))
      return at;
  }
  return kept_.size();
}

std::uint64_t ComparisonTypingMemo::keep(const ast::ExprRef<ast::LatexPhase>& comparison,
                                         std::size_t names, const ExprRef& typed) {
  // A declaration since the kept rows were typed makes them useless.
  std::erase_if(kept_, [&](const Kept& kept) { return kept.names != names; });
  if (typed->inner.get_if<Expr::OverloadedComparison>() == nullptr) return 0;
  // Counted across every memo: rows of two problems' memos may meet in one problem.
  static constinit std::atomic<std::uint64_t> last_typed_like{0};
  return ast::run_guarded([&]() -> std::uint64_t {
    std::vector<written_rows::Number> numbers;
    std::vector<written_rows::Number> typed_order;
    std::vector<const ast::Located<Expr>*> literals;
    written_rows::UntypedMatch match(numbers, met_, true);
    if (!match.same(comparison, comparison)) return 0;
    numbers.resize(match.numbers().size());
    if (!written_rows::typed_numbers(typed, comparison, typed_order, literals) ||
        typed_order.size() != numbers.size() ||
        !std::equal(numbers.begin(), numbers.end(), typed_order.begin(), written_rows::same_number))
      return 0;
    // The row used longest ago makes room.
    if (kept_.size() >= kKeptRows)
      kept_.erase(std::min_element(kept_.begin(), kept_.end(),
                                   [](const Kept& a, const Kept& b) { return a.used < b.used; }));
    const std::uint64_t typed_like = last_typed_like.fetch_add(1, std::memory_order_relaxed) + 1;
    // The form of a kept row equal to this one but for its integers' classes, or a new one.
    std::uint64_t form = typed_like;
    std::vector<written_rows::Number> room;
    for (const Kept& other : kept_) {
      written_rows::UntypedMatch of_form(room, met_, true);
      if (of_form.same(other.comparison, comparison)) {
        form = other.form;
        break;
      }
    }
    const std::uint64_t classes = integer_classes(numbers);
    kept_.push_back(Kept{comparison,
                         names,
                         typed,
                         std::move(numbers),
                         written_rows::first_twins(literals),
                         typed_like,
                         {},
                         form,
                         classes,
                         ++uses_});
    last_served_ = kept_.size() - 1;  // the next row is most likely one like it
    return typed_like;
  });
}

}  // namespace bq::typing
