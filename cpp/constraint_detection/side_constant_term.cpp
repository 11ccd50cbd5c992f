#include "constraint_detection/side_constant_term.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "ast/deep_recursion.h"
#include "ast/term_sum.h"
#include "ast/term_tree.h"
#include "constraint_detection/element_numbers.h"
#include "constraint_detection/scaled_monomials.h"
#include "constraint_detection/side_monomials.h"
#include "constraint_detection/term_records_walk.h"
#include "model/namespace.h"
#include "support/background_release.h"
#include "support/fast_roads.h"
#include "support/interrupt.h"
#include "support/returned_stop.h"

namespace bq::constraint_detection {

namespace {

template <class P>
std::optional<double> literal_number(const ast::AstExpr<P>& e) {
  const auto* literal = e.template get_if<typename ast::AstExpr<P>::Literal>();
  if (literal == nullptr) return std::nullopt;
  using Value = ast::LiteralValue<P>;
  if (const auto* i = std::get_if<typename Value::Integer>(&literal->literal.inner.node))
    return static_cast<double>(i->value.inner);
  if (const auto* f = std::get_if<typename Value::Float>(&literal->literal.inner.node))
    return f->value.inner;
  return std::nullopt;
}

// The number of a wrap's literal: the one the wrap keeps, else its node's (a wrap read back
// keeps its number alone).
std::optional<double> term_wrap_literal_number(const ast::TermWrap& wrap) {
  if (wrap.kept == ast::KeptNumber::Integer)
    return static_cast<double>(static_cast<std::int64_t>(wrap.kept_bits));
  if (wrap.kept == ast::KeptNumber::Float) return std::bit_cast<double>(wrap.kept_bits);
  if (!wrap.constant_node) return std::nullopt;
  return literal_number((*wrap.constant_node)->inner);
}

// A coefficient divided by a literal other than zero, its value and scale alike (zero and
// unknown stay so).
Constant constant_divided_by(Constant c, double by) {
  switch (c.kind) {
    case Constant::Kind::Zero:
    case Constant::Kind::Unknown:
      return c;
    case Constant::Kind::Known:
    case Constant::Kind::Placeholder:
      c.value /= by;
      c.scale /= std::fabs(by);
      c.least *= std::min(1 / std::fabs(by), 1.0);  // the divisor's reciprocal is a factor
      return c;
  }
  return c;
}

// The difference of sides read so far: its constant term and, when read, its other monomials.
struct Polynomial {
  Constant constant;
  Monomials rest;
};

// Reads a scalar expression over decision variables and placeholders as a polynomial: its
// constant term, and its other monomials when `monomials` (otherwise left unknown, which costs
// nothing); none when it is not read as a polynomial (anything but literals, elements, +, -, *,
// division by a literal and natural powers).
class PolynomialReader {
 public:
  PolynomialReader(const model::Namespace& ns, bool monomials) : ns_(ns), monomials_(monomials) {}

  // Makes a compact sum of more than `terms` terms fail the reading, and long_sum_met() true.
  void stop_at_sums_longer_than(std::size_t terms) { most_terms_ = terms; }
  bool long_sum_met() const { return long_sum_met_; }
  // Numbers every element through the table from the first: for comparisons known to name
  // many, which would otherwise list their first elements, each searched for in turn.
  void number_through_table() { numbered_by_table_ = table_first_ = true; }

  // Ready to read another comparison, its room kept (but large tables, which would cost their
  // size to clear before every short comparison).
  void restart() {
    long_sum_met_ = false;
    binary_.clear();
    few_ids_.clear();
    few_indices_.clear();
    numbered_by_table_ = table_first_;
    if (shared_.bucket_count() > kKeptBuckets)
      shared_ = {};
    else
      shared_.clear();
    ids_.clear();
    if (text_keyed_ids_.bucket_count() > kKeptBuckets)
      text_keyed_ids_ = {};
    else
      text_keyed_ids_.clear();
  }

  // Walks the spine (the left operand of +, - and *, the operand of a negation or a quotient by
  // a literal, the base of a chain of terms) in a loop, and reads what hangs off it on the way
  // back up, in the order a recursion would: a chain written in a loop (`e = -(e + x[i])`) is as
  // deep as it is long, and a stop would otherwise unwind a frame per level. The right operand
  // of +, - and * is read in the same loop, its left operand's value kept meanwhile: a chain
  // nested on its right operands (`e = t + e`, `e = 1.0 * (e + t)`) takes no frame a level, and
  // a stop returns from it at once.
  template <class P>
  std::optional<Polynomial> read(const ast::AstExpr<P>& e) {
    ast::RecursionStep step;
    PendingRoom<P> room(*this);
    std::vector<Pending<P>>& pending = room.pending;
    std::vector<Polynomial>& lefts = room.lefts;
    std::optional<Polynomial> value;
    try {
      const ast::AstExpr<P>* at = &e;
      while (at != nullptr) {
        value = down_the_spine(*at, pending);
        at = up_the_spine(value, pending, lefts);
      }
    } catch (const support::Interrupted&) {
      // What the walk holds may be a chain's monomials (a million terms) and the left operands
      // of the levels under way: freed elsewhere, and the stop returned to the caller.
      stop_.note();
      stop_.release(value, lefts);
      return std::nullopt;
    }
    // Stopped below, in a child: the left operands under way die elsewhere too.
    if (!value && stop_.stopped()) [[unlikely]]
      stop_.release(lefts);
    return value;
  }

  // The stop of the reading under way (child), for difference_of to open and throw.
  support::ReturnedStop& stop() { return stop_; }
  // Stopped, what a long side left the reader dies on another thread: the tables of its
  // elements (a million entries) and the pending stacks, one for each level of nesting.
  void release_tables() {
    support::release_in_background(shared_, ids_, text_keyed_ids_, binary_, spare_typed_,
                                   spare_written_, spare_lefts_);
  }

  // Whether the element numbered `id` is one of a binary variable.
  bool is_binary(std::uint32_t id) const { return binary_[id]; }

  static Polynomial plus(Polynomial a, Polynomial b) {
    a.constant = constraint_detection::plus(a.constant, b.constant);
    a.rest.add(std::move(b.rest));
    return a;
  }
  static Polynomial negated(Polynomial a) {
    a.constant = constraint_detection::negated(a.constant);
    a.rest.scale(Constant::known(-1));
    return a;
  }

 private:
  // What is left to do at a level of the spine once the level below it is read.
  template <class P>
  struct Pending {
    // Add, Subtract, Multiply: the left operand is being read; AddRight, SubtractRight,
    // MultiplyRight: the right one, the left one's value kept.
    enum class Kind {
      Negate,
      Add,
      Subtract,
      Multiply,
      AddRight,
      SubtractRight,
      MultiplyRight,
      Divide,
      Terms,
      Remember
    };
    Kind kind;
    const ast::ExprRef<P>* rhs;      // Add, Subtract, Multiply: the right operand
    const ast::TermSumNode<P>* sum;  // Terms: the chain whose base is below
    double by;                       // Divide: the literal divisor, not zero
    const void* key;                 // Remember: the shared cell read below
  };

  template <class P>
  bool too_long(const ast::AstExpr<P>& e) {
    if (!most_terms_) return false;
    const auto* sum = e.template get_if<typename ast::AstExpr<P>::TermSum>();
    if (sum == nullptr || sum->sum->count <= *most_terms_) return false;
    long_sum_met_ = true;
    return true;
  }

