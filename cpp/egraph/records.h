// The engine-side expression language as values: expressions (`BQExpr`, sort "Expr"),
// dictionary entries, conditions, types, array dimensions and comprehensions, generic over
// the extension that supplies the payloads of folds, subscripts, memberships and extension
// nodes. Equality and the total order include the nonces of variables (so values differing
// only in a nonce stay distinct in ordered sets); `nonce_blind_equal` ignores them.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ast/latex_metadata.h"
#include "ast/leaf.h"
#include "egraph/finite_float.h"
#include "egraph/operators.h"
#include "egraph/variables.h"

namespace bq::egraph {

template <class X>
struct BQExpr;

// An owned child, copied deeply. Expressions and types copy and release their own children
// without recursion (see BQExpr), so a box of either is safe at any depth.
template <class T>
class Box {
 public:
  Box(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit by design
  Box(const Box& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  const T& operator*() const { return *p_; }
  T& operator*() { return *p_; }
  const T* operator->() const { return p_.get(); }
  T* operator->() { return p_.get(); }
  // Empty only after a move or take().
  bool has_value() const { return p_ != nullptr; }
  // The content's ownership, leaving the box empty (only for tearing a tree down).
  std::unique_ptr<T> take() { return std::move(p_); }

 private:
  std::unique_ptr<T> p_;
};

// Whether A is one of the alternatives of the variant V.
template <class A, class V>
inline constexpr bool kIsAlternativeOf = false;
template <class A, class... Ts>
inline constexpr bool kIsAlternativeOf<A, std::variant<Ts...>> = (std::is_same_v<A, Ts> || ...);

// The payload type of the plain extension's expression nodes: it has no values.
struct VarCantHappen {
  VarCantHappen() = delete;
};

template <class X>
struct BQExprPair;
template <class X>
struct Condition;
template <class X>
struct BQType;
template <class X>
struct ArrayDim;
template <class X>
using OptionalBQType = std::optional<BQType<X>>;

struct FoldRangeHint;

// Constraint detection and the stream optimisation of plain expressions.
struct PlainExtension {
  using XFold = ast::NoExt;
  using XSubscript = ast::NoExt;
  using XBQExpr = VarCantHappen;
  using XBelongTo = ast::NoExt;
};

// LaTeX refinement and analysis.
struct LatexExtension {
  using XFold = FoldRangeHint;
  using XSubscript = std::vector<ast::SubscriptStyle>;
  // A rendered LaTeX node; it travels through the engine as the string of its text.
  using XBQExpr = ast::LatexNode;
  using XBelongTo = ast::SetKind;
};

// Where an expression node was last interned (egraph/tree/interned_terms.h): the
// store's serial and the node's term there. A cache that lets a store intern a parent without
// walking children it has seen; equality, order, hashes and copies ignore it, and a moved
// node keeps it (its content is unchanged).
struct InternSlot {
  std::uint32_t store = 0;  // 0: none
  std::uint32_t term = 0;
};

template <class X>
struct BQExpr {
  using Self = BQExpr;
  struct Var {
    egraph::Var var;
  };
  struct FVar {
    support::Symbol name;
  };
  struct Scalar {
    F64WithFinF64Ops value;
  };
  struct Str {
    std::string value;
  };
  struct Bool {
    bool value = false;
  };
  struct Nothing {};
  struct Tuple {
    std::vector<Self> items;
  };
  struct List {
    std::vector<Self> items;
  };
  struct Dict {
    std::vector<BQExprPair<X>> entries;
  };
  struct SetComprehension {
    Box<Self> term;
    std::vector<Condition<X>> conditions;
  };
  struct Slice {
    Box<Self> start, end, step;
  };
  struct Call {
    MathPrimOp function;
    std::vector<Self> args;
  };
  struct Fold {
    ast::OverloadedFoldOp op;
    std::vector<Condition<X>> conditions;
    Box<Self> body;
    Box<typename X::XFold> ext;
  };
  struct TensorFold {
    ast::OverloadedFoldOp op;
    Box<Self> operand;
    std::vector<Self> axis;
    Box<typename X::XFold> ext;
  };
  struct Bin {
    Box<Self> lhs;
    MathBinOp op;
    Box<Self> rhs;
  };
  struct Lam {
    Box<Self> pattern;
    Box<Self> body;
    Box<OptionalBQType<X>> type_hint;
  };
  struct App {
    Box<Self> function;
    Box<Self> arg;
  };
  struct Subscript {
    Box<Self> base;
    std::vector<Self> subscripts;
    Box<typename X::XSubscript> ext;
  };
  struct Sig {
    Box<BQType<X>> sig;
    Box<Self> body;
  };
  struct Ext {
    Box<typename X::XBQExpr> payload;
  };

  using Node =
      std::variant<Var, FVar, Scalar, Str, Bool, Nothing, Tuple, List, Dict, SetComprehension,
                   Slice, Call, Fold, TensorFold, Bin, Lam, App, Subscript, Sig, Ext>;
  Node node;
  mutable InternSlot interned;

  BQExpr() : node(Nothing{}) {}
  template <class A>
  requires kIsAlternativeOf<std::remove_cvref_t<A>, Node> BQExpr(A&& alternative)  // NOLINT
      : node(std::forward<A>(alternative)) {}
  // Copying and destroying work without recursion (records.cpp): a chain of 10^5 nested
  // expressions is copied on the large stack and released through a work list.
  BQExpr(const BQExpr& other);
  BQExpr(BQExpr&&) noexcept = default;
  BQExpr& operator=(const BQExpr& other);
  BQExpr& operator=(BQExpr&&) noexcept = default;
  ~BQExpr();
};

template <class X>
struct Condition {
  struct Let {
    BQExpr<X> lhs, rhs;
  };
  struct BelongTo {
    BQExpr<X> element, set;
    Box<typename X::XBelongTo> ext;
  };
  struct SuchThat {
    BQExpr<X> condition;
  };
  std::variant<Let, BelongTo, SuchThat> node;
};

template <class X>
struct BQExprPair {
  BQExpr<X> key, value;
};

template <class X>
struct BQType {
  using Self = BQType;
  struct Bool {};
  struct String {};
  struct LiteralString {
    std::vector<std::string> literals;
  };
  struct CategoryLabel {
    std::string name;
  };
  struct Scalar {
    ast::ScalarKind kind;
    ast::Stage mode;
  };
  struct RangeNat {
    Box<BQExpr<X>> bound;
  };
  struct ElementOf {
    Box<BQExpr<X>> set;
  };
  struct ArrayLike {
    Box<Self> element;
    std::vector<ArrayDim<X>> shape;
    bool jagged = false;
  };
  struct TotalDict {
    Box<Self> element, keys;
  };
  struct PartialDict {
    Box<Self> element, keys;
  };
  struct Tuple {
    std::vector<Self> items;
  };
  struct Stream {
    Box<Self> element;
  };
  struct Arrow {
    Box<Self> domain, codomain;
  };
  struct Comparison {
    Box<Self> lhs, rhs;
  };
  struct Bottom {};
  struct Slice {};
  struct Other {
    std::string text;
  };

  using Node = std::variant<Bool, String, LiteralString, CategoryLabel, Scalar, RangeNat, ElementOf,
                            ArrayLike, TotalDict, PartialDict, Tuple, Stream, Arrow, Comparison,
                            Bottom, Slice, Other>;
  Node node;

  BQType() : node(Bottom{}) {}
  template <class A>
  requires kIsAlternativeOf<std::remove_cvref_t<A>, Node> BQType(A&& alternative)  // NOLINT
      : node(std::forward<A>(alternative)) {}
  // As for BQExpr: no recursion in copies and teardown.
  BQType(const BQType& other);
  BQType(BQType&&) noexcept = default;
  BQType& operator=(const BQType& other);
  BQType& operator=(BQType&&) noexcept = default;
  ~BQType();
};

template <class X>
struct ArrayDim {
  struct InferredFromData {};
  struct Fixed {
    BQType<X> type;
  };
  struct AtMost {
    BQType<X> type;
  };
  std::variant<InferredFromData, Fixed, AtMost> node;
};

template <class X>
struct Comprehension {
  BQExpr<X> term;
  std::vector<Condition<X>> conditions;
};

// The optional range hint of the LaTeX extension's folds: one dimension per bound variable.
struct FoldRangeHint {
  std::optional<std::vector<ArrayDim<LatexExtension>>> dims;
};

enum class Nonces : bool { Compared, Ignored };

// The total order (variant first, then fields in declaration order; lists element-wise with
// the shorter first; symbols by interned identity); with Nonces::Ignored the nonce-blind one.
template <class X>
std::weak_ordering compare(const BQExpr<X>& a, const BQExpr<X>& b, Nonces n = Nonces::Compared);
template <class X>
std::weak_ordering compare(const Condition<X>& a, const Condition<X>& b,
                           Nonces n = Nonces::Compared);
template <class X>
std::weak_ordering compare(const BQExprPair<X>& a, const BQExprPair<X>& b,
                           Nonces n = Nonces::Compared);
template <class X>
std::weak_ordering compare(const BQType<X>& a, const BQType<X>& b, Nonces n = Nonces::Compared);
template <class X>
std::weak_ordering compare(const ArrayDim<X>& a, const ArrayDim<X>& b, Nonces n = Nonces::Compared);
template <class X>
std::weak_ordering compare(const Comprehension<X>& a, const Comprehension<X>& b,
                           Nonces n = Nonces::Compared);

#define BQ_EGRAPH_RECORD_OPERATORS(Record)                                 \
  template <class X>                                                       \
  bool operator==(const Record<X>& a, const Record<X>& b) {                \
    return compare(a, b) == 0;                                             \
  }                                                                        \
  template <class X>                                                       \
  std::weak_ordering operator<=>(const Record<X>& a, const Record<X>& b) { \
    return compare(a, b);                                                  \
  }                                                                        \
  template <class X>                                                       \
  bool nonce_blind_equal(const Record<X>& a, const Record<X>& b) {         \
    return compare(a, b, Nonces::Ignored) == 0;                            \
  }
BQ_EGRAPH_RECORD_OPERATORS(BQExpr)
BQ_EGRAPH_RECORD_OPERATORS(Condition)
BQ_EGRAPH_RECORD_OPERATORS(BQExprPair)
BQ_EGRAPH_RECORD_OPERATORS(BQType)
BQ_EGRAPH_RECORD_OPERATORS(ArrayDim)
BQ_EGRAPH_RECORD_OPERATORS(Comprehension)
#undef BQ_EGRAPH_RECORD_OPERATORS

// Hashes that agree with == and with nonce_blind_equal (record_hash.cpp): a variable
// hashes its name and suffix only, a scalar as its float with both zeros alike.
template <class X>
std::size_t hash_value(const BQExpr<X>& e);
template <class X>
std::size_t hash_value(const Condition<X>& c);
template <class X>
std::size_t hash_value(const BQExprPair<X>& p);
template <class X>
std::size_t hash_value(const BQType<X>& t);
template <class X>
std::size_t hash_value(const ArrayDim<X>& d);

// The hasher of hash maps and sets keyed by records.
struct RecordHash {
  template <class T>
  std::size_t operator()(const T& value) const {
    return hash_value(value);
  }
};

// Conversions into BQExpr.
template <class X>
BQExpr<X> bq_expr_from(const Var& var) {
  return {typename BQExpr<X>::Var{var}};
}
template <class X>
BQExpr<X> bq_expr_from(F64WithFinF64Ops v) {
  return {typename BQExpr<X>::Scalar{v}};
}
template <class X>
BQExpr<X> bq_expr_from(std::string s) {
  return {typename BQExpr<X>::Str{std::move(s)}};
}
template <class X>
BQExpr<X> bq_expr_from(bool b) {
  return {typename BQExpr<X>::Bool{b}};
}

}  // namespace bq::egraph
