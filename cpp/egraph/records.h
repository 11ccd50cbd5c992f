// The engine-side expression language as values: expressions (`BQExpr`, sort "Expr"),
// dictionary entries, conditions, types, array dimensions and comprehensions, generic over
// the extension that supplies the payloads of folds, subscripts, memberships and extension
// nodes. Equality and the total order include the nonces of variables (so values differing
// only in a nonce stay distinct in ordered sets); `nonce_blind_equal` ignores them.
#pragma once

#include <compare>
#include <memory>
#include <optional>
#include <string>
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

// Releases a box's content; expressions release their chains of children iteratively, so
// that dropping a very deep expression cannot overflow the stack.
template <class T>
void release_box(std::unique_ptr<T> content) {}
template <class X>
void release_box(std::unique_ptr<BQExpr<X>> content);

// An owned child, copied deeply.
template <class T>
class Box {
 public:
  Box(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit by design
  Box(const Box& other) : p_(std::make_unique<T>(*other.p_)) {}
  Box(Box&&) noexcept = default;
  ~Box() {
    if (p_) release_box(std::move(p_));
  }
  Box& operator=(const Box& other) {
    p_ = std::make_unique<T>(*other.p_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  const T& operator*() const { return *p_; }
  T& operator*() { return *p_; }
  const T* operator->() const { return p_.get(); }
  T* operator->() { return p_.get(); }
  // The content's ownership, leaving the box empty (only for releasing it).
  std::unique_ptr<T> take() { return std::move(p_); }

 private:
  std::unique_ptr<T> p_;
};

// The payload type of the plain extension's expression nodes: it has no values.
struct VarCantHappen {
  VarCantHappen() = delete;
};
// A piece of LaTeX carried as text (the LaTeX extension's expression nodes).
struct RawLaTeX {
  std::string text;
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
  using XBQExpr = RawLaTeX;
  using XBelongTo = ast::SetKind;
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

  std::variant<Var, FVar, Scalar, Str, Bool, Nothing, Tuple, List, Dict, SetComprehension, Slice,
               Call, Fold, TensorFold, Bin, Lam, App, Subscript, Sig, Ext>
      node;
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

  std::variant<Bool, String, LiteralString, CategoryLabel, Scalar, RangeNat, ElementOf, ArrayLike,
               TotalDict, PartialDict, Tuple, Stream, Arrow, Comparison, Bottom, Slice, Other>
      node;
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