  // The stacks of a reading (its pending levels, the values of left operands whose right ones
  // are being read), taken from those of earlier readings and handed back for later ones.
  template <class P>
  struct PendingRoom {
    explicit PendingRoom(PolynomialReader& reader)
        : spare(reader.spare<P>()), spare_lefts(reader.spare_lefts_) {
      if (!spare.empty()) {
        pending = std::move(spare.back());
        spare.pop_back();
      }
      if (!spare_lefts.empty()) {
        lefts = std::move(spare_lefts.back());
        spare_lefts.pop_back();
      }
    }
    ~PendingRoom() {
      pending.clear();
      lefts.clear();  // left by a failed reading only
      try {
        spare.push_back(std::move(pending));
        spare_lefts.push_back(std::move(lefts));
      } catch (const std::bad_alloc&) {
        // Not kept for later readings: they make their own.
      }
    }
    PendingRoom(const PendingRoom&) = delete;
    PendingRoom& operator=(const PendingRoom&) = delete;
    std::vector<std::vector<Pending<P>>>& spare;
    std::vector<std::vector<Polynomial>>& spare_lefts;
    std::vector<Pending<P>> pending;
    std::vector<Polynomial> lefts;
  };

  template <class P>
  std::vector<std::vector<Pending<P>>>& spare() {
    if constexpr (std::is_same_v<P, ast::TypedPhase>)
      return spare_typed_;
    else
      return spare_written_;
  }

  // The cell below `e` on the spine, with what is left to do at `e` pushed; none when `e` is
  // read whole (a leaf of the spine, or a node that is not read as a polynomial).
  template <class P>
  static const ast::ExprRef<P>* spine_step(const ast::AstExpr<P>& e,
                                           std::vector<Pending<P>>& pending) {
    using E = ast::AstExpr<P>;
    using Kind = typename Pending<P>::Kind;
    if (const auto* sig = e.template get_if<typename E::Sig>()) return &sig->body;
    if (const auto* un = e.template get_if<typename E::OverloadedUnaryNumeric>()) {
      if (un->operator_.inner != ast::UnaryNumericOp::Neg) return nullptr;
      pending.push_back({Kind::Negate, nullptr, nullptr, 0, nullptr});
      return &un->arg;
    }
    if (const auto* bin = e.template get_if<typename E::OverloadedBinaryNumeric>()) {
      using Op = ast::BinaryNumericOp;
      switch (bin->operator_.inner) {
        case Op::Add:
          pending.push_back({Kind::Add, &bin->rhs, nullptr, 0, nullptr});
          return &bin->lhs;
        case Op::Sub:
          pending.push_back({Kind::Subtract, &bin->rhs, nullptr, 0, nullptr});
          return &bin->lhs;
        case Op::Mul:
          pending.push_back({Kind::Multiply, &bin->rhs, nullptr, 0, nullptr});
          return &bin->lhs;
        case Op::Div: {
          std::optional<double> by = literal_number(bin->rhs->inner);
          if (!by || *by == 0) return nullptr;
          pending.push_back({Kind::Divide, nullptr, nullptr, *by, nullptr});
          return &bin->lhs;
        }
        default:
          return nullptr;
      }
    }
    if (const auto* sum = e.template get_if<typename E::TermSum>()) {
      // A squared difference is no monomial of a record: leaf() reads the tree.
      if (sum->sum->form != ast::TermSumForm::Chain || !sum->sum->base ||
          ast::squares_differences(*sum->sum->records))
        return nullptr;
      pending.push_back({Kind::Terms, nullptr, sum->sum.get(), 0, nullptr});
      return &*sum->sum->base;
    }
    return nullptr;
  }

  // Walks from `from` down the spine to its foot, pushing what is left to do at each level, and
  // reads the foot (none when it is not read as a polynomial). A cell with several holders read
  // before ends the walk down with its value.
  template <class P>
  std::optional<Polynomial> down_the_spine(const ast::AstExpr<P>& from,
                                           std::vector<Pending<P>>& pending) {
    const ast::AstExpr<P>* at = &from;
    for (;;) {
      countdown_.tick();
      if (too_long(*at)) return std::nullopt;
      const ast::ExprRef<P>* next = spine_step(*at, pending);
      if (next == nullptr) return leaf(*at);
      if (std::optional<std::optional<Polynomial>> known = enter(*next, pending))
        return std::move(*known);
      at = &(*next)->inner;
    }
  }

  // Entering a cell with several holders: its value (none when its reading failed) when it was
  // read before; else a Remember pushed for it, and nothing. Nothing for a cell with one holder.
  template <class P>
  std::optional<std::optional<Polynomial>> enter(const ast::ExprRef<P>& cell,
                                                 std::vector<Pending<P>>& pending) {
    if (cell.shared().use_count() < 2 || read_whole(cell->inner)) return std::nullopt;
    const void* key = &cell->inner;
    if (auto known = shared_.find(key); known != shared_.end()) return known->second;
    pending.push_back({Pending<P>::Kind::Remember, nullptr, nullptr, 0, key});
    return std::nullopt;
  }

  // Finishes the levels above `value`, the polynomial of the level below them, until one needs
  // its right operand read: returns that operand (the level then waits for it, the value of its
  // left operand kept in `lefts`), or none once the walk's value is read or has failed.
  template <class P>
  const ast::AstExpr<P>* up_the_spine(std::optional<Polynomial>& value,
                                      std::vector<Pending<P>>& pending,
                                      std::vector<Polynomial>& lefts) {
    using Kind = typename Pending<P>::Kind;
    while (value && !pending.empty()) {
      countdown_.tick();
      Pending<P>& level = pending.back();
      switch (level.kind) {
        case Kind::Negate:
          value = negated(std::move(*value));
          break;
        case Kind::Add:
        case Kind::Subtract:
        case Kind::Multiply: {
          level.kind = level.kind == Kind::Add        ? Kind::AddRight
                       : level.kind == Kind::Subtract ? Kind::SubtractRight
                                                      : Kind::MultiplyRight;
          lefts.push_back(std::move(*value));
          const ast::ExprRef<P>& rhs = *level.rhs;
          std::optional<std::optional<Polynomial>> known = enter(rhs, pending);
          if (!known) return &rhs->inner;
          value = std::move(*known);
          continue;  // the level, still pending, takes the value
        }
        case Kind::AddRight:
        case Kind::SubtractRight:
        case Kind::MultiplyRight: {
          Polynomial left = std::move(lefts.back());
          lefts.pop_back();
          if (level.kind == Kind::MultiplyRight)
            value = times(std::move(left), std::move(*value));
          else if (level.kind == Kind::SubtractRight)
            value = plus(std::move(left), negated(std::move(*value)));
          else
            value = plus(std::move(left), std::move(*value));
          break;
        }
        case Kind::Divide:
          value = quotient(std::move(*value), level.by);
          break;
        case Kind::Terms:
          value = terms_after(*level.sum, std::move(*value));
          break;
        case Kind::Remember:
          remember(level.key, value);
          break;
      }
      pending.pop_back();
    }
    return nullptr;
  }

