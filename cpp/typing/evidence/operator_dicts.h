// The evidence of the overloaded operators: which case of the rule applies and how the
// operation reaches the scalars inside its operands. Element-level cases are kept in shared
// cells (`rec`), so a case is as deep as the operand types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <variant>

#include "ast/operators.h"
#include "support/interner.h"
#include "typing/evidence/specs.h"

namespace bq::typing {

using ast::Rc;
using TypeCell = ast::TypedTypeRef;                     // a type without span
using LocatedTypeCell = ast::TypeRef<ast::TypedPhase>;  // a located type

// Unary numeric operators: the operand's own spec (not the result's) and the element case.
struct UnaryNumericDict {
  // The recursion ends here: this is the one case without `inner`, so every chain of Tensor and
  // Jagged cases finishes with a scalar kind.
  struct Scalar {
    ast::ScalarKind kind = ast::ScalarKind::Float;
    bool operator==(const Scalar&) const = default;
    auto fields() const { return std::tie(kind); }
  };
  // One layer of array around the element case. A tensor whose elements are tensors of floats
  // gives Tensor{outer spec, Tensor{inner spec, Scalar{Float}}}.
  struct Tensor {
    ast::TensorSpec<ast::TypedPhase> spec;
    // Held through a handle because the enclosing struct is still incomplete here and could not
    // contain itself by value.
    Rc<UnaryNumericDict> inner;
    bool operator==(const Tensor&) const = default;
    // The tuple holds references to the members, in declaration order, so it must not outlive the
    // record.
    auto fields() const { return std::tie(spec, inner); }
  };
  struct Jagged {
    ast::JaggedSpec<ast::TypedPhase> spec;
    Rc<UnaryNumericDict> inner;
    bool operator==(const Jagged&) const = default;
    auto fields() const { return std::tie(spec, inner); }
  };

  using Variant = std::variant<Scalar, Tensor, Jagged>;
  // Equality compares the active alternative first and its contents second, so a Tensor and a
  // Jagged case never compare equal, whatever they hold.
  Variant node;

  // Lets a case convert implicitly to the dict, so a function can simply return a case. Without
  // the constraint, copying from a non-const dict would prefer this template to the copy
  // constructor and then fail to build `node`. Declaring it also removes the default constructor,
  // so a dict always starts from a case.
  template <class V>
  requires std::is_constructible_v<Variant, V&&> UnaryNumericDict(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)
  bool operator==(const UnaryNumericDict&) const = default;
};

// Logical negation applies to truth values only.
enum class UnaryLogicalDict : std::uint8_t { Bool = 0 };
// A binary logical operator works on truth values or on sets (streams).
enum class BinaryLogicalDict : std::uint8_t { Bool = 0, Stream = 1 };

// One flag covers both operands: there is no value for a truth value combined with a set, so the
// caller must have settled on one reading for the pair.
inline BinaryLogicalDict binary_logical_dict(bool on_sets) {
  return on_sets ? BinaryLogicalDict::Stream : BinaryLogicalDict::Bool;
}

// The shapes the element-level cases share, declared as distinct records per variant (a
// variant may hold two of one shape). `Case` is the enclosing case type.
#define BQ_DICT_CASE(Name, Case)                                \
  struct Name {                                                 \
    LocatedTypeCell key;                                        \
    LocatedTypeCell value;                                      \
    Rc<Case> inner;                                             \
    bool operator==(const Name&) const = default;               \
    auto fields() const { return std::tie(key, value, inner); } \
  }
// The body ends without a semicolon, which the use site supplies. `spec` comes first both in brace
// initialization and in `fields()`.
#define BQ_SPEC_CASE(Name, Case)                          \
  struct Name {                                           \
    TensorLikeSpec spec;                                  \
    Rc<Case> inner;                                       \
    bool operator==(const Name&) const = default;         \
    auto fields() const { return std::tie(spec, inner); } \
  }
// The same two members as BQ_SPEC_CASE in the opposite order: {inner, spec} here, {spec, inner}
// there. Swapping one macro for the other changes the initializers and the order in which
// `fields()` yields the members.
#define BQ_CASE_SPEC(Name, Case)                          \
  struct Name {                                           \
    Rc<Case> inner;                                       \
    TensorLikeSpec spec;                                  \
    bool operator==(const Name&) const = default;         \
    auto fields() const { return std::tie(inner, spec); } \
  }
// For cases where the element evidence is all there is to keep; no spec or key type goes with it.
#define BQ_ELEMENT_CASE(Name, Case)                 \
  struct Name {                                     \
    Rc<Case> inner;                                 \
    bool operator==(const Name&) const = default;   \
    auto fields() const { return std::tie(inner); } \
  }
// A leaf: it has no `inner`, and so takes no `Case` argument.
#define BQ_LABEL_CASE(Name)                                   \
  struct Name {                                               \
    ast::EqualityOp operator_ = ast::EqualityOp::Eql;         \
    support::Symbol name;                                     \
    bool operator==(const Name&) const = default;             \
    auto fields() const { return std::tie(operator_, name); } \
  }

// A binary numeric operator's case (the evidence the rule calls its overload case).
struct BinaryNumericDict {
  // Ends the chain like the unary scalar case, but keeps no kind, so any two of these are equal.
  struct Scalar {
    bool operator==(const Scalar&) const = default;
    auto fields() const { return std::tie(); }
  };
  // The member order follows the operands: the array's spec stands first when the array is on the
  // left, and last when it is on the right. A number times a vector of numbers is
  // ScalarVsTensorLike{Scalar, spec}.
  BQ_SPEC_CASE(TensorLikeVsScalar, BinaryNumericDict);
  BQ_CASE_SPEC(ScalarVsTensorLike, BinaryNumericDict);
  // Written out because its spec is a TensorOnlySpec, which the macros do not offer: a jagged
  // array cannot be recorded here, though it can be paired with a scalar above. The single spec
  // stands for both operands.
  struct TensorLikeVsTensorLike {
    TensorOnlySpec spec;
    Rc<BinaryNumericDict> inner;
    bool operator==(const TensorLikeVsTensorLike&) const = default;
    auto fields() const { return std::tie(spec, inner); }
  };
  // `inner` describes how a dictionary value meets the other operand, so values that are
  // themselves arrays add a further layer below.
  BQ_DICT_CASE(TotalDictVsScalar, BinaryNumericDict);
  BQ_DICT_CASE(ScalarVsTotalDict, BinaryNumericDict);
  BQ_DICT_CASE(PartialDictVsScalar, BinaryNumericDict);
  BQ_DICT_CASE(ScalarVsPartialDict, BinaryNumericDict);
  // The only case with a dictionary on both sides; a pair that includes a partial dictionary has
  // no representation.
  BQ_DICT_CASE(TotalDictVsTotalDict, BinaryNumericDict);

