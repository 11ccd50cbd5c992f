// The expression tree of a model, generic over the phase (see phase.h). Trees are immutable
// and shared: every child is an ExprRef, a shared cell holding a located node, and rewrites
// build new nodes. The variant index of AstExpr::node is the node's tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ast/boxed.h"
#include "ast/leaf.h"
#include "ast/literal_text.h"
#include "ast/located.h"
#include "ast/operand_count.h"
#include "ast/operators.h"
#include "ast/phase.h"
#include "ast/rc.h"
#include "ast/small_list.h"
#include "ast/type.h"
#include "support/hash_index.h"
#include "support/interner.h"

namespace bq::ast {

template <class P>
struct Pattern;
template <class P>
using PatternRef = Rc<Located<Pattern<P>>>;
template <class P>
struct TermSumNode;
struct TextListTexts;

// The display name proposed for a pattern variable; never compared.
struct IrrelevantName {
  support::Symbol name;
  friend bool operator==(const IrrelevantName&, const IrrelevantName&) { return true; }
};

// The binder pattern of a Lam.
template <class P>
struct Pattern {
  using Ext = typename P::Ext;

  // A binding position; the name hint takes no part in equality.
  struct BVar {
    std::uint64_t var_offset = 0;
    std::optional<Located<IrrelevantName>> name_hint;
    Ext ext;
    bool operator==(const BVar& o) const { return var_offset == o.var_offset && ext == o.ext; }
    auto fields() const { return std::tie(var_offset, ext); }
  };
  // A variable still written by name (the pattern is not closed yet).
  struct FVar {
    support::Symbol var;
    Ext ext;
    bool operator==(const FVar&) const = default;
    auto fields() const { return std::tie(var, ext); }
  };
  // Destructures a tuple, member by member.
  struct Tuple {
    std::vector<PatternRef<P>> patterns;
    Ext ext;
    bool operator==(const Tuple&) const = default;
    auto fields() const { return std::tie(patterns, ext); }
  };

  using Variant = std::variant<BVar, FVar, Tuple>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> Pattern(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)

  template <class V>
  const V* get_if() const {
    return std::get_if<V>(&node);
  }
  const Ext& ext() const;

  bool operator==(const Pattern&) const = default;
};

// The value of a Literal node; each payload is located, and carries the phase's extension.
template <class P>
struct LiteralValue {
  using Ext = typename P::ValueExt;

  struct Integer {
    Located<std::int64_t> value;
    Ext ext;
    bool operator==(const Integer&) const = default;
    auto fields() const { return std::tie(value, ext); }
  };
  struct Float {
    Located<double> value;  // compared by IEEE equality: NaN equals nothing
    Ext ext;
    bool operator==(const Float&) const = default;
    auto fields() const { return std::tie(value, ext); }
  };
  struct String {
    Located<LiteralText> value;
    Ext ext;
    String(Located<LiteralText> value, Ext ext) : value(std::move(value)), ext(std::move(ext)) {}
    String(Located<std::string> text, Ext ext)
        : value{LiteralText(std::move(text.inner)), std::move(text.src_span)},
          ext(std::move(ext)) {}
    bool operator==(const String&) const = default;
    auto fields() const { return std::tie(value, ext); }
  };
  struct Bool {
    Located<bool> value;
    Ext ext;
    bool operator==(const Bool&) const = default;
    auto fields() const { return std::tie(value, ext); }
  };

  using Variant = std::variant<Integer, Float, String, Bool>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> LiteralValue(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)
  // One alternative built from its parts where the value holds it.
  template <class V, class... Parts>
  LiteralValue(std::in_place_type_t<V> alternative, Parts&&... parts)
      : node(alternative, std::forward<Parts>(parts)...) {}

  template <class V>
  const V* get_if() const {
    return std::get_if<V>(&node);
  }

  bool operator==(const LiteralValue&) const = default;
};

// Bounds of a Range node.
template <class P>
struct RangeSpec {
  struct To {
    ExprRef<P> stop;
    bool operator==(const To&) const = default;
    auto fields() const { return std::tie(stop); }
  };
  struct FromTo {
    ExprRef<P> start;
    ExprRef<P> stop;
    bool operator==(const FromTo&) const = default;
    auto fields() const { return std::tie(start, stop); }
  };
  struct FromToStep {
    ExprRef<P> start;
    ExprRef<P> stop;
    ExprRef<P> step;
    bool operator==(const FromToStep&) const = default;
    auto fields() const { return std::tie(start, stop, step); }
  };