  // A node off the spine, or at its foot.
  template <class P>
  std::optional<Polynomial> leaf(const ast::AstExpr<P>& e) {
    using E = ast::AstExpr<P>;
    if (std::optional<double> v = literal_number(e)) return Polynomial{Constant::known(*v), none()};
    if (const auto* name = e.template get_if<typename E::FVar>())
      return named(name->name, std::span<const std::int64_t>());
    if (const auto* sub = e.template get_if<typename E::Subscript>()) return element<P>(*sub);
    if (const auto* bin = e.template get_if<typename E::OverloadedBinaryNumeric>())
      return power<P>(*bin);
    if (const auto* sum = e.template get_if<typename E::TermSum>()) {
      // The readings below take each record for a monomial; a squared difference is three.
      if (ast::squares_differences(*sum->sum->records))
        return read(ast::expanded_term_sum_root<P>(*sum));
      if (sum->sum->form == ast::TermSumForm::RightChain) return right_chain<P>(*sum);
      if (sum->sum->form == ast::TermSumForm::WrappedChain) return wrapped_chain<P>(*sum);
      if (sum->sum->form == ast::TermSumForm::Tree) return tree<P>(*sum);
      return term_sum(*sum->sum);
    }
    if (const auto* fold = e.template get_if<typename E::OverloadedNumericFold>()) {
      if (fold->operator_.inner != ast::OverloadedFoldOp::Sum) return std::nullopt;
      const auto* list = fold->operand->inner.template get_if<typename E::List>();
      if (list == nullptr) return std::nullopt;
      Polynomial total{{}, none()};
      for (const auto& item : list->elements) {
        std::optional<Polynomial> c = child(item);
        if (!c) return std::nullopt;
        total = plus(std::move(total), std::move(*c));
      }
      return total;
    }
    return std::nullopt;
  }

  static Polynomial times(Polynomial a, Polynomial b) {
    Monomials rest =
        Monomials::product(a.constant, std::move(a.rest), b.constant, std::move(b.rest));
    return {constraint_detection::times(a.constant, b.constant), std::move(rest)};
  }

  Monomials none() const { return monomials_ ? Monomials{} : Monomials::unknown(); }

  // A cell with several holders is read once: a model may share a subexpression so that its
  // tree is exponentially larger than its nodes (`e = e + e` forty times). Only short
  // monomials are kept for it, so that the prefixes of a long sum held elsewhere are not copied.
  // A stop polled below is caught at the nearest read or child and returned as a failure
  // through every level above (each fails on a failed operand), and thrown once by
  // difference_of: the operands of sums, powers and compact sums recurse here, and a model may
  // nest them deeply, which would be slow to unwind.
  template <class P>
  std::optional<Polynomial> child(const ast::ExprRef<P>& cell) {
    if (stop_.stopped()) [[unlikely]]
      return std::nullopt;
    try {
      return read_child(cell);
    } catch (const support::Interrupted&) {
      stop_.note();
      return std::nullopt;
    }
  }

  template <class P>
  std::optional<Polynomial> read_child(const ast::ExprRef<P>& cell) {
    if (cell.shared().use_count() < 2 || read_whole(cell->inner)) return read(cell->inner);
    const void* key = &cell->inner;
    if (auto known = shared_.find(key); known != shared_.end()) return known->second;
    std::optional<Polynomial> c = read(cell->inner);
    if (!stop_.stopped()) remember(key, c);
    return c;
  }

  // A node read without a walk below it (a literal, a name, an element read): read again
  // rather than remembered, which costs more than reading it. The rows of a loop share such
  // cells (a typed `x[i + 1]` is the next row's `x[i]`), each met once in a row.
  template <class P>
  static bool read_whole(const ast::AstExpr<P>& e) {
    using E = ast::AstExpr<P>;
    return e.template is<typename E::Literal>() || e.template is<typename E::FVar>() ||
           e.template is<typename E::Subscript>();
  }

  void remember(const void* key, const std::optional<Polynomial>& c) {
    if (c && c->rest.size() > kMostSharedMonomials)
      shared_.emplace(key, Polynomial{c->constant, Monomials::unknown()});
    else
      shared_.emplace(key, c);
  }

  // A decision variable or a placeholder, or one of its elements at `indices` (none when the
  // element is not told apart from others: a subscript other than a natural literal).
  std::optional<Polynomial> named(support::Symbol name,
                                  std::optional<std::span<const std::int64_t>> indices) {
    if (const auto* var = ns_.decision_vars().find(name)) {
      if (!indices || !monomials_) return Polynomial{{}, Monomials::unknown()};
      return Polynomial{{}, Monomials::element(element_id(name, *indices, var->inner.kind))};
    }
    if (ns_.placeholders().find(name) == nullptr)
      return std::nullopt;  // a named expression stands for its definition, or a bound name
    // An element told apart is a value of the data that no rule reads: as a function of the
    // placeholders, a coefficient of it is no literal's value (side_constant_term.h).
    if (indices && !indices->empty())
      return Polynomial{Constant::placeholder(numbered(name, *indices, false)), none()};
    return Polynomial{Constant::unknown(), none()};
  }

  // The number of an element, the same for every spelling of it.
  std::uint32_t element_id(support::Symbol name, std::span<const std::int64_t> indices,
                           model::DecisionVarKind kind) {
    return numbered(name, indices, kind == model::DecisionVarKind::BINARY);
  }

  // The number of an element of a decision variable or of a placeholder (never binary).
  // A comparison names a few elements: they are listed (searched in turn, without a node an
  // element) until the list is full; then they and the others are numbered through a table.
  std::uint32_t numbered(support::Symbol name, std::span<const std::int64_t> indices, bool binary) {
    const std::uint32_t variable = name.index();
    const auto next = static_cast<std::uint32_t>(binary_.size());
    if (!numbered_by_table_) {
      for (const FewId& few : few_ids_)
        if (few.variable == variable && few.count == indices.size() &&
            std::equal(indices.begin(), indices.end(), few_indices_.begin() + few.first))
          return few.id;
      if (few_ids_.size() < kFewIds) {
        few_ids_.push_back({variable, next, static_cast<std::uint32_t>(few_indices_.size()),
                            static_cast<std::uint32_t>(indices.size())});
        few_indices_.insert(few_indices_.end(), indices.begin(), indices.end());
        binary_.push_back(binary);
        return next;
      }
      for (const FewId& few : few_ids_)
        ids_.number(few.variable, std::span(few_indices_).subspan(few.first, few.count), few.id);
      numbered_by_table_ = true;
    }
    const auto [id, inserted] = ids_.number(variable, indices, next);
    if (inserted) binary_.push_back(binary);
    return id;
  }

