// How the type stubs show the methods that type slots make: a slot binds no `Signature` (the
// interpreter calls it with fixed arguments), so the stubs' parameters and their hints are
// declared here, once for every class that fills the slot. The records of a class list them
// with `binding::describe_apart` beside its slot table.
#pragma once

#include "binding/arguments.h"
#include "python/api_hints.h"

namespace bq::python::slot_signatures {

using binding::kOptional;
using binding::kPositionalOrKeyword;
using binding::Parameter;
using binding::Signature;

inline constexpr Parameter kSlotOther{.name = "other", .hint = &hints::kAny};
inline constexpr Parameter kSlotRhs{.name = "rhs", .hint = &hints::kExpressionLike};
inline constexpr Parameter kSlotLhs{.name = "lhs", .hint = &hints::kExpressionLike};
inline constexpr Parameter kSlotExponent{.name = "exponent", .hint = &hints::kAny};
inline constexpr Parameter kSlotBase{.name = "base", .hint = &hints::kAny};
inline constexpr Parameter kSlotModulo{.name = "modulo",
                                       .kind = kPositionalOrKeyword,
                                       .requirement = kOptional,
                                       .hint = &hints::kOptionalAny};
inline constexpr Parameter kSlotSubscripts{.name = "subscripts", .hint = &hints::kAny};

inline constexpr Signature kRepr{"__repr__"};
inline constexpr Signature kIter{"__iter__"};
inline constexpr Signature kNext{"__next__"};
inline constexpr Signature kNeg{"__neg__"};
inline constexpr Signature kGetItem{"__getitem__", binding::kOnly<kSlotSubscripts>};

// Comparisons: a rich comparison of any operand builds an expression.
inline constexpr Signature kEq{"__eq__", binding::kOnly<kSlotOther>};
inline constexpr Signature kNe{"__ne__", binding::kOnly<kSlotOther>};
inline constexpr Signature kLt{"__lt__", binding::kOnly<kSlotOther>};
inline constexpr Signature kLe{"__le__", binding::kOnly<kSlotOther>};
inline constexpr Signature kGt{"__gt__", binding::kOnly<kSlotOther>};
inline constexpr Signature kGe{"__ge__", binding::kOnly<kSlotOther>};

// Binary operators: the receiver on the left (`rhs`), then reflected (`lhs`).
inline constexpr Signature kAdd{"__add__", binding::kOnly<kSlotRhs>};
inline constexpr Signature kRAdd{"__radd__", binding::kOnly<kSlotLhs>};
inline constexpr Signature kSub{"__sub__", binding::kOnly<kSlotRhs>};
inline constexpr Signature kRSub{"__rsub__", binding::kOnly<kSlotLhs>};
inline constexpr Signature kMul{"__mul__", binding::kOnly<kSlotRhs>};
inline constexpr Signature kRMul{"__rmul__", binding::kOnly<kSlotLhs>};
inline constexpr Signature kTrueDiv{"__truediv__", binding::kOnly<kSlotRhs>};
inline constexpr Signature kRTrueDiv{"__rtruediv__", binding::kOnly<kSlotLhs>};
inline constexpr Signature kMod{"__mod__", binding::kOnly<kSlotRhs>};
inline constexpr Signature kRMod{"__rmod__", binding::kOnly<kSlotLhs>};
inline constexpr Signature kAnd{"__and__", binding::kOnly<kSlotRhs>};
inline constexpr Signature kRAnd{"__rand__", binding::kOnly<kSlotLhs>};
inline constexpr Signature kOr{"__or__", binding::kOnly<kSlotRhs>};
inline constexpr Signature kROr{"__ror__", binding::kOnly<kSlotLhs>};
inline constexpr Signature kXor{"__xor__", binding::kOnly<kSlotRhs>};
inline constexpr Signature kRXor{"__rxor__", binding::kOnly<kSlotLhs>};
inline constexpr binding::ParameterList kPowParameters{kSlotExponent, kSlotModulo};
inline constexpr binding::ParameterList kRPowParameters{kSlotBase, kSlotModulo};
inline constexpr Signature kPow{"__pow__", kPowParameters};
inline constexpr Signature kRPow{"__rpow__", kRPowParameters};

// The in-place operators of `Problem` and `DecoratedProblem`.
inline constexpr Parameter kSlotAddedConstraint{.name = "other", .hint = &hints::kConstraint};
inline constexpr Parameter kSlotAddedTerm{.name = "other", .hint = &hints::kExpressionLike};
inline constexpr Signature kIAddConstraint{"__iadd__", binding::kOnly<kSlotAddedConstraint>};
inline constexpr Signature kIAddTerm{"__iadd__", binding::kOnly<kSlotAddedTerm>};
inline constexpr Signature kISub{"__isub__", binding::kOnly<kSlotAddedTerm>};
inline constexpr char kAddConstraintDoc[] = "Add constraint to the problem.";
inline constexpr char kAddTermDoc[] =
    "Add an expression as a term to the objective function of the problem.";
inline constexpr char kSubtractTermDoc[] =
    "Add an expression as a subtracted term to the objective function of the problem. That is, "
    "the new objective function becomes `old_objective - other`";

}  // namespace bq::python::slot_signatures