  using Variant = std::variant<To, FromTo, FromToStep>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> RangeSpec(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)

  bool operator==(const RangeSpec&) const = default;
};

// Bounds of a slice; each may be absent.
template <class P>
struct SliceSpec {
  std::optional<ExprRef<P>> start;
  std::optional<ExprRef<P>> stop;
  std::optional<ExprRef<P>> step;

  bool operator==(const SliceSpec&) const = default;
  auto fields() const { return std::tie(start, stop, step); }
};

// The record of an OverloadedComparison node.
template <class P>
struct Comparison {
  Located<ComparisonOp> operator_;
  ExprRef<P> lhs;
  ExprRef<P> rhs;
  typename P::Ext ext;

  bool operator==(const Comparison&) const = default;
  auto fields() const { return std::tie(operator_, lhs, rhs, ext); }
};

// The entries of a Dict node: an insertion-ordered map from key to value expression, keys
// hashed and compared without spans. Equality ignores the order of entries. Held through one
// word (none for an empty map): a Dict is rare, and its map in place would widen every node.
template <class P>
class DictEntries {
 public:
  using Entry = std::pair<ExprRef<P>, ExprRef<P>>;

  DictEntries() = default;
  // Inserts in order; a key equal to an earlier one keeps the earlier key and position and
  // takes the new value.
  explicit DictEntries(std::vector<Entry> entries);
  DictEntries(const DictEntries& other)
      : map_(other.map_ == nullptr ? nullptr : std::make_unique<Map>(*other.map_)) {}
  DictEntries(DictEntries&&) noexcept = default;
  DictEntries& operator=(const DictEntries& other) {
    DictEntries copy(other);
    map_ = std::move(copy.map_);
    return *this;
  }
  DictEntries& operator=(DictEntries&&) noexcept = default;

  const std::vector<Entry>& entries() const {
    return map_ == nullptr ? no_entries() : map_->entries;
  }
  std::size_t size() const { return entries().size(); }
  bool empty() const { return entries().empty(); }
  auto begin() const { return entries().begin(); }
  auto end() const { return entries().end(); }
  // The value stored under a key equal to `key`, or null.
  const ExprRef<P>* find(const AstExpr<P>& key) const;

  bool operator==(const DictEntries& other) const;

  // Hands the entries over (leaving this map empty); only for tearing down trees.
  std::vector<Entry> take_entries() && {
    if (map_ == nullptr) return {};
    std::vector<Entry> taken = std::move(map_->entries);
    map_.reset();
    return taken;
  }

 private:
  struct Map {
    std::vector<Entry> entries;
    support::HashIndex index;  // span-blind hashes of the keys
  };
  static const std::vector<Entry>& no_entries() {
    static const std::vector<Entry> kNone;
    return kNone;
  }
  std::size_t position_of(const AstExpr<P>& key, std::size_t key_hash) const;

  std::unique_ptr<Map> map_;
};

// The indices of a subscript, the first two inline: a subscript written in a row, x[i] or
// x[u, c], allocates nothing for them. A third inline would widen every node of every phase (a
// Python loop keeps a cell per node it writes): x[i, j, t] keeps its indices in a block of their
// own.
inline constexpr std::size_t kInlineSubscriptItems = 2;
template <class P>
using SubscriptItems = SmallList<ExprRef<P>, kInlineSubscriptItems>;

template <class P>
struct AstExpr {
  using Phase = P;
  using Ext = typename P::Ext;
  using Ref = ExprRef<P>;