  // An element of a decision variable or of a placeholder, by any subscripts but slices.
  // A row reads a few elements, each subscripted once: the levels are listed in place and the
  // indices in the reader's own list, without an allocation an element.
  template <class P>
  std::optional<Polynomial> element(const typename ast::AstExpr<P>::Subscript& sub) {
    using E = ast::AstExpr<P>;
    using Level = const typename E::Subscript*;
    constexpr std::size_t kLevelsInPlace = 4;
    std::array<Level, kLevelsInPlace> in_place{&sub};
    std::vector<Level> deeper;  // every level, past kLevelsInPlace of them
    std::size_t depth = 1;
    const E* body = &sub.body->inner;
    while (const auto* inner = body->template get_if<typename E::Subscript>()) {
      if (depth == kLevelsInPlace) deeper.assign(in_place.begin(), in_place.end());
      if (depth < kLevelsInPlace)
        in_place[depth] = inner;
      else
        deeper.push_back(inner);
      ++depth;
      body = &inner->body->inner;
    }
    const std::span<const Level> path = depth <= kLevelsInPlace
                                            ? std::span<const Level>(in_place.data(), depth)
                                            : std::span<const Level>(deeper);
    const auto* name = body->template get_if<typename E::FVar>();
    if (name == nullptr) return std::nullopt;
    std::vector<std::int64_t>& indices = indices_;  // no element is read while one is
    indices.clear();
    std::string keys;  // every index, each after its kind, once one is a text
    bool told_apart = true;
    for (auto at = path.rbegin(); at != path.rend(); ++at) {
      for (const auto& index : (*at)->subscripts.inner) {
        if (index->inner.template is<typename E::Slice>()) return std::nullopt;
        std::optional<std::int64_t> position = natural_literal(index->inner);
        const std::string* text = position ? nullptr : text_literal(index->inner);
        told_apart = told_apart && (position || text);
        if (!told_apart) continue;
        if (text != nullptr && keys.empty())
          for (std::int64_t before : indices) append_key(keys, before, nullptr);
        if (text != nullptr || !keys.empty()) append_key(keys, position.value_or(0), text);
        if (position) indices.push_back(*position);
      }
    }
    if (!told_apart) return named(name->name, std::nullopt);
    if (!keys.empty()) return keyed_by_texts(name->name, std::move(keys));
    return named(name->name, std::span<const std::int64_t>(indices));
  }

  template <class P>
  static const std::string* text_literal(const ast::AstExpr<P>& e) {
    const auto* literal = e.template get_if<typename ast::AstExpr<P>::Literal>();
    if (literal == nullptr) return nullptr;
    const auto* text =
        std::get_if<typename ast::LiteralValue<P>::String>(&literal->literal.inner.node);
    return text == nullptr ? nullptr : &text->value.inner.str();
  }

  // An index in the key of an element keyed by texts: a position, or a text after its length.
  static void append_key(std::string& keys, std::int64_t position, const std::string* text) {
    const std::int64_t word =
        text == nullptr ? position : -1 - static_cast<std::int64_t>(text->size());
    keys.append(reinterpret_cast<const char*>(&word), sizeof word);
    if (text != nullptr) keys.append(*text);
  }

  // An element keyed by texts (`c["k1"]`, `c["a", 2]`): one of a placeholder's is told apart by
  // its keys as others are by their positions; a decision variable's is not told apart.
  std::optional<Polynomial> keyed_by_texts(support::Symbol name, std::string keys) {
    if (ns_.placeholders().find(name) == nullptr) return named(name, std::nullopt);
    const std::uint32_t variable = name.index();
    keys.insert(0, reinterpret_cast<const char*>(&variable), sizeof variable);
    auto [at, inserted] =
        text_keyed_ids_.emplace(std::move(keys), static_cast<std::uint32_t>(binary_.size()));
    if (inserted) binary_.push_back(false);
    return Polynomial{Constant::placeholder(at->second), none()};
  }

  template <class P>
  static std::optional<std::int64_t> natural_literal(const ast::AstExpr<P>& e) {
    const auto* literal = e.template get_if<typename ast::AstExpr<P>::Literal>();
    if (literal == nullptr) return std::nullopt;
    using Value = ast::LiteralValue<P>;
    const auto* i = std::get_if<typename Value::Integer>(&literal->literal.inner.node);
    if (i == nullptr || i->value.inner < 0) return std::nullopt;  // -1 is the last element too
    return i->value.inner;
  }

  // A natural power, by a literal, is the power of the polynomial; other binary nodes read as a
  // polynomial (+, -, *, a quotient by a literal other than zero) are on the spine: spine_step.
  template <class P>
  std::optional<Polynomial> power(const typename ast::AstExpr<P>::OverloadedBinaryNumeric& bin) {
    if (bin.operator_.inner != ast::BinaryNumericOp::Pow) return std::nullopt;
    std::optional<double> by = literal_number(bin.rhs->inner);
    if (!by || *by < 1 || *by > 64 || *by != std::floor(*by)) return std::nullopt;
    std::optional<Polynomial> a = child(bin.lhs);
    if (!a) return std::nullopt;
    Polynomial power = *a;
    for (int k = 1; k < static_cast<int>(*by); ++k) power = times(std::move(power), *a);
    return power;
  }

  // The quotient by a literal `by`, not zero.
  static Polynomial quotient(Polynomial a, double by) {
    a.rest.scale(Constant::known(1 / by));
    a.constant = constant_divided_by(a.constant, by);
    return a;
  }

  // How the terms of a template are read: the names of its elements in the order written.
  struct TermPlan {
    bool readable = false;
    std::array<support::Symbol, 2> names;
    std::size_t elements = 0;
  };

  // What each name of a plan is, looked up once for a sum's records rather than once a record.
  enum class NameKind : std::uint8_t { BinaryVariable, OtherVariable, Placeholder, Other };
  using NameKinds = std::array<NameKind, 2>;

  NameKinds name_kinds(const TermPlan& plan) const {
    NameKinds kinds{NameKind::Other, NameKind::Other};
    for (std::size_t k = 0; k < plan.elements; ++k) {
      if (const auto* var = ns_.decision_vars().find(plan.names[k]))
        kinds[k] = var->inner.kind == model::DecisionVarKind::BINARY ? NameKind::BinaryVariable
                                                                     : NameKind::OtherVariable;
      else if (ns_.placeholders().find(plan.names[k]) != nullptr)
        kinds[k] = NameKind::Placeholder;
    }
    return kinds;
  }

  static TermPlan plan_of(const ast::TermTemplate& term) {
    TermPlan plan;
    const ast::TermLayout& layout = ast::term_layout(term.shape.form);
    for (std::size_t k = 0; k < layout.count; ++k)
      plan.elements += layout.leaves[k] == ast::TermLeaf::Element ? 1 : 0;
    std::size_t found = 0;
    plan.readable = element_names(term.term->inner, plan.names, found) && found == plan.elements;
    return plan;
  }

  // The free names of the elements of a written term, left to right.
  static bool element_names(const ast::AstExpr<ast::LatexPhase>& e,
                            std::array<support::Symbol, 2>& names, std::size_t& found) {
    using E = ast::AstExpr<ast::LatexPhase>;
    if (literal_number(e)) return true;
    if (const auto* bin = e.get_if<E::OverloadedBinaryNumeric>()) {
      return bin->operator_.inner == ast::BinaryNumericOp::Mul &&
             element_names(bin->lhs->inner, names, found) &&
             element_names(bin->rhs->inner, names, found);
    }
    const E* at = &e;
    if (const auto* sub = e.get_if<E::Subscript>()) at = &sub->body->inner;
    const auto* name = at->get_if<E::FVar>();
    if (name == nullptr || found == names.size()) return false;
    names[found++] = name->name;
    return true;
  }

