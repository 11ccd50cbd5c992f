// The interval builders of `generation`, `generation.size` and `generation.value`: eight
// functions in each module (`closed`, `open`, `closed_open`, `open_closed`, `at_least`,
// `greater_than`, `at_most`, `less_than`) that write a size or value hint as a range dict,
// {"start": bound, "end": bound}, ready to be placed under "size" or "value" of an options
// dict. They never compare their ends: the hint reader checks a range when it reads it.
#include <array>
#include <cmath>
#include <limits>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "binding/api_records.h"
#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "binding/ref.h"
#include "binding/registry.h"
#include "python/api_hints.h"
#include "python_runtime/generation/hint_writer.h"
#include "support/float_text.h"

namespace bq::python {
namespace {

using binding::Argument;
using binding::Arguments;
using binding::Parameter;
using binding::ParameterList;
using binding::Ref;
using binding::Signature;
using model::RangeBound;

enum class IntervalEnds : std::uint8_t {
  Closed,
  Open,
  ClosedOpen,
  OpenClosed,
  AtLeast,
  GreaterThan,
  AtMost,
  LessThan
};

// The start and end bounds of an interval from its one or two numbers.
template <class T>
std::pair<RangeBound<T>, RangeBound<T>> interval_ends(IntervalEnds ends, T first, T second) {
  using B = RangeBound<T>;
  switch (ends) {
    case IntervalEnds::Closed:
      return {B::included(first), B::included(second)};
    case IntervalEnds::Open:
      return {B::excluded(first), B::excluded(second)};
    case IntervalEnds::ClosedOpen:
      return {B::included(first), B::excluded(second)};
    case IntervalEnds::OpenClosed:
      return {B::excluded(first), B::included(second)};
    case IntervalEnds::AtLeast:
      return {B::included(first), B::unbounded()};
    case IntervalEnds::GreaterThan:
      return {B::excluded(first), B::unbounded()};
    case IntervalEnds::AtMost:
      return {B::unbounded(), B::included(first)};
    case IntervalEnds::LessThan:
      break;
  }
  return {B::unbounded(), B::excluded(first)};
}

// The interpreter's unsigned 64-bit conversion (TypeError, or OverflowError for a negative or
// too large integer); nothing with the error set.
std::optional<std::uint64_t> interval_unsigned(PyObject* object) {
  Ref index = Ref::steal(PyNumber_Index(object));
  if (!index) return std::nullopt;
  const unsigned long long value = PyLong_AsUnsignedLongLong(index.get());
  if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
  return value;
}

std::optional<double> interval_float(PyObject* object) {
  const double value = PyFloat_AsDouble(object);
  if (value == -1.0 && PyErr_Occurred()) return std::nullopt;
  return value;
}

// `generation.size`: unsigned integers, a size range.
struct SizeIntervals {
  static constexpr const char* kPath = "generation.size";
  static constexpr const char* kApiPath = hints::kSizeModulePath;
  static constexpr const binding::ApiHint& kEndHint = hints::kInt;
  static constexpr const binding::ApiHint& kRangeHint = hints::kSizeRangeResult;
  using Number = std::uint64_t;
  static std::optional<Number> read(PyObject* object) { return interval_unsigned(object); }
  static Ref build(IntervalEnds ends, Number first, Number second) {
    auto [start, end] = interval_ends(ends, first, second);
    return size_range_to_python({start, end});
  }
};

// `generation.value`: floats, a value range.
struct ValueIntervals {
  static constexpr const char* kPath = "generation.value";
  static constexpr const char* kApiPath = hints::kValueModulePath;
  static constexpr const binding::ApiHint& kEndHint = hints::kFloat;
  static constexpr const binding::ApiHint& kRangeHint = hints::kValueRangeResult;
  using Number = double;
  static std::optional<Number> read(PyObject* object) { return interval_float(object); }
  static Ref build(IntervalEnds ends, Number first, Number second) {
    auto [start, end] = interval_ends(ends, first, second);
    return value_range_to_python({start, end});
  }
};

// `generation`: each number an unsigned integer or else a float; a size range when every
// number is a size (an integer, or a whole float that its saturating unsigned conversion gives
// back, so 2^64 counts as the largest size), otherwise a value range.
struct MixedIntervals {
  static constexpr const char* kPath = "generation";
  static constexpr const char* kApiPath = hints::kGenerationModulePath;
  static constexpr const binding::ApiHint& kEndHint = hints::kIntervalEnd;
  static constexpr const binding::ApiHint& kRangeHint = hints::kGenerationResult;
  using Number = std::variant<std::uint64_t, double>;  // Int, Float

