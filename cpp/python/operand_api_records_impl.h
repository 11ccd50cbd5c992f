// The API records of the member sets that Expression and the item classes share, as the type
// stubs show them: the registered methods of operand_methods_impl.h (each described by its
// `Signatures<Class>` entry), the methods that the operator slots make (slot_signatures.h) and
// the overloads of `min` and `max`, whose run-time signature is `(*args, axis=None)`. One set per
// template; each class registers the sets it has beside its method blocks. Include only there.
#pragma once

#include "binding/api_records.h"
#include "python/api_hints.h"
#include "python/operand_methods_impl.h"
#include "python/slot_signatures.h"

namespace bq::python::operand_records {

using binding::ApiCallable;
using binding::describe;
using binding::describe_apart;
using binding::ignoring;
using binding::overload_of;
using binding::Parameter;
using binding::Signature;
using hints::kExpression;
namespace slots = slot_signatures;

// An operator slot's method: no docstring of its own.
constexpr ApiCallable slot_method(const Signature& shown, const binding::ApiHint& result) {
  return describe_apart(shown, result, nullptr);
}

inline constexpr ApiCallable kComparisons[] = {
    ignoring(slot_method(slots::kEq, kExpression), hints::kIncompatibleOverride),
    ignoring(slot_method(slots::kNe, kExpression), hints::kIncompatibleOverride),
    slot_method(slots::kLt, kExpression),
    slot_method(slots::kLe, kExpression),
    slot_method(slots::kGt, kExpression),
    slot_method(slots::kGe, kExpression),
};

template <const char* Class>
struct LogicalRecords {
  using S = operand_methods::Signatures<Class>;
  static constexpr ApiCallable kMethods[] = {
      describe(S::bnot, kExpression),         slot_method(slots::kAnd, kExpression),
      slot_method(slots::kRAnd, kExpression), slot_method(slots::kOr, kExpression),
      slot_method(slots::kROr, kExpression),  slot_method(slots::kXor, kExpression),
      slot_method(slots::kRXor, kExpression), describe(S::diff, kExpression),
  };
};

template <const char* Class>
struct ReductionRecords {
  using S = operand_methods::Signatures<Class>;
  static constexpr ApiCallable kMethods[] = {describe(S::sum, kExpression),
                                             describe(S::prod, kExpression)};
};

// `__iter__` refuses at run time; the stubs keep it so that `for` over an expression is typed.
template <const char* Class>
struct StreamRecords {
  using S = operand_methods::Signatures<Class>;
  static constexpr ApiCallable kMethods[] = {
      slot_method(slots::kIter, hints::kAny), slot_method(slots::kGetItem, kExpression),
      describe(S::map, kExpression),          describe(S::roll, kExpression),
      describe(S::filter, kExpression),       describe(S::flat_map, kExpression),
      describe(S::rows, kExpression),         describe(S::indices, kExpression),
      describe(S::enumerate, kExpression),    describe(S::unique, kExpression),
      describe(S::ndenumerate, kExpression),
  };
};

template <const char* Class>
struct DictionaryViewRecords {
  using S = operand_methods::Signatures<Class>;
  static constexpr ApiCallable kMethods[] = {describe(S::keys, kExpression),
                                             describe(S::values, kExpression),
                                             describe(S::items, kExpression)};
};

template <const char* Class>
struct ArithmeticRecords {
  using S = operand_methods::Signatures<Class>;
  static constexpr ApiCallable kMethods[] = {
      slot_method(slots::kNeg, kExpression),
      describe(S::abs, kExpression),
      describe(S::sqrt, kExpression),
      describe(S::sin, kExpression),
      describe(S::cos, kExpression),
      describe(S::tan, kExpression),
      describe(S::asin, kExpression),
      describe(S::acos, kExpression),
      describe(S::atan, kExpression),
      describe(S::sinh, kExpression),
      describe(S::cosh, kExpression),
      describe(S::tanh, kExpression),
      describe(S::asinh, kExpression),
      describe(S::acosh, kExpression),
      describe(S::atanh, kExpression),
      describe(S::exp, kExpression),
      describe(S::ln, kExpression),
      describe(S::log10, kExpression),
      describe(S::log2, kExpression),
      describe(S::ceil, kExpression),
      describe(S::floor, kExpression),
      slot_method(slots::kAdd, kExpression),
      slot_method(slots::kRAdd, kExpression),
      slot_method(slots::kSub, kExpression),
      slot_method(slots::kRSub, kExpression),
      slot_method(slots::kMul, kExpression),
      slot_method(slots::kRMul, kExpression),
      slot_method(slots::kTrueDiv, kExpression),
      slot_method(slots::kRTrueDiv, kExpression),
      slot_method(slots::kMod, kExpression),
      slot_method(slots::kRMod, kExpression),
      slot_method(slots::kPow, kExpression),
      slot_method(slots::kRPow, kExpression),
  };
};

// The call forms of `min` and `max`: alone, over axes, and against one other operand.
inline constexpr Parameter kMinMaxAxes{.name = "axis",
                                       .kind = binding::kKeywordOnly,
                                       .requirement = binding::kOptional,
                                       .hint = &hints::kAxesArgument};
inline constexpr Parameter kMinMaxOther{
    .name = "rhs", .kind = binding::kPositionalOnly, .hint = &hints::kExpressionLike};
inline constexpr Signature kMinAlone{"min"};
inline constexpr Signature kMinOverAxes{"min", binding::kOnly<kMinMaxAxes>};
inline constexpr Signature kMinOfTwo{"min", binding::kOnly<kMinMaxOther>};
inline constexpr Signature kMaxAlone{"max"};
inline constexpr Signature kMaxOverAxes{"max", binding::kOnly<kMinMaxAxes>};
inline constexpr Signature kMaxOfTwo{"max", binding::kOnly<kMinMaxOther>};

template <const char* Class>
struct MinMaxRecords {
  using S = operand_methods::Signatures<Class>;
  static constexpr ApiCallable kMethods[] = {
      overload_of(S::min, kMinAlone, kExpression),
      overload_of(S::min, kMinOverAxes, kExpression),
      overload_of(S::min, kMinOfTwo, kExpression),
      overload_of(S::max, kMaxAlone, kExpression),
      overload_of(S::max, kMaxOverAxes, kExpression),
      overload_of(S::max, kMaxOfTwo, kExpression),
  };
};

// The sets of a class with the whole expression surface (Expression, NamedExpr, Placeholder),
// or without the logical operators (DecisionVar).
template <const char* Class>
struct NumericSetRecords {
  binding::RegisterApiMethods comparisons;
  binding::RegisterApiMethods reductions;
  binding::RegisterApiMethods streams;
  binding::RegisterApiMethods dictionary_views;
  binding::RegisterApiMethods arithmetic;
  binding::RegisterApiMethods min_max;

  explicit NumericSetRecords(binding::ClassDescription& cls,
                             std::source_location at = std::source_location::current())
      : comparisons(cls, {}, {}, kComparisons, at),
        reductions(cls, {}, {}, ReductionRecords<Class>::kMethods, at),
        streams(cls, {}, {}, StreamRecords<Class>::kMethods, at),
        dictionary_views(cls, {}, {}, DictionaryViewRecords<Class>::kMethods, at),
        arithmetic(cls, {}, {}, ArithmeticRecords<Class>::kMethods, at),
        min_max(cls, {}, {}, MinMaxRecords<Class>::kMethods, at) {}
};

}  // namespace bq::python::operand_records