  // A chain on the right, tn op (... (t1 op base)), read a level at a time from its base out,
  // each level its term plus or minus the level below, as reading its tree would make it. The
  // level read so far is kept as a polynomial and a sign, so that a difference negates nothing:
  // (t - s * a) is -s * (a - s * t), term for term up to the sign of a zero, which no reading of
  // a side tells from zero. Each term is read from its record as reading it written out would
  // (its leaves in the order written, multiplied as grouped), unless a template is not written
  // as its form says: then from the terms written out.
  // A compact tree read as reading its tree would: each record's term read (from its record,
  // as right_chain reads one), each addition applied to the two operands made before it and each
  // wrap to the one made before it (as the spine applies its node), in the order of its steps. A
  // quotient by 0 (not read as a polynomial) is left to the tree written out.
  template <class P>
  std::optional<Polynomial> tree(const typename ast::AstExpr<P>::TermSum& node) {
    const ast::TermSumNode<P>& sum = *node.sum;
    std::optional<std::vector<TermPlan>> plans = record_plans(*sum.records);
    const std::vector<std::uint8_t> free =
        plans ? constant_free_templates(*plans) : std::vector<std::uint8_t>();
    if (every_one(free) && every_wrap_keeps_zero(*sum.steps) && well_formed(sum))
      return Polynomial{Constant{}, Monomials::unknown()};
    if (!free.empty()) return constant_tree<P>(node, *plans, free);
    ast::TermRecords::Reader reader(*sum.records, sum.count);
    ast::TermSumTerms<P> terms(node, {});
    ast::TermValues values;
    const auto term = [&]() -> std::optional<Polynomial> {
      if (plans) {
        if (!reader.next(values)) return std::nullopt;
        return record_term(sum.records->template_at(values.template_id),
                           (*plans)[values.template_id], values);
      }
      if (std::optional<ast::SumTerm<P>> t = terms.next()) return child(t->term);
      return std::nullopt;
    };
    const auto wrap = [&](const ast::TermWrap& w, Polynomial& operand) {
      return wrap_operand(w, operand);
    };
    const auto add = [](Polynomial lhs, Polynomial rhs, bool subtracted) {
      return plus(std::move(lhs), subtracted ? negated(std::move(rhs)) : std::move(rhs));
    };
    return tree_steps<P, Polynomial>(node, term, wrap, add, [](Polynomial made) { return made; });
  }

  // The constant term of a tree, no monomials read, as tree() reads it (the monomials of every
  // operand unknown): the operands are constant terms, the records of templates adding nothing
  // to them (`free`) not read but for their templates, so that a tree costs what the chain of
  // the same sum costs.
  template <class P>
  std::optional<Polynomial> constant_tree(const typename ast::AstExpr<P>::TermSum& node,
                                          const std::vector<TermPlan>& plans,
                                          const std::vector<std::uint8_t>& free) {
    const ast::TermSumNode<P>& sum = *node.sum;
    ast::TermRecords::Reader reader(*sum.records, sum.count);
    ast::TermValues values;
    const auto term = [&]() -> std::optional<Constant> {
      if (!reader.next(values)) return std::nullopt;
      if (free[values.template_id] != 0) return Constant{};
      std::optional<Polynomial> made = record_term(sum.records->template_at(values.template_id),
                                                   plans[values.template_id], values);
      if (!made) return std::nullopt;
      return made->constant;
    };
    const auto add = [](Constant lhs, Constant rhs, bool subtracted) {
      return constraint_detection::plus(lhs, subtracted ? constraint_detection::negated(rhs) : rhs);
    };
    return tree_steps<P, Constant>(node, term, &wrap_constant, add, [](Constant made) {
      return Polynomial{made, Monomials::unknown()};
    });
  }

  // A compact tree's steps run as its written sum would be: each term step pushes `term()`'s
  // operand (none: the tree is not read), each addition adds the two operands made last
  // (`add(lhs, rhs, subtracted)`) and each wrap applies to the last (`wrap` false: the tree is
  // read written out instead); `finish` makes the polynomial of the one operand left.
  template <class P, class Operand, class Term, class Wrap, class Add, class Finish>
  std::optional<Polynomial> tree_steps(const typename ast::AstExpr<P>::TermSum& node, Term&& term,
                                       Wrap&& wrap, Add&& add, Finish&& finish) {
    const ast::TermSumNode<P>& sum = *node.sum;
    std::vector<Operand> operands;
    for (std::size_t k = 0; k < sum.step_count; ++k) {
      countdown_.tick();
      const ast::TermSteps::Decoded step = sum.steps->step(k);
      switch (step.kind) {
        case ast::TermSteps::Kind::Wrap: {
          if (operands.empty()) return std::nullopt;
          if (!wrap(sum.steps->wrap(step.id), operands.back()))
            return read(ast::expanded_term_sum_root<P>(node));
          continue;
        }
        case ast::TermSteps::Kind::Addition:
          break;
        case ast::TermSteps::Kind::Term: {
          std::optional<Operand> made = term();
          if (!made) return std::nullopt;
          operands.push_back(std::move(*made));
          continue;
        }
      }
      if (operands.size() < 2) return std::nullopt;
      Operand rhs = std::move(operands.back());
      operands.pop_back();
      const bool subtracted = sum.steps->addition(step.id).op.inner == ast::BinaryNumericOp::Sub;
      operands.back() = add(std::move(operands.back()), std::move(rhs), subtracted);
    }
    if (operands.size() != 1) return std::nullopt;
    return finish(std::move(operands.back()));
  }

  // A tree's wrap step applied to its operand as the spine applies the node it stands for: a
  // negation negates, a product multiplies by the literal read as a leaf (on the side written),
  // a quotient divides by it; false for a quotient by 0. The operand is a polynomial, or a
  // constant term read alone; `known` makes one of a number.
  template <class Value, class Known>
  static bool apply_wrap(const ast::TermWrap& wrap, Value& operand, Known known) {
    if (wrap.form == ast::WrapForm::None) return true;
    if (wrap.form == ast::WrapForm::Negated) {
      operand = negated(std::move(operand));
      return true;
    }
    const std::optional<double> c = term_wrap_literal_number(wrap);
    if (!c) return false;
    switch (wrap.form) {
      case ast::WrapForm::OverConstant:
        if (*c == 0) return false;
        operand = quotient(std::move(operand), *c);
        return true;
      case ast::WrapForm::TimesConstant:
        operand = times(std::move(operand), known(*c));
        return true;
      case ast::WrapForm::ConstantTimes:
        operand = times(known(*c), std::move(operand));
        return true;
      case ast::WrapForm::None:
      case ast::WrapForm::Negated:
        break;
    }
    return true;
  }
  // The operations apply_wrap makes on a constant term alone, as on a polynomial's.
  static Constant negated(const Constant& c) { return constraint_detection::negated(c); }
  static Constant quotient(const Constant& c, double by) { return constant_divided_by(c, by); }
  static Constant times(const Constant& a, const Constant& b) {
    return constraint_detection::times(a, b);
  }

  static bool wrap_constant(const ast::TermWrap& wrap, Constant& constant) {
    return apply_wrap(wrap, constant, &Constant::known);
  }
  bool wrap_operand(const ast::TermWrap& wrap, Polynomial& operand) {
    return apply_wrap(wrap, operand, [this](double c) {
      return Polynomial{Constant::known(c), none()};
    });
  }