  static std::optional<Number> read(PyObject* object) {
    if (std::optional<std::uint64_t> n = interval_unsigned(object)) return Number{*n};
    const std::string int_error = binding::take_pending_error_text().value_or("");
    if (std::optional<double> x = interval_float(object)) return Number{*x};
    const std::string float_error = binding::take_pending_error_text().value_or("");
    PyErr_Format(PyExc_TypeError,
                 "failed to extract enum PyIntOrFloat ('Int | Float')\n"
                 "- variant Int (Int): %s\n- variant Float (Float): %s",
                 int_error.c_str(), float_error.c_str());
    return std::nullopt;
  }

  static Ref build(IntervalEnds ends, Number first, Number second) {
    const std::optional<std::uint64_t> a = as_size(first), b = as_size(second);
    if (a && b) return SizeIntervals::build(ends, *a, *b);
    return ValueIntervals::build(ends, as_float(first), as_float(second));
  }

 private:
  // Whether the number counts as a size; the error of a refused float is not raised.
  static std::optional<std::uint64_t> as_size(Number n) {
    std::optional<std::uint64_t> size = extract_int_or_float(n);
    if (!size) PyErr_Clear();
    return size;
  }
  // An Int as it is; a Float when it equals its saturating unsigned conversion and has no
  // fractional part (so 2^64 gives the largest value), otherwise ValueError "Expected an
  // unsigned integer, but found ..." with the float's shortest text.
  static std::optional<std::uint64_t> extract_int_or_float(Number n) {
    if (const auto* i = std::get_if<std::uint64_t>(&n)) return *i;
    const double x = std::get<double>(n);
    const std::uint64_t saturated = !(x > 0)      ? 0
                                    : x >= 0x1p64 ? std::numeric_limits<std::uint64_t>::max()
                                                  : static_cast<std::uint64_t>(x);
    if (static_cast<double>(saturated) == x && std::trunc(x) == x) return saturated;
    const std::string text =
        "Expected an unsigned integer, but found " + support::plain_float_text(x);
    PyErr_SetString(PyExc_ValueError, text.c_str());
    return std::nullopt;
  }
  static double as_float(Number n) {
    if (const auto* i = std::get_if<std::uint64_t>(&n)) return static_cast<double>(*i);
    return std::get<double>(n);
  }
};

template <class M, IntervalEnds Ends, const auto& List>
PyObject* interval_builder(const Arguments<List>& bound) {
  std::array<typename M::Number, 2> numbers{};
  std::size_t count = 0;
  for (Argument argument : bound.all()) {
    std::optional<typename M::Number> n = M::read(argument.object());
    if (!n) {
      binding::note_while_processing(argument);
      return nullptr;
    }
    numbers[count++] = *n;
  }
  return M::build(Ends, numbers[0], count == 2 ? numbers[1] : numbers[0]).release();
}

constexpr const char kClosedDoc[] =
    "`closed(lb, ub)` returns a closed interval $[\\mathtt{lb}, \\mathtt{ub}]$; that is, $x \\in "
    "\\mathtt{closed(lb, ub)} \\iff \\mathtt{lb} \\leq x \\leq \\mathtt{ub}$";
constexpr const char kOpenDoc[] =
    "`open(lb, ub)` returns an open interval $(\\mathtt{lb}, \\mathtt{ub})$; that is, $x \\in "
    "\\mathtt{open(lb, ub)} \\iff \\mathtt{lb} < x < \\mathtt{ub}$";
constexpr const char kClosedOpenDoc[] =
    "`closed_open(lb, ub)` returns a upper half-open interval $[\\mathtt{lb}, \\mathtt{ub})$; "
    "that is, $x \\in \\mathtt{closed\\_open(lb, ub)} \\iff \\mathtt{lb} \\leq x < "
    "\\mathtt{ub}$. For size range, it is same as the python's standard `range(lb, ub)` "
    "function.";
constexpr const char kOpenClosedDoc[] =
    "`open_closed(lb, ub)` returns a lower half-open interval $(\\mathtt{lb}, \\mathtt{ub}]$; "
    "that is, $x \\in \\mathtt{open\\_closed(lb, ub)} \\iff \\mathtt{lb} < x \\leq "
    "\\mathtt{ub}$.";
constexpr const char kAtLeastDoc[] =
    "`at_least(lb)` returns a closed interval $[\\mathtt{lb}, \\infty)$; that is, $x \\in "
    "\\mathtt{at\\_least(lb)} \\iff x \\geq \\mathtt{lb}$.";
constexpr const char kGreaterThanDoc[] =
    "`greater_than(lb)` returns an open interval $(\\mathtt{lb}, \\infty)$; that is, $x \\in "
    "\\mathtt{greater\\_than(lb)} \\iff x > \\mathtt{lb}$.";
constexpr const char kAtMostDoc[] =
    "`at_most(ub)` returns a closed interval $(-\\infty, \\mathtt{ub}]$; that is, $x \\in "
    "\\mathtt{at\\_most(ub)} \\iff x \\leq \\mathtt{ub}$.";
constexpr const char kLessThanDoc[] =
    "`less_than(ub)` returns an open interval $(-\\infty, \\mathtt{ub})$; that is, $x \\in "
    "\\mathtt{less\\_than(ub)} \\iff x < \\mathtt{ub}$. For size range, it is same as the "
    "python's standard `range(ub)` function.";

// The eight builders of one module and their API records. Every number a builder takes has
// the module's end hint; `LowerName` names the parameter of `at_least` and `greater_than`
// (`bd` in `generation`, `arg` in its submodules).
template <class M, const char* LowerName>
struct IntervalModule {
  static constexpr Parameter kLower{.name = "lb", .hint = &M::kEndHint};
  static constexpr Parameter kUpper{.name = "ub", .hint = &M::kEndHint};
  static constexpr Parameter kBound{.name = "bd", .hint = &M::kEndHint};
  static constexpr Parameter kLowerOnly{.name = LowerName, .hint = &M::kEndHint};
  static constexpr ParameterList kBothEnds{kLower, kUpper};
  static constexpr ParameterList kOneBound{kBound};
  static constexpr ParameterList kOneLower{kLowerOnly};
  static constexpr Signature kClosed{"closed", kBothEnds};
  static constexpr Signature kOpen{"open", kBothEnds};
  static constexpr Signature kClosedOpen{"closed_open", kBothEnds};
  static constexpr Signature kOpenClosed{"open_closed", kBothEnds};
  static constexpr Signature kAtLeast{"at_least", kOneLower};
  static constexpr Signature kGreaterThan{"greater_than", kOneLower};
  static constexpr Signature kAtMost{"at_most", kOneBound};
  static constexpr Signature kLessThan{"less_than", kOneBound};