  struct Literal {
    Located<LiteralValue<P>> literal;
    Ext ext;
    bool operator==(const Literal&) const = default;
    auto fields() const { return std::tie(literal, ext); }
  };
  struct FVar {
    support::Symbol name;
    Ext ext;
    // Keeps a leased name alive (the fresh parameter a Python callable is called with, see
    // support::SymbolLease) as long as a node naming it does; empty for lasting names. Not a
    // field: it takes no part in equality, hashing or the forms of the node.
    support::SymbolLease lease;
    FVar() = default;
    FVar(support::Symbol name, Ext ext = {}, support::SymbolLease lease = {})
        : name(name), ext(std::move(ext)), lease(std::move(lease)) {}
    bool operator==(const FVar&) const = default;
    auto fields() const { return std::tie(name, ext); }
  };
  struct BVar {
    BoundVar index;
    Ext ext;
    bool operator==(const BVar&) const = default;
    auto fields() const { return std::tie(index, ext); }
  };
  struct Sig {
    Ref body;
    TypeRef<P> sig;
    Ext ext;
    bool operator==(const Sig&) const = default;
    auto fields() const { return std::tie(body, sig, ext); }
  };
  struct Tuple {
    std::vector<Ref> components;
    Ext ext;
    bool operator==(const Tuple&) const = default;
    auto fields() const { return std::tie(components, ext); }
  };
  struct List {
    std::vector<Ref> elements;
    Ext ext;
    bool operator==(const List&) const = default;
    auto fields() const { return std::tie(elements, ext); }
  };
  struct Dict {
    DictEntries<P> entries;
    Ext ext;
    bool operator==(const Dict&) const = default;
    auto fields() const { return std::tie(entries, ext); }
  };
  // Its bounds are boxed: three optional children in place would widen every node.
  struct Slice {
    Boxed<Located<SliceSpec<P>>> spec;
    Ext ext;
    bool operator==(const Slice&) const = default;
    auto fields() const { return std::tie(*spec, ext); }
  };
  struct Lam {
    PatternRef<P> pattern;
    std::optional<TypeRef<P>> type_hint;
    Ref body;
    Ext ext;
    bool operator==(const Lam&) const = default;
    auto fields() const { return std::tie(pattern, type_hint, body, ext); }
  };
  struct App {
    Ref lhs;
    Ref rhs;
    Ext ext;
    bool operator==(const App&) const = default;
    auto fields() const { return std::tie(lhs, rhs, ext); }
  };
  struct IterCategoryLabels {
    support::Symbol name;
    Ext ext;
    bool operator==(const IterCategoryLabels&) const = default;
    auto fields() const { return std::tie(name, ext); }
  };
  struct CategoryLabelCount {
    support::Symbol name;
    Ext ext;
    bool operator==(const CategoryLabelCount&) const = default;
    auto fields() const { return std::tie(name, ext); }
  };
  struct OverloadedShapeOp {
    Located<ShapeOp> operator_;
    Ref arg;
    Ext ext;
    bool operator==(const OverloadedShapeOp&) const = default;
    auto fields() const { return std::tie(operator_, arg, ext); }
  };
  struct OverloadedUnaryNumeric {
    Located<UnaryNumericOp> operator_;
    Ref arg;
    Ext ext;
    bool operator==(const OverloadedUnaryNumeric&) const = default;
    auto fields() const { return std::tie(operator_, arg, ext); }
  };
  struct OverloadedUnaryLogical {
    Located<UnaryLogicalOp> operator_;
    Ref arg;
    Ext ext;
    bool operator==(const OverloadedUnaryLogical&) const = default;
    auto fields() const { return std::tie(operator_, arg, ext); }
  };
  struct OverloadedBinaryLogical {
    Located<BinaryLogicalOp> operator_;
    Ref lhs;
    Ref rhs;
    Ext ext;
    bool operator==(const OverloadedBinaryLogical&) const = default;
    auto fields() const { return std::tie(operator_, lhs, rhs, ext); }
  };
  struct OverloadedBinaryNumeric {
    Located<BinaryNumericOp> operator_;
    Ref lhs;
    Ref rhs;
    Ext ext;
    // An addition's operands, when its builder counted them (operand_count.h). Not a field: it
    // takes no part in equality, hashing or the forms of the node, and a rebuilt node has none.
    OperandCount operands{};
    bool operator==(const OverloadedBinaryNumeric&) const = default;
    auto fields() const { return std::tie(operator_, lhs, rhs, ext); }
  };
  // One unnamed field; the extension sits inside the record.
  struct OverloadedComparison {
    Comparison<P> comparison;
    bool operator==(const OverloadedComparison&) const = default;
    auto fields() const { return std::tie(comparison); }
  };
  struct OverloadedNumericFold {
    Located<OverloadedFoldOp> operator_;
    Ref operand;
    Ext ext;
    bool operator==(const OverloadedNumericFold&) const = default;
    auto fields() const { return std::tie(operator_, operand, ext); }
  };
  struct FoldTensorLike {
    Located<OverloadedFoldOp> operator_;
    Ref arg;
    std::optional<std::vector<Located<std::uint64_t>>> axis;
    Ext ext;
    bool operator==(const FoldTensorLike&) const = default;
    auto fields() const { return std::tie(operator_, arg, axis, ext); }
  };
  struct Map {
    Ref func;
    Ref arg;
    Ext ext;
    bool operator==(const Map&) const = default;
    auto fields() const { return std::tie(func, arg, ext); }
  };
  struct Roll {
    Ref array;
    Ref offset;
    std::optional<std::uint64_t> axis;
    Ext ext;
    bool operator==(const Roll&) const = default;
    auto fields() const { return std::tie(array, offset, axis, ext); }
  };
  struct Filter {
    Ref predicate;
    Ref operand;
    Ext ext;
    bool operator==(const Filter&) const = default;
    auto fields() const { return std::tie(predicate, operand, ext); }
  };
  struct FlatMap {
    Ref func;
    Ref arg;
    Ext ext;
    bool operator==(const FlatMap&) const = default;
    auto fields() const { return std::tie(func, arg, ext); }
  };
  struct Rows {
    Ref array;
    Ext ext;
    bool operator==(const Rows&) const = default;
    auto fields() const { return std::tie(array, ext); }
  };
  struct Indices {
    Ref array;
    Ext ext;
    bool operator==(const Indices&) const = default;
    auto fields() const { return std::tie(array, ext); }
  };
  struct Enumerate {
    Ref operand;
    Ext ext;
    bool operator==(const Enumerate&) const = default;
    auto fields() const { return std::tie(operand, ext); }
  };
  struct NDEnumerate {
    Ref operand;
    Ext ext;
    bool operator==(const NDEnumerate&) const = default;
    auto fields() const { return std::tie(operand, ext); }
  };
  struct Subscript {
    Ref body;
    Located<SubscriptItems<P>> subscripts;
    Ext ext;
    bool operator==(const Subscript&) const = default;
    auto fields() const { return std::tie(body, subscripts, ext); }
  };
  struct ToStream {
    Ref operand;
    Ext ext;
    bool operator==(const ToStream&) const = default;
    auto fields() const { return std::tie(operand, ext); }
  };
  struct Unique {
    Ref operand;
    Ext ext;
    bool operator==(const Unique&) const = default;
    auto fields() const { return std::tie(operand, ext); }
  };
  struct DictOp {
    Located<DictOpKind> operator_;
    Ref dict;
    Ext ext;
    bool operator==(const DictOp&) const = default;
    auto fields() const { return std::tie(operator_, dict, ext); }
  };
  struct Range {
    RangeSpec<P> spec;
    Ext ext;
    bool operator==(const Range&) const = default;
    auto fields() const { return std::tie(spec, ext); }
  };
  struct GenArray {
    Ref func;
    std::vector<Ref> shape;
    Ext ext;
    bool operator==(const GenArray&) const = default;
    auto fields() const { return std::tie(func, shape, ext); }
  };
  struct GenDict {
    Ref key_set;
    Ref func;
    Ext ext;
    bool operator==(const GenDict&) const = default;
    auto fields() const { return std::tie(key_set, func, ext); }
  };
  // A long linear sum kept compact (term_sum.h): it stands for the chain of additions or the
  // fold over a list it expands to, and `ext` is that tree's root annotation. Deliberately
  // without `fields()`: a pass over nodes handles it explicitly, natively or by expanding it.
  struct TermSum {
    std::shared_ptr<const TermSumNode<P>> sum;
    Ext ext;
    // The trees they stand for are equal.
    bool operator==(const TermSum& other) const;
  };
  // A long list of string literals kept as its texts (text_list.h): it stands for the List of
  // those literals, and `ext` is that List's annotation. Deliberately without `fields()`, as
  // TermSum.
  struct TextList {
    std::shared_ptr<const TextListTexts> texts;
    Ext ext;
    // The Lists they stand for are equal.
    bool operator==(const TextList& other) const;
  };