  template <class P>
  std::optional<Polynomial> right_chain(const typename ast::AstExpr<P>::TermSum& node) {
    std::optional<std::vector<TermPlan>> plans = record_plans(*node.sum->records);
    std::optional<Polynomial> level = child(*node.sum->base);
    if (!level) return level;
    const std::vector<std::uint8_t> free =
        plans ? constant_free_templates(*plans) : std::vector<std::uint8_t>();
    // Levels adding nothing to a constant term of 0 leave it 0, whatever their signs.
    if (level->constant.kind == Constant::Kind::Zero && every_one(free)) return level;
    bool negative = false;
    auto add_level = [&](ast::BinaryNumericOp op, Polynomial term) {
      if (op == ast::BinaryNumericOp::Sub) negative = !negative;
      level = plus(std::move(*level), negative ? negated(std::move(term)) : std::move(term));
    };
    if (plans) {
      const bool read = each_term_record(
          *node.sum, [&](const ast::TermTemplate& t, const ast::TermValues& values) {
            if (!free.empty() && free[values.template_id] != 0) {
              if (t.op.inner == ast::BinaryNumericOp::Sub) negative = !negative;
              return true;
            }
            std::optional<Polynomial> term = record_term(t, (*plans)[values.template_id], values);
            if (term) add_level(t.op.inner, std::move(*term));
            return term.has_value();
          });
      if (!read) return std::nullopt;
    } else {
      ast::TermSumTerms<P> terms(node, {});
      while (std::optional<ast::SumTerm<P>> t = terms.next()) {
        countdown_.tick();
        std::optional<Polynomial> term = child(t->term);
        if (!term) return std::nullopt;
        add_level(t->op.inner, std::move(*term));
      }
    }
    if (negative) level = negated(std::move(*level));
    return level;
  }

  // A wrapped chain, op_n(wrap_n(... op_1(wrap_1(base), t_1) ...), t_n), read a level at a time
  // from its base out as reading its tree would make it: each level's wraps applied to the level
  // below (a negation, a product with its literal on the side written, a quotient by it; by 0
  // the tree is not read), then its term read from its record added or subtracted. As for a
  // chain on the right, the level is kept as a polynomial and a sign, so that a negation (or a
  // product or quotient by -1) negates nothing and one by 1 changes nothing: each term is the
  // same up to the sign of a zero, which no reading of a side tells from zero, and the other
  // products and quotients are symmetric under negation. Read as the tree it stands for when a
  // template is not written as its form says.
  template <class P>
  std::optional<Polynomial> wrapped_chain(const typename ast::AstExpr<P>::TermSum& node) {
    const ast::TermSumNode<P>& sum = *node.sum;
    std::optional<std::vector<TermPlan>> plans = record_plans(*sum.records);
    if (!plans || !sum.base || !support::fast_road(support::FastRoad::kWrappedChainSides))
      return read(ast::expanded_term_sum_root<P>(node));
    std::optional<Polynomial> base = child(*sum.base);
    if (!base) return base;
    const std::vector<std::uint8_t> free = constant_free_templates(*plans);
    // A constant term of 0 stays 0 through every wrap that reads and every term adding nothing.
    if (base->constant.kind == Constant::Kind::Zero && every_one(free) &&
        every_template_wrap_keeps_zero(*sum.records))
      return Polynomial{Constant{}, Monomials::unknown()};
    // The level's monomials are scaled when read (ScaledMonomials): a scaling by a literal other
    // than 1 or -1 multiplies each of them, as reading the tree would, but only once it is read.
    Constant constant = base->constant;
    ScaledMonomials rest(std::move(base->rest));
    bool negative = false;
    const bool read_whole =
        each_term_record(sum, [&](const ast::TermTemplate& t, const ast::TermValues& values) {
          for (const ast::TermWrap& wrap : t.wraps)
            if (!wrap_level(wrap, constant, rest, negative)) return false;
          if (!free.empty() && free[values.template_id] != 0) return true;
          std::optional<Polynomial> term = record_term(t, (*plans)[values.template_id], values);
          if (!term) return false;
          const bool turned = negative != (t.op.inner == ast::BinaryNumericOp::Sub);
          if (turned) term = negated(std::move(*term));
          constant = constraint_detection::plus(constant, term->constant);
          rest.add(std::move(term->rest));
          return true;
        });
    if (!read_whole) return std::nullopt;
    Polynomial level{constant, std::move(rest).take()};
    if (negative) level = negated(std::move(level));
    return level;
  }

  // The node a wrapped chain writes around the level below (`negative` times its `constant` and
  // `rest`) applied to them, as times() and quotient() apply it to a polynomial; false for a
  // quotient by 0 (the tree is not read).
  bool wrap_level(const ast::TermWrap& wrap, Constant& constant, ScaledMonomials& rest,
                  bool& negative) {
    if (wrap.form == ast::WrapForm::None) return true;
    if (wrap.form == ast::WrapForm::Negated) {
      negative = !negative;
      return true;
    }
    const double c = *term_wrap_literal_number(wrap);
    if (c == 0 && wrap.form == ast::WrapForm::OverConstant) return false;
    if (c == 1 || c == -1) {
      negative = negative != (c == -1);
      return true;
    }
    if (wrap.form == ast::WrapForm::OverConstant) {
      constant = constant_divided_by(constant, c);
      rest.scale(Constant::known(1 / c));
      return true;
    }
    // A product's monomials are those of the level times the literal (its own are none, and
    // none of its products with the level's are made), its constant the constants' product.
    const Constant by = Constant::known(c);
    constant = wrap.form == ast::WrapForm::TimesConstant
                   ? constraint_detection::times(constant, by)
                   : constraint_detection::times(by, constant);
    if (!monomials_) rest.add(Monomials::unknown());
    rest.scale(by);
    return true;
  }

  // The plans of every template of `records` (plan_of); none when one is not readable.
  static std::optional<std::vector<TermPlan>> record_plans(const ast::TermRecords& records) {
    std::vector<TermPlan> plans;
    for (std::uint32_t id = 0; id < records.template_count(); ++id) {
      plans.push_back(plan_of(records.template_at(id)));
      if (!plans.back().readable) return std::nullopt;
    }
    return plans;
  }

  // Reading the constant term alone (no monomials), which templates' records add nothing to it,
  // read or not, a byte each; none when the monomials are read, every record then read. A term
  // naming an element of a decision variable has the constant term 0 (a factor of 0 makes a
  // product 0 whatever the other factors are), and one naming only decision variables and
  // placeholders reads: its records need not be read for the constant term.
  std::vector<std::uint8_t> constant_free_templates(const std::vector<TermPlan>& plans) const {
    if (monomials_) return {};
    std::vector<std::uint8_t> free;
    free.reserve(plans.size());
    for (const TermPlan& plan : plans) {
      const NameKinds kinds = name_kinds(plan);
      bool reads = true;
      bool variable = false;
      for (std::size_t k = 0; k < plan.elements; ++k) {
        reads = reads && kinds[k] != NameKind::Other;
        variable =
            variable || kinds[k] == NameKind::BinaryVariable || kinds[k] == NameKind::OtherVariable;
      }
      free.push_back(reads && variable ? 1 : 0);
    }
    return free;
  }

  // Whether every template adds nothing to the constant term (none are: false).
  static bool every_one(const std::vector<std::uint8_t>& free) {
    return !free.empty() && std::ranges::all_of(free, [](std::uint8_t f) { return f != 0; });
  }

  // Whether a wrap reads and leaves a constant term of 0 at 0: a negation, or a product or a
  // quotient by a literal other than a quotient by 0.
  static bool keeps_zero(const ast::TermWrap& wrap) {
    if (wrap.form == ast::WrapForm::None || wrap.form == ast::WrapForm::Negated) return true;
    const std::optional<double> c = term_wrap_literal_number(wrap);
    return c && !(*c == 0 && wrap.form == ast::WrapForm::OverConstant);
  }