  using Variant = std::variant<Scalar, TensorLikeVsScalar, ScalarVsTensorLike,
                               TensorLikeVsTensorLike, TotalDictVsScalar, ScalarVsTotalDict,
                               PartialDictVsScalar, ScalarVsPartialDict, TotalDictVsTotalDict>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> BinaryNumericDict(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)
  bool operator==(const BinaryNumericDict&) const = default;
};
using OverloadCase = BinaryNumericDict;

// The kind at which two static scalar-like operands are compared.
struct ComparableScalars {
  // One kind for the pair, not one for each operand.
  ast::ScalarKind kind = ast::ScalarKind::Float;
  bool operator==(const ComparableScalars&) const = default;
  auto fields() const { return std::tie(kind); }
};

// A comparison without decision variables: scalars compared at one kind.
struct StaticComparisonCase {
  // The macro expands inside the struct, so this type is distinct from the CategoryLabel of
  // DynamicComparisonCase even though the members are the same.
  BQ_LABEL_CASE(CategoryLabel);
  struct Scalar {
    ComparableScalars scalars;
    bool operator==(const Scalar&) const = default;
    auto fields() const { return std::tie(scalars); }
  };
  // Here the two mixed cases mirror the operands: {inner, spec} with the scalar on the left,
  // {spec, inner} with the array on the left.
  BQ_CASE_SPEC(ScalarTensorLike, StaticComparisonCase);
  BQ_SPEC_CASE(TensorLikeScalar, StaticComparisonCase);
  // Takes a TensorLikeSpec, so unlike array arithmetic it can also describe two jagged arrays. One
  // spec serves both sides.
  BQ_SPEC_CASE(SameShapeTensorLike, StaticComparisonCase);
  // The stream cases keep only the element comparison; how the set is iterated is not recorded in
  // them.
  BQ_ELEMENT_CASE(StreamVsScalar, StaticComparisonCase);
  BQ_ELEMENT_CASE(ScalarVsStream, StaticComparisonCase);
  BQ_DICT_CASE(TotalDictVsScalar, StaticComparisonCase);
  BQ_DICT_CASE(ScalarVsTotalDict, StaticComparisonCase);
  BQ_DICT_CASE(PartialDictVsScalar, StaticComparisonCase);
  BQ_DICT_CASE(ScalarVsPartialDict, StaticComparisonCase);
  BQ_DICT_CASE(TotalDictVsTotalDict, StaticComparisonCase);

