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

#include "binding/arguments.h"
#include "binding/builders.h"
#include "binding/extract.h"
#include "binding/ref.h"
#include "binding/registry.h"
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

constexpr Parameter kIntervalLower{"lb"}, kIntervalUpper{"ub"}, kIntervalBd{"bd"},
    kIntervalArg{"arg"};
constexpr ParameterList kIntervalBothEnds{kIntervalLower, kIntervalUpper};
constexpr ParameterList kIntervalOneBd{kIntervalBd};
constexpr ParameterList kIntervalOneArg{kIntervalArg};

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

// The eight builders of one module; `LowerOnly` names the parameter of `at_least` and
// `greater_than` (`bd` in `generation`, `arg` in its submodules).
template <class M, const auto& LowerOnly>
struct IntervalModule {
  static constexpr Signature kClosed{"closed", kIntervalBothEnds};
  static constexpr Signature kOpen{"open", kIntervalBothEnds};
  static constexpr Signature kClosedOpen{"closed_open", kIntervalBothEnds};
  static constexpr Signature kOpenClosed{"open_closed", kIntervalBothEnds};
  static constexpr Signature kAtLeast{"at_least", LowerOnly};
  static constexpr Signature kGreaterThan{"greater_than", LowerOnly};
  static constexpr Signature kAtMost{"at_most", kIntervalOneBd};
  static constexpr Signature kLessThan{"less_than", kIntervalOneBd};

  template <IntervalEnds Ends, const auto& List, const Signature& Sig>
  static binding::FunctionDef def(const char* doc) {
    return binding::function<&interval_builder<M, Ends, List>, Sig>(doc);
  }

  binding::RegisterFunction closed{
      M::kPath, def<IntervalEnds::Closed, kIntervalBothEnds, kClosed>(kClosedDoc)};
  binding::RegisterFunction open{M::kPath,
                                 def<IntervalEnds::Open, kIntervalBothEnds, kOpen>(kOpenDoc)};
  binding::RegisterFunction closed_open{
      M::kPath, def<IntervalEnds::ClosedOpen, kIntervalBothEnds, kClosedOpen>(kClosedOpenDoc)};
  binding::RegisterFunction open_closed{
      M::kPath, def<IntervalEnds::OpenClosed, kIntervalBothEnds, kOpenClosed>(kOpenClosedDoc)};
  binding::RegisterFunction at_least{M::kPath,
                                     def<IntervalEnds::AtLeast, LowerOnly, kAtLeast>(kAtLeastDoc)};
  binding::RegisterFunction greater_than{
      M::kPath, def<IntervalEnds::GreaterThan, LowerOnly, kGreaterThan>(kGreaterThanDoc)};
  binding::RegisterFunction at_most{M::kPath,
                                    def<IntervalEnds::AtMost, kIntervalOneBd, kAtMost>(kAtMostDoc)};
  binding::RegisterFunction less_than{
      M::kPath, def<IntervalEnds::LessThan, kIntervalOneBd, kLessThan>(kLessThanDoc)};
};

IntervalModule<MixedIntervals, kIntervalOneBd> generation_interval_builders;
IntervalModule<SizeIntervals, kIntervalOneArg> size_interval_builders;
IntervalModule<ValueIntervals, kIntervalOneArg> value_interval_builders;

}  // namespace
}  // namespace bq::python