  static bool every_template_wrap_keeps_zero(const ast::TermRecords& records) {
    for (std::uint32_t id = 0; id < records.template_count(); ++id)
      if (!std::ranges::all_of(records.template_at(id).wraps, keeps_zero)) return false;
    return true;
  }

  static bool every_wrap_keeps_zero(const ast::TermSteps& steps) {
    for (std::size_t id = 0; id < steps.wrap_count(); ++id)
      if (!keeps_zero(steps.wrap(static_cast<std::uint32_t>(id)))) return false;
    return true;
  }

  // Whether a tree's steps make one operand as tree() applies them, each wrap to an operand made
  // before it and each addition to two, from at most its records.
  template <class P>
  bool well_formed(const ast::TermSumNode<P>& sum) {
    std::size_t operands = 0;
    std::size_t terms = 0;
    bool formed = true;
    sum.steps->for_each_step(sum.step_count, [&](std::uint32_t step) {
      countdown_.tick();
      switch (ast::TermSteps::decode(step).kind) {
        case ast::TermSteps::Kind::Term:
          ++operands;
          ++terms;
          break;
        case ast::TermSteps::Kind::Wrap:
          formed = formed && operands > 0;
          break;
        case ast::TermSteps::Kind::Addition:
          formed = formed && operands > 1;
          operands -= operands > 1 ? 1 : 0;
          break;
      }
    });
    return formed && operands == 1 && terms <= sum.count;
  }

  // A record's term read as its tree written out reads: its leaves in the order written, each
  // product's left operand before its right one, a failure ending the reading where it occurs.
  std::optional<Polynomial> record_term(const ast::TermTemplate& t, const TermPlan& plan,
                                        const ast::TermValues& values) {
    const ast::TermLayout& layout = ast::term_layout(t.shape.form);
    std::size_t element = 0;
    auto leaf_at = [&](std::size_t k) -> std::optional<Polynomial> {
      if (layout.leaves[k] == ast::TermLeaf::Coefficient) {
        const double c = t.shape.float_coefficient
                             ? values.float_coefficient()
                             : static_cast<double>(values.integer_coefficient());
        return Polynomial{Constant::known(c), none()};
      }
      const std::size_t first = element == 0 ? 0 : t.shape.first_axes;
      const std::size_t end = element == 0 ? t.shape.first_axes : t.shape.index_count;
      const support::Symbol name = plan.names[element++];
      std::span<const std::int64_t> indices(values.indices.data() + first, end - first);
      bool natural = true;
      for (std::int64_t index : indices) natural = natural && index >= 0;
      if (!natural) return named(name, std::nullopt);
      return named(name, indices);
    };
    std::optional<Polynomial> a = leaf_at(0);
    if (!a || layout.count == 1) return a;
    if (layout.count == 3 && layout.right_nested) {
      std::optional<Polynomial> b = leaf_at(1);
      if (!b) return std::nullopt;
      std::optional<Polynomial> c = leaf_at(2);
      if (!c) return std::nullopt;
      return times(std::move(*a), times(std::move(*b), std::move(*c)));
    }
    std::optional<Polynomial> b = leaf_at(1);
    if (!b) return std::nullopt;
    Polynomial ab = times(std::move(*a), std::move(*b));
    if (layout.count == 2) return ab;
    std::optional<Polynomial> c = leaf_at(2);
    if (!c) return std::nullopt;
    return times(std::move(ab), std::move(*c));
  }

  // A sum of terms without a base (a chain with one is on the spine: spine_step).
  template <class P>
  std::optional<Polynomial> term_sum(const ast::TermSumNode<P>& sum) {
    if (sum.form != ast::TermSumForm::List || sum.fold_op.inner != ast::OverloadedFoldOp::Sum)
      return std::nullopt;
    return terms_after(sum, Polynomial{{}, none()});
  }

  // The sum's terms added to `total` (its base's polynomial for a chain). Every term of a
  // compact sum has the elements its template has, whatever its literals: a template with a
  // decision variable adds nothing to the constant term, any other (elements of placeholders
  // only) an unknown. Read from the templates, not from the terms, but for literals standing
  // alone as terms (`e + x[i] + 1.5`), whose values are summed, and for the other monomials,
  // which are read off every term.
  template <class P>
  std::optional<Polynomial> terms_after(const ast::TermSumNode<P>& sum, Polynomial total) {
    if (sum.count == 0) return total;
    bool literal_terms = false;
    for (std::uint32_t t = 0; t < sum.records->template_count(); ++t) {
      const ast::TermTemplate& term = sum.records->template_at(t);
      if (term.shape.form == ast::TermForm::Constant) {
        literal_terms = true;
        continue;
      }
      std::optional<Polynomial> c = child(term.term);
      if (!c) return std::nullopt;
      if (c->constant.kind != Constant::Kind::Zero) total.constant = Constant::unknown();
    }
    if (!literal_terms && !monomials_) return total;
    RecordsRead records = read_records(sum);
    if (!records.literals) return std::nullopt;
    total.constant = constraint_detection::plus(total.constant, *records.literals);
    total.rest.add(std::move(records.monomials));
    return total;
  }

  // A compact sum's records read: the sum of its literal terms (none when a node other than +
  // or - adds one) and, when read, the monomials of the others, each with its coefficient
  // signed as the node adding it and, with an element of a placeholder among its own, unknown.
  struct RecordsRead {
    std::optional<Constant> literals = Constant{};
    Monomials monomials;
  };

  template <class P>
  RecordsRead read_records(const ast::TermSumNode<P>& sum) {
    std::vector<TermPlan> plans;
    std::vector<NameKinds> kinds;
    // Whether each template has a coefficient: asked once a template, not once a record.
    std::vector<std::uint8_t> with_coefficient;
    for (std::uint32_t t = 0; t < sum.records->template_count(); ++t) {
      const ast::TermTemplate& term = sum.records->template_at(t);
      with_coefficient.push_back(ast::has_coefficient(term.shape.form));
      if (!monomials_) continue;
      plans.push_back(plan_of(term));
      kinds.push_back(name_kinds(plans.back()));
    }
    const Constant one = Constant::known(1);
    RecordsRead out{Constant{}, none()};
    out.monomials.reserve(sum.count);
    each_term_record(sum, [&](const ast::TermTemplate& term, const ast::TermValues& values) {
      const bool literal = term.shape.form == ast::TermForm::Constant;
      if (!literal && !out.monomials.known()) return true;
      Constant c = one;
      if (with_coefficient[values.template_id])
        c = Constant::known(term.shape.float_coefficient
                                ? values.float_coefficient()
                                : static_cast<double>(values.integer_coefficient()));
      if (ast::is_chain(sum.form)) {
        const ast::BinaryNumericOp op = term.op.inner;
        if (op == ast::BinaryNumericOp::Sub) {
          c = constraint_detection::negated(c);
        } else if (op != ast::BinaryNumericOp::Add) {
          if (literal) out.literals.reset();
          out.monomials = Monomials::unknown();
          return true;
        }
      }
      if (literal) {
        if (out.literals) out.literals = constraint_detection::plus(*out.literals, c);
        return true;
      }
      add_record(plans[values.template_id], kinds[values.template_id], term.shape, values, c,
                 out.monomials);
      return true;
    });
    return out;
  }