  // Declaration order is tag order.
  using Variant =
      std::variant<Literal, FVar, BVar, Sig, Tuple, List, Dict, Slice, Lam, App, IterCategoryLabels,
                   CategoryLabelCount, OverloadedShapeOp, OverloadedUnaryNumeric,
                   OverloadedUnaryLogical, OverloadedBinaryLogical, OverloadedBinaryNumeric,
                   OverloadedComparison, OverloadedNumericFold, FoldTensorLike, Map, Roll, Filter,
                   FlatMap, Rows, Indices, Enumerate, NDEnumerate, Subscript, ToStream, Unique,
                   DictOp, Range, GenArray, GenDict, TermSum, TextList>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> AstExpr(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)
  // One alternative built from its parts where the node holds it (node_in_cell).
  template <class V, class... Parts>
  AstExpr(std::in_place_type_t<V> alternative, Parts&&... parts)
      : node(alternative, std::forward<Parts>(parts)...) {}
  // Copy and move construction are compiled once per phase (tree_<phase>.cpp): inline, every
  // file that copies a node would generate them for all 35 alternatives. The assignments,
  // seldom used, stay inline, so that only their users pay for them.
  AstExpr(const AstExpr&);
  AstExpr(AstExpr&&) noexcept;
  AstExpr& operator=(const AstExpr&) = default;
  AstExpr& operator=(AstExpr&&) = default;
  // Tears the tree down without recursion, so that dropping a very deep tree (a long chain
  // of additions built in a loop) cannot exhaust the stack.
  ~AstExpr();

