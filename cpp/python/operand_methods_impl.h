// The expression-building methods that Expression and the item classes (DecisionVar,
// Placeholder, NamedExpr) share: one body per Python name, generic over how the receiver
// becomes an operand, and one method table per class. Include only in the files that register
// a class's methods. A `Receiver` provides
//   static constexpr const char* kClassName;   // an array of static storage: "Expression"
//   static std::optional<ExpressionTree> self_operand(PyObject* self);
// where `self_operand` fails (nullopt, error set) only when the receiver cannot be borrowed.
// Arguments are converted before the receiver is read.
#pragma once

#include <Python.h>

#include <utility>
#include <vector>

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/ref.h"
#include "python/api_hints.h"
#include "python/argument_converters.h"
#include "python/expression_like.h"
#include "python/expression_object.h"
#include "python/node_builders.h"
#include "python/qualified_name.h"

namespace bq::python::operand_methods {

using ast::UnaryNumericOp;
using binding::Arguments;
using binding::kKeywordOnly;
using binding::kOnly;
using binding::kOptional;
using binding::Parameter;
using binding::ParameterList;
using binding::Signature;

// The methods' parameters, shared by every class's table. The keyword `axis` of `min` and
// `max` serves `roll` too; the stubs show `min` and `max` by overloads of their own.
inline constexpr Parameter kRhs{.name = "rhs", .hint = &hints::kExpressionLike};
// Accepted by position or by name, so `x.sum(0)` and `x.sum(axis=0)` reach the same slot. `fold`
// is its only reader here.
inline constexpr Parameter kAxis{.name = "axis",
                                 .kind = binding::kPositionalOrKeyword,
                                 .requirement = kOptional,
                                 .hint = &hints::kAxesArgument};
// Keyword-only because `min` and `max` gather their positional arguments as further values:
// `x.min(0)` compares `x` with 0, while `x.min(axis=0)` reduces over an axis. The conversion
// depends on the method: `min_max` reads an axis list from it, `roll` a single unsigned integer.
inline constexpr Parameter kKeywordAxis{
    .name = "axis", .kind = kKeywordOnly, .requirement = kOptional, .hint = &hints::kOptionalInt};
inline constexpr Parameter kFunc{.name = "func", .hint = &hints::kExpressionFunction};
// Differs from `kFunc` in its name alone. It stays a separate object because `with_callable` takes
// the parameter itself as a template argument and looks the bound value up by it.
inline constexpr Parameter kPredicate{.name = "predicate", .hint = &hints::kExpressionFunction};
// Typed as anything because `roll` does no conversion of its own: the Python object goes to
// `build_roll` as it came.
inline constexpr Parameter kShift{.name = "shift", .hint = &hints::kAny};
// Shares the name `axis` with the two parameters above but is not marked optional, and it is one
// integer, not a list of axes.
inline constexpr Parameter kLenAtAxis{.name = "axis", .hint = &hints::kInt};
inline constexpr Parameter kLatex{
    .name = "latex", .kind = kKeywordOnly, .requirement = kOptional, .hint = &hints::kOptionalStr};
inline constexpr ParameterList kRollParameters{kShift, kKeywordAxis};
// For `len_at`, which has no entry in `Signatures` or in the two method tables below; a class gets
// the method only where it is registered separately.
inline constexpr ParameterList kLenAtParameters{kLenAtAxis, kLatex};

// A method without arguments: one node over the receiver, built by `Build`.
template <class Receiver, ExpressionTree (*Build)(ExpressionTree, CallSite&)>
PyObject* over_receiver(PyObject* self) {
  // `self_operand` has already set the Python error when it gives nothing, so returning nullptr is
  // enough to raise it.
  MaybeTree operand = Receiver::self_operand(self);
  if (!operand) return nullptr;
  CallSite site;
  // `Build` returns a plain tree, not an optional one, so the receiver is the only step before the
  // wrapping that is checked for failure. The operand is moved because it is not used again.
  return wrap_expression(Build(std::move(*operand), site));
}

// A pointer to one instantiation per receiver and operator, fixed at compile time:
// `unary<Receiver, UnaryNumericOp::Sin>` needs no run-time choice of operator. Being a pointer
// already, it goes into the method table without `&`; the three templates after it work the same
// way.
template <class Receiver, UnaryNumericOp Op>
constexpr auto unary = &over_receiver<Receiver, &unary_numeric_body<Op>>;
template <class Receiver>
constexpr auto bnot = &over_receiver<Receiver, &build_bnot>;
template <class Receiver, StreamNode Kind>
constexpr auto stream = &over_receiver<Receiver, &stream_node_body<Kind>>;
template <class Receiver, ast::DictOpKind Op>
constexpr auto dict_view = &over_receiver<Receiver, &dict_op_body<Op>>;

template <class Receiver>
PyObject* diff(PyObject* self, const Arguments<kOnly<kRhs>>& bound) {
  // Made before the conversion, unlike in `over_receiver`, because the converted argument and the
  // finished node both take their position from this one site.
  CallSite site;
  MaybeTree rhs = extract_expression_like_argument(bound[kRhs], site);
  if (!rhs) return nullptr;
  MaybeTree operand = Receiver::self_operand(self);
  if (!operand) return nullptr;
  // The operands keep the order of the call: `a.diff(b)` has `a` on the left and `b` on the right.
  // Swapping them would change the meaning, since a difference is not symmetric.
  return wrap_expression(
      build_binary_logical(ast::BinaryLogicalOp::Diff, std::move(*operand), std::move(*rhs), site));
}

// Serves both `sum` and `prod`; the operator is a template argument, so the two differ only in
// what they pass to `build_fold`.
template <class Receiver, ast::OverloadedFoldOp Op>
PyObject* fold(PyObject* self, const Arguments<kOnly<kAxis>>& bound) {
  CallSite site;
  std::optional<AxisList> axes;
  // The returned bool tells failure, the optional tells presence. Keeping them apart lets a call
  // without an axis go on with `axes` empty instead of being taken for an error.
  if (!extract_optional_axis(bound[kAxis], site, axes)) return nullptr;
  MaybeTree operand = Receiver::self_operand(self);
  if (!operand) return nullptr;
  return wrap_expression(build_fold(Op, std::move(*operand), std::move(axes), site));
}

// The receiver goes first among the values, as an Expression, exactly like the first
// argument of the module functions min and max.
template <class Receiver, bool IsMax>
PyObject* min_max(PyObject* self, const Arguments<kOnly<kKeywordAxis>>& bound) {
  CallSite site;
  std::optional<AxisList> axes;
  if (!extract_optional_axis(bound[kKeywordAxis], site, axes)) return nullptr;
  // `wrap_expression` takes the optional tree directly, so a receiver that cannot be read ends as
  // a null reference and is caught by the next check. The `Ref` owns the wrapped object until the
  // function returns.
  binding::Ref receiver = binding::Ref::steal(wrap_expression(Receiver::self_operand(self)));
  if (!receiver) return nullptr;
  // Raw pointers that own nothing: the first lives as long as `receiver`, so that variable must
  // outlive the call to `build_min_max`. `x.min(3)` gives the values `x, 3`; `x.min()` gives `x`
  // alone.
  std::vector<PyObject*> args{receiver.get()};
  args.insert(args.end(), bound.rest().begin(), bound.rest().end());
  // The further values are passed as Python objects, not converted here, so their errors come from
  // `build_min_max`, after the receiver was read.
  return wrap_expression(build_min_max(IsMax, args, std::move(axes), site));
}

// The shared body of `map`, `filter` and `flat_map`. `Callable` must be the same parameter object
// as in the method's `Signature`, because it both shapes `Arguments` and serves as the key into
// `bound`.
template <class Receiver, MaybeTree (*Build)(PyObject*, ExpressionTree, CallSite&),
          const Parameter& Callable>
PyObject* with_callable(PyObject* self, const Arguments<kOnly<Callable>>& bound) {
  // Checked first, so an argument that is refused leaves the receiver unread.
  if (!check_callable_argument(bound[Callable])) return nullptr;
  MaybeTree operand = Receiver::self_operand(self);
  if (!operand) return nullptr;
  CallSite site;
  // This kind of `Build` returns an optional tree, as it works with a Python callable and can
  // fail; `wrap_expression` receives that result without a check in between.
  return wrap_expression(Build(bound[Callable].object(), std::move(*operand), site));
}

template <class Receiver>
PyObject* roll(PyObject* self, const Arguments<kRollParameters>& bound) {
  std::optional<std::uint64_t> axis;
  // Only the axis is converted before the receiver is read. The shift is handed over unconverted,
  // so a bad axis is reported ahead of a bad shift.
  if (!extract_optional_u64_argument(bound[kKeywordAxis], axis)) return nullptr;
  MaybeTree operand = Receiver::self_operand(self);
  if (!operand) return nullptr;
  CallSite site;
  return wrap_expression(build_roll(std::move(*operand), bound[kShift].object(), axis, site));
}

// len_at(axis, *, latex=None): no check of the axis here; typing reports one out of range.
template <class Receiver>
PyObject* len_at(PyObject* self, const Arguments<kLenAtParameters>& bound) {
  std::optional<std::uint64_t> axis = extract_u64(bound[kLenAtAxis].object());
  // Tests for a missing value, not for zero: `x.len_at(0)` holds 0 in the optional and goes on.
  if (!axis) {
    // `extract_u64` sees only the object and cannot know which parameter it came from, so the note
    // on the pending error is added here.
    binding::note_while_processing(bound[kLenAtAxis]);
    return nullptr;
  }
  std::optional<std::string> text;
  // `text` stays an optional up to the node, so a call without `latex` differs from one with an
  // empty string.
  if (!extract_latex_argument(bound[kLatex], text)) return nullptr;
  MaybeTree operand = Receiver::self_operand(self);
  if (!operand) return nullptr;
  CallSite site;
  return wrap_expression(
      build_shape_op(ast::ShapeOp::len_at(ast::located(*axis)), std::move(*operand), text, site));
}

// Laid out by hand: clang-format 14 lays this list out differently on every run.
// clang-format off
#define BQ_MEMBER_NAMES(X)                                                                  \
  X(abs) X(sqrt) X(sin) X(cos) X(tan) X(asin) X(acos) X(atan) X(sinh) X(cosh) X(tanh)       \
  X(asinh) X(acosh) X(atanh) X(exp) X(ln) X(log10) X(log2) X(ceil) X(floor) X(bnot)         \
  X(diff) X(sum) X(prod) X(min) X(max) X(map) X(filter) X(flat_map) X(roll) X(rows)         \
  X(indices) X(enumerate) X(unique) X(ndenumerate) X(keys) X(values) X(items)
// clang-format on
#define BQ_MEMBER_NAME(name) inline constexpr char k_##name[] = #name;
// Expands to one array per method, such as `k_abs[] = "abs"`. Named arrays are needed because a
// string literal cannot be a template argument, and `inline` gives each array one address in the
// whole program, so `Signatures` names the same types everywhere. A new shared method needs its
// name in this list first.
BQ_MEMBER_NAMES(BQ_MEMBER_NAME)
#undef BQ_MEMBER_NAME
#undef BQ_MEMBER_NAMES

// The signatures of one class's shared methods, named "Class.method".
template <const char* Class>
struct Signatures {
  // For the class "Expression" and the member `k_sum` this is "Expression.sum", joined at compile
  // time and held in static storage, so the signatures can keep the bare pointer.
  template <const char* Member>
  static constexpr const char* name = QualifiedName<Class, Member>::value;
// The member's name selects its own array: `abs` becomes `Signature abs{name<k_abs>}`. Inside this
// struct such names hide the library functions, which is why the tables refer to them as `S::abs`.
#define BQ_NO_ARGUMENTS(member) static constexpr Signature member{name<k_##member>};
  BQ_NO_ARGUMENTS(abs)
  BQ_NO_ARGUMENTS(sqrt)
  BQ_NO_ARGUMENTS(sin)
  BQ_NO_ARGUMENTS(cos)
  BQ_NO_ARGUMENTS(tan)
  BQ_NO_ARGUMENTS(asin)
  BQ_NO_ARGUMENTS(acos)
  BQ_NO_ARGUMENTS(atan)
  BQ_NO_ARGUMENTS(sinh)
  BQ_NO_ARGUMENTS(cosh)
  BQ_NO_ARGUMENTS(tanh)
  BQ_NO_ARGUMENTS(asinh)
  BQ_NO_ARGUMENTS(acosh)
  BQ_NO_ARGUMENTS(atanh)
  BQ_NO_ARGUMENTS(exp)
  BQ_NO_ARGUMENTS(ln)
  BQ_NO_ARGUMENTS(log10)
  BQ_NO_ARGUMENTS(log2)
  BQ_NO_ARGUMENTS(ceil)
  BQ_NO_ARGUMENTS(floor)
  BQ_NO_ARGUMENTS(bnot)
  BQ_NO_ARGUMENTS(rows)
  BQ_NO_ARGUMENTS(indices)
  BQ_NO_ARGUMENTS(enumerate)
  BQ_NO_ARGUMENTS(unique)
  BQ_NO_ARGUMENTS(ndenumerate)
  BQ_NO_ARGUMENTS(keys)
  BQ_NO_ARGUMENTS(values)
  BQ_NO_ARGUMENTS(items)
#undef BQ_NO_ARGUMENTS
  static constexpr Signature diff{name<k_diff>, kOnly<kRhs>};
  static constexpr Signature sum{name<k_sum>, kOnly<kAxis>};
  static constexpr Signature prod{name<k_prod>, kOnly<kAxis>};
  // The third value names the collector of extra positional arguments, which `min_max` reads
  // through `bound.rest()`. Without it there would be no place for the 3 in `x.min(3)`.
  static constexpr Signature min{name<k_min>, kOnly<kKeywordAxis>, "args"};
  static constexpr Signature max{name<k_max>, kOnly<kKeywordAxis>, "args"};
  static constexpr Signature map{name<k_map>, kOnly<kFunc>};
  static constexpr Signature filter{name<k_filter>, kOnly<kPredicate>};
  static constexpr Signature flat_map{name<k_flat_map>, kOnly<kFunc>};
  static constexpr Signature roll{name<k_roll>, kRollParameters};
};

// Begins with a blank line and is joined to the sentence before it as adjacent literals, so the
// `sentence` argument has to be a string literal, not a variable.
#define BQ_SCALAR_NOTE                                                                      \
  "\n\nNote that `expr` must be a scalar. Also, evaluating models where this operation is " \
  "performed on decision variables is currently unsupported."
// Relies on `Receiver` and `S` being in scope where it is used, so it works only inside a table
// struct such as the one below.
#define BQ_UNARY_SENTENCE(name, Op, sentence) \
  binding::method<unary<Receiver, UnaryNumericOp::Op>, S::name>(sentence BQ_SCALAR_NOTE)
// `BQ_UNARY(sin, Sin, "the sine")` gives "Returns an expression representing the sine of the given
// expression." followed by the scalar note.
#define BQ_UNARY(name, Op, summary) \
  BQ_UNARY_SENTENCE(name, Op,       \
                    "Returns an expression representing " summary " of the given expression.")

// Everything but the logical methods (DecisionVar has none of those).
template <class Receiver>
struct NumericMethodTable {
  using S = Signatures<Receiver::kClassName>;
  // Each entry ties a body to its signature, and both must use the same parameters: `fold` reads
  // `kAxis`, as `S::sum` declares it. A method added here also needs its entry in `Signatures`,
  // and one in the API records if the type stubs are to show it.
  static constexpr binding::MethodDef kMethods[] = {
      BQ_UNARY(abs, Abs, "the absolute value"),
      BQ_UNARY(sqrt, Sqrt, "the square root"),
      BQ_UNARY(sin, Sin, "the sine"),
      BQ_UNARY(cos, Cos, "the cosine"),
      BQ_UNARY(tan, Tan, "the tangent"),
      BQ_UNARY(asin, Asin, "the arcsine"),
      BQ_UNARY(acos, Acos, "the arccosine"),
      BQ_UNARY(atan, Atan, "the arctangent"),
      BQ_UNARY(sinh, Sinh, "the hyperbolic sine"),
      BQ_UNARY(cosh, Cosh, "the hyperbolic cosine"),
      BQ_UNARY(tanh, Tanh, "the hyperbolic tangent"),
      BQ_UNARY(asinh, Asinh, "the hyperbolic arcsine"),
      BQ_UNARY(acosh, Acosh, "the hyperbolic arccosine"),
      BQ_UNARY(atanh, Atanh, "the hyperbolic arctangent"),
      // "applied on the given expression", unlike the "... of the given expression" of the others.
      BQ_UNARY_SENTENCE(exp, Exp,
                        "Returns an expression representing the application of the exponential "
                        "function on the given expression."),
      BQ_UNARY(ln, Ln, "the natural logarithm"),
      BQ_UNARY(log10, Log10, "the decimal logarithm"),
      BQ_UNARY(log2, Log2, "the binary logarithm"),
      BQ_UNARY(ceil, Ceil, "the ceiling"),
      binding::method<unary<Receiver, UnaryNumericOp::Floor>, S::floor>(""),
      binding::method<&fold<Receiver, ast::OverloadedFoldOp::Sum>, S::sum>(
          "Returns the summation of `self`, an alternative to the module function `sum`.\n\n"
          "With `axis`, only the given axes of a multi-dimensional expression are reduced. "
          "Invalid operands are reported when the expression is type-checked inside a problem."),
      binding::method<&fold<Receiver, ast::OverloadedFoldOp::Prod>, S::prod>(
          "Returns the multiplication of `self`, an alternative to the module function "
          "`prod`.\n\n"
          "With `axis`, only the given axes of a multi-dimensional expression are reduced. "
          "Invalid operands are reported when the expression is type-checked inside a problem."),
      // min and max publish their signature head and no help text.
      binding::method<&min_max<Receiver, false>, S::min>(""),
      binding::method<&min_max<Receiver, true>, S::max>(""),
      binding::method<&with_callable<Receiver, &build_map, kFunc>, S::map>(
          "Passes each element of a sequence (or each number from 0 below a natural scalar) to "
          "`func`: `x.map(lambda i: w[i])`."),
      binding::method<&with_callable<Receiver, &build_filter, kPredicate>, S::filter>(
          "Keeps the elements for which `predicate` is true: `x.filter(lambda i: i % 2 == 0)`."),
      binding::method<&with_callable<Receiver, &build_flat_map, kFunc>, S::flat_map>(
          "Like `map`, but flattens the sequences that `func` returns."),
      binding::method<&roll<Receiver>, S::roll>(""),
      binding::method<stream<Receiver, StreamNode::kRows>, S::rows>(
          "A sequence over the rows (the first axis) of a multi-dimensional array."),
      binding::method<stream<Receiver, StreamNode::kIndices>, S::indices>(
          "The stream of indices of an array or jagged array."),
      binding::method<stream<Receiver, StreamNode::kEnumerate>, S::enumerate>(
          "A stream of (index, element) pairs, indices counted from 0."),
      binding::method<stream<Receiver, StreamNode::kUnique>, S::unique>(
          "The elements with duplicates removed, order preserved, as a stream."),
      binding::method<stream<Receiver, StreamNode::kNDEnumerate>, S::ndenumerate>(
          "An array of (index tuple, element) pairs."),
      binding::method<dict_view<Receiver, ast::DictOpKind::Keys>, S::keys>(
          "The keys of a dictionary-like object."),
      binding::method<dict_view<Receiver, ast::DictOpKind::Values>, S::values>(
          "The values of a dictionary-like object."),
      binding::method<dict_view<Receiver, ast::DictOpKind::Items>, S::items>(
          "The (key, value) pairs of a dictionary-like object."),
  };
  static constexpr binding::MethodBlock kBlock{kMethods, {}, {}};
};

// bnot and diff.
template <class Receiver>
struct LogicalMethodTable {
  using S = Signatures<Receiver::kClassName>;
  // `bnot` is already a pointer, while `diff` is a function template whose address is taken, hence
  // the `&` on one of them only. Both are registered with an empty help text.
  static constexpr binding::MethodDef kMethods[] = {
      binding::method<bnot<Receiver>, S::bnot>(""),
      binding::method<&diff<Receiver>, S::diff>(""),
  };
  static constexpr binding::MethodBlock kBlock{kMethods, {}, {}};
};

#undef BQ_UNARY
#undef BQ_UNARY_SENTENCE
#undef BQ_SCALAR_NOTE

}  // namespace bq::python::operand_methods