  using Variant =
      std::variant<CategoryLabel, Scalar, ScalarTensorLike, TensorLikeScalar, SameShapeTensorLike,
                   StreamVsScalar, ScalarVsStream, TotalDictVsScalar, ScalarVsTotalDict,
                   PartialDictVsScalar, ScalarVsPartialDict, TotalDictVsTotalDict>;
  // The alternatives are not in the same order as in DynamicComparisonCase, so an `index()` from
  // one must not be read against the other.
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> StaticComparisonCase(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)
  bool operator==(const StaticComparisonCase&) const = default;
};

// A comparison where an operand may involve decision variables.
struct DynamicComparisonCase {
  BQ_LABEL_CASE(CategoryLabel);
  // Keeps a whole type where the static case keeps a ScalarKind.
  struct Scalar {  // the join of the two scalar-like operand types
    TypeCell type;
    bool operator==(const Scalar&) const = default;
    auto fields() const { return std::tie(type); }
  };
  BQ_ELEMENT_CASE(StreamVsScalar, DynamicComparisonCase);
  BQ_ELEMENT_CASE(ScalarVsStream, DynamicComparisonCase);
  // Both mixed cases put `spec` before `inner`, even with the scalar on the left. This differs
  // from ScalarTensorLike above and from the arithmetic ScalarVsTensorLike, so initializers cannot
  // be carried over unchanged.
  BQ_SPEC_CASE(ScalarVsTensorLike, DynamicComparisonCase);
  BQ_SPEC_CASE(TensorLikeVsScalar, DynamicComparisonCase);
  BQ_SPEC_CASE(TensorLikeVsTensorLike, DynamicComparisonCase);
  BQ_DICT_CASE(TotalDictVsScalar, DynamicComparisonCase);
  BQ_DICT_CASE(ScalarVsTotalDict, DynamicComparisonCase);
  BQ_DICT_CASE(PartialDictVsScalar, DynamicComparisonCase);
  BQ_DICT_CASE(ScalarVsPartialDict, DynamicComparisonCase);
  BQ_DICT_CASE(TotalDictVsTotalDict, DynamicComparisonCase);

  using Variant =
      std::variant<CategoryLabel, Scalar, StreamVsScalar, ScalarVsStream, ScalarVsTensorLike,
                   TensorLikeVsScalar, TensorLikeVsTensorLike, TotalDictVsScalar, ScalarVsTotalDict,
                   PartialDictVsScalar, ScalarVsPartialDict, TotalDictVsTotalDict>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> DynamicComparisonCase(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)
  bool operator==(const DynamicComparisonCase&) const = default;
};
using ComparisonCase = DynamicComparisonCase;

// The choice between static and dynamic is made once, at the top: each `inner` cell refers back to
// its own case type, so a static comparison cannot contain a dynamic one further down, nor the
// reverse.
struct ComparisonDict {
  struct Static {
    // Held by value, since the case type is complete by now and the recursion happens inside it.
    // The underscore is there because `case` is a keyword.
    StaticComparisonCase case_;
    bool operator==(const Static&) const = default;
    auto fields() const { return std::tie(case_); }
  };
  struct Dynamic {
    DynamicComparisonCase case_;
    bool operator==(const Dynamic&) const = default;
    auto fields() const { return std::tie(case_); }
  };

  using Variant = std::variant<Static, Dynamic>;
  Variant node;

  template <class V>
  requires std::is_constructible_v<Variant, V&&> ComparisonDict(V&& v)
      : node(std::forward<V>(v)) {}  // NOLINT(implicit)
  bool operator==(const ComparisonDict&) const = default;
};

// Each overload has to agree with the type's operator==: dicts that compare equal must hash
// equally, so a member added to a case belongs in its `fields()` too.
std::size_t hash_value(const UnaryNumericDict& dict);
std::size_t hash_value(UnaryLogicalDict dict);
std::size_t hash_value(BinaryLogicalDict dict);
std::size_t hash_value(const BinaryNumericDict& dict);
std::size_t hash_value(const ComparableScalars& scalars);
std::size_t hash_value(const StaticComparisonCase& dict);
std::size_t hash_value(const DynamicComparisonCase& dict);
std::size_t hash_value(const ComparisonDict& dict);

void debug_fmt(support::DebugWriter& w, const UnaryNumericDict& dict);
void debug_fmt(support::DebugWriter& w, UnaryLogicalDict dict);
void debug_fmt(support::DebugWriter& w, BinaryLogicalDict dict);
void debug_fmt(support::DebugWriter& w, const BinaryNumericDict& dict);
void debug_fmt(support::DebugWriter& w, const ComparableScalars& scalars);
void debug_fmt(support::DebugWriter& w, const StaticComparisonCase& dict);
void debug_fmt(support::DebugWriter& w, const DynamicComparisonCase& dict);
void debug_fmt(support::DebugWriter& w, const ComparisonDict& dict);

#undef BQ_DICT_CASE
#undef BQ_SPEC_CASE
#undef BQ_CASE_SPEC
#undef BQ_ELEMENT_CASE
#undef BQ_LABEL_CASE

}  // namespace bq::typing