  template <IntervalEnds Ends, const auto& List, const Signature& Sig>
  static binding::FunctionDef def(const char* doc) {
    return binding::function<&interval_builder<M, Ends, List>, Sig>(doc);
  }

  binding::RegisterFunction closed{M::kPath,
                                   def<IntervalEnds::Closed, kBothEnds, kClosed>(kClosedDoc)};
  binding::RegisterFunction open{M::kPath, def<IntervalEnds::Open, kBothEnds, kOpen>(kOpenDoc)};
  binding::RegisterFunction closed_open{
      M::kPath, def<IntervalEnds::ClosedOpen, kBothEnds, kClosedOpen>(kClosedOpenDoc)};
  binding::RegisterFunction open_closed{
      M::kPath, def<IntervalEnds::OpenClosed, kBothEnds, kOpenClosed>(kOpenClosedDoc)};
  binding::RegisterFunction at_least{M::kPath,
                                     def<IntervalEnds::AtLeast, kOneLower, kAtLeast>(kAtLeastDoc)};
  binding::RegisterFunction greater_than{
      M::kPath, def<IntervalEnds::GreaterThan, kOneLower, kGreaterThan>(kGreaterThanDoc)};
  binding::RegisterFunction at_most{M::kPath,
                                    def<IntervalEnds::AtMost, kOneBound, kAtMost>(kAtMostDoc)};
  binding::RegisterFunction less_than{
      M::kPath, def<IntervalEnds::LessThan, kOneBound, kLessThan>(kLessThanDoc)};
  binding::RegisterApiFunction closed_api{M::kApiPath, binding::describe(kClosed, M::kRangeHint)};
  binding::RegisterApiFunction open_api{M::kApiPath, binding::describe(kOpen, M::kRangeHint)};
  binding::RegisterApiFunction closed_open_api{M::kApiPath,
                                               binding::describe(kClosedOpen, M::kRangeHint)};
  binding::RegisterApiFunction open_closed_api{M::kApiPath,
                                               binding::describe(kOpenClosed, M::kRangeHint)};
  binding::RegisterApiFunction at_least_api{M::kApiPath,
                                            binding::describe(kAtLeast, M::kRangeHint)};
  binding::RegisterApiFunction greater_than_api{M::kApiPath,
                                                binding::describe(kGreaterThan, M::kRangeHint)};
  binding::RegisterApiFunction at_most_api{M::kApiPath, binding::describe(kAtMost, M::kRangeHint)};
  binding::RegisterApiFunction less_than_api{M::kApiPath,
                                             binding::describe(kLessThan, M::kRangeHint)};
};

constexpr char kIntervalBd[] = "bd";
constexpr char kIntervalArg[] = "arg";
IntervalModule<MixedIntervals, kIntervalBd> generation_interval_builders;
IntervalModule<SizeIntervals, kIntervalArg> size_interval_builders;
IntervalModule<ValueIntervals, kIntervalArg> value_interval_builders;

}  // namespace
}  // namespace bq::python