  // A record's monomial, `c` times its elements (unknown when one is not told apart).
  void add_record(const TermPlan& plan, const NameKinds& kinds, const ast::TermShape& shape,
                  const ast::TermValues& values, Constant c, Monomials& out) {
    if (!plan.readable) {
      out = Monomials::unknown();
      return;
    }
    std::array<std::uint32_t, 2> ids{};
    std::size_t variables = 0;
    std::size_t first = 0;
    for (std::size_t k = 0; k < plan.elements; ++k) {
      const std::size_t end = k == 0 ? shape.first_axes : shape.index_count;
      std::span<const std::int64_t> indices(values.indices.data() + first, end - first);
      first = end;
      bool natural = true;
      for (std::int64_t index : indices) natural = natural && index >= 0;
      const bool variable =
          kinds[k] == NameKind::BinaryVariable || kinds[k] == NameKind::OtherVariable;
      if (variable && natural) {
        ids[variables++] = numbered(plan.names[k], indices, kinds[k] == NameKind::BinaryVariable);
      } else if (kinds[k] == NameKind::Placeholder) {
        c = Constant::unknown();
      } else {
        out = Monomials::unknown();
        return;
      }
    }
    if (variables == 1) out.add_term(ids[0], std::nullopt, c);
    if (variables == 2) out.add_term(ids[0], ids[1], c);
  }

  static constexpr std::size_t kMostSharedMonomials = 64;
  static constexpr std::size_t kKeptBuckets = 256;

  const model::Namespace& ns_;
  bool monomials_;
  std::optional<std::size_t> most_terms_;
  bool long_sum_met_ = false;
  std::vector<std::vector<Pending<ast::TypedPhase>>> spare_typed_;
  std::vector<std::vector<Pending<ast::LatexPhase>>> spare_written_;
  std::vector<std::vector<Polynomial>> spare_lefts_;
  std::unordered_map<const void*, std::optional<Polynomial>> shared_;
  // The elements numbered first, each its variable, its number and its indices' place in
  // `few_indices_`; once they are kFewIds, every element through the table (element_numbers.h).
  struct FewId {
    std::uint32_t variable;
    std::uint32_t id;
    std::uint32_t first;
    std::uint32_t count;
  };
  static constexpr std::size_t kFewIds = 16;
  std::vector<FewId> few_ids_;
  std::vector<std::int64_t> few_indices_;
  bool numbered_by_table_ = false;
  bool table_first_ = false;  // number_through_table
  ElementNumbers ids_;
  std::unordered_map<std::string, std::uint32_t> text_keyed_ids_;
  std::vector<bool> binary_;
  std::vector<std::int64_t> indices_;  // the element's being read (element)
  support::InterruptCountdown countdown_;
  support::ReturnedStop stop_;
};

// The difference of the comparison's sides (`lhs - rhs`), its elements numbered by `reader`.
std::optional<Polynomial> difference_of(const model::SimpleComparison& comparison,
                                        PolynomialReader& reader) {
  // The reader walks the spine in a loop but recurses into right operands, which a tree may nest
  // as deep as it is long (`x[i] - (...)`).
  const support::OpenStopScope scope(reader.stop());
  std::optional<Polynomial> difference;
  try {
    difference = ast::run_guarded([&]() -> std::optional<Polynomial> {
      std::optional<Polynomial> left = reader.read(comparison.left()->inner);
      if (!left) return std::nullopt;
      std::optional<Polynomial> right = reader.read(comparison.right()->inner);
      if (!right) return std::nullopt;
      return PolynomialReader::plus(std::move(*left), PolynomialReader::negated(std::move(*right)));
    });
  } catch (const support::Interrupted&) {
    reader.stop().note();  // polled on the outermost spine, outside any child
  }
  if (reader.stop().stopped()) {
    reader.release_tables();
    throw support::Interrupted{};
  }
  return difference;
}

// Compact sums of up to this many terms are read term by term at once.
constexpr std::size_t kTermsReadAtOnce = 32;

// Whether a difference with this constant term and these possible signs is no side's.
bool no_side(model::ConstraintSense sense, const Constant& constant, SideSigns signs) {
  const bool plus_sum = signs.plus_sum && may_be(constant, -1);   // S - 1
  const bool minus_sum = signs.minus_sum && may_be(constant, 1);  // 1 - S
  switch (sense) {
    case model::ConstraintSense::LESS_THAN_EQUAL:
      return !plus_sum;
    case model::ConstraintSense::GREATER_THAN_EQUAL:
      return !minus_sum;
    case model::ConstraintSense::EQUAL:
      return !plus_sum && !minus_sum;
  }
  return false;
}

// The readers kept from one comparison to the next: of comparisons without a long compact sum,
// and of the others' constant terms and then their monomials (a loop's long rows one after
// another would otherwise grow their tables afresh each).
struct DifferenceReaders {
  explicit DifferenceReaders(const model::Namespace& ns)
      : whole(ns, true), constant(ns, false), full(ns, true) {
    whole.stop_at_sums_longer_than(kTermsReadAtOnce);
    full.number_through_table();
  }
  PolynomialReader whole;
  PolynomialReader constant;
  PolynomialReader full;
};

}  // namespace

DifferenceOfSides::DifferenceOfSides(const model::Namespace& ns, bool variables_fixed)
    : variables_fixed_(variables_fixed), reader_(std::make_shared<DifferenceReaders>(ns)) {}

DifferenceVerdict DifferenceOfSides::operator()(const model::SimpleComparison& comparison) {
  const bool variables_fixed = variables_fixed_;
  if (!std::holds_alternative<model::ComparisonShape::Scalar>(comparison.shape.node)) return {};
  const model::ConstraintSense sense = comparison.sense.inner;
  // A comparison that is no side is no tie either when it is an equality or its constant term
  // is known and not zero.
  auto verdict = [&](bool no_side, const Constant& constant) {
    return DifferenceVerdict{
        no_side, no_side && (sense == model::ConstraintSense::EQUAL || !may_be(constant, 0))};
  };
  auto signs_of = [&](const Polynomial& difference, const PolynomialReader& reader) {
    return difference.rest.side_signs([&](std::uint32_t id) { return reader.is_binary(id); },
                                      !variables_fixed);
  };
  // The constant term first, read without a term of a compact sum unless it is a literal: a
  // comparison with a constant term no side has (`sum(w[i] * x[i]) <= 25000`, a capacity, a
  // balance with a demand) is then no side, its terms unread. The constant term is the same
  // whether the monomials are read or not.
  DifferenceReaders& readers = *static_cast<DifferenceReaders*>(reader_.get());
  PolynomialReader& constant_reader = readers.constant;
  constant_reader.restart();
  std::optional<Polynomial> constant = difference_of(comparison, constant_reader);
  if (!constant) return {};
  if (no_side(sense, constant->constant, SideSigns{})) return verdict(true, constant->constant);
  // Then the monomials: of a comparison without a long compact sum by the reader of few terms,
  // of one with such a sum by the reader numbering its elements by the table.
  PolynomialReader& reader = readers.whole;
  reader.restart();
  std::optional<Polynomial> difference = difference_of(comparison, reader);
  if (!reader.long_sum_met()) {
    if (!difference) return {};
    return verdict(no_side(sense, difference->constant, signs_of(*difference, reader)),
                   difference->constant);
  }
  PolynomialReader& full_reader = readers.full;
  full_reader.restart();
  difference = difference_of(comparison, full_reader);
  if (!difference) return {};
  return verdict(no_side(sense, difference->constant, signs_of(*difference, full_reader)),
                 difference->constant);
}

}  // namespace bq::constraint_detection