  std::size_t tag() const { return node.index(); }
  template <class V>
  bool is() const {
    return std::holds_alternative<V>(node);
  }
  template <class V>
  const V* get_if() const {
    return std::get_if<V>(&node);
  }

  // The node's extension value (for OverloadedComparison, the one inside its record).
  const Ext& ext() const;

  // Span-blind structural equality; the extension is compared after the other fields.
  bool operator==(const AstExpr& other) const;
};

inline constexpr std::size_t kAstExprVariantCount = 37;

template <class P>
using LocatedExpr = Located<AstExpr<P>>;

// Wraps a node with a span into a shared child cell.
template <class P>
ExprRef<P> located_expr(AstExpr<P> node, SrcSpan span = {}) {
  // Built in the cell: the node, a large variant, is moved once.
  return ExprRef<P>::adopt(make_cell<Located<AstExpr<P>>>(std::move(node), std::move(span)));
}

// The same for one alternative (`AstExpr<P>::Literal{...}`), built in the cell: no node is
// moved or destroyed on the way, which a row of a Python loop, a few nodes a call, notices.
template <class P, class Alternative>
requires std::is_constructible_v<typename AstExpr<P>::Variant, Alternative &&> ExprRef<P>
located_node(Alternative&& alternative, SrcSpan span = {}) {
  return ExprRef<P>::adopt(
      make_cell<Located<AstExpr<P>>>(std::forward<Alternative>(alternative), std::move(span)));
}

// `Alternative(parts...)` built in its cell, where located_node moves a finished alternative in:
// a part may be a maker (a value whose conversion gives the part), which the conversion then
// makes in place too.
template <class P, class Alternative, class... Parts>
ExprRef<P> node_in_cell(SrcSpan span, Parts&&... parts) {
  struct InCell {
    std::tuple<Parts&&...> parts;
    operator AstExpr<P>() && {  // NOLINT(implicit)
      return std::apply(
          [](Parts&&... p) {
            return AstExpr<P>(std::in_place_type<Alternative>, std::forward<Parts>(p)...);
          },
          std::move(parts));
    }
  };
  return ExprRef<P>::adopt(make_cell<Located<AstExpr<P>>>(
      InCell{std::forward_as_tuple(std::forward<Parts>(parts)...)}, std::move(span)));
}

template <class P>
std::size_t hash_value(const AstExpr<P>& expr);
template <class P>
std::size_t hash_value(const Pattern<P>& pattern);

// Span-blind hashing and equality of child cells, for hash maps keyed by expressions.
template <class P>
struct ExprRefHash {
  std::size_t operator()(const ExprRef<P>& e) const { return hash_value(e->inner); }
};
template <class P>
struct ExprRefEqual {
  bool operator()(const ExprRef<P>& a, const ExprRef<P>& b) const { return a->inner == b->inner; }
};

// Whether a typed node of the given tag carries WithTypeAndDictionary (else WithType).
bool typed_tag_has_dictionary(std::size_t tag);

using LatexExpr = AstExpr<LatexPhase>;
using TypedExpr = AstExpr<TypedPhase>;
using PlainExpr = AstExpr<PlainPhase>;

// The members defined outside this header are compiled once per phase, in tree_<phase>.cpp and
// drop.cpp. No `extern template` here: it would make every includer instantiate the classes of
// all three phases, where most use one.

}  // namespace bq::ast
