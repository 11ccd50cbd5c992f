// Reading the hints of random instance generation from Python values: one size or value hint
// (a number, a `range` with step 1, a `(lower, upper)` tuple, a tuple of two bound dicts, or a
// bounds dict with "start" and "end"), the options dict of one parameter ("size", "value",
// "keys"), and the `options` dict from parameter names to options dicts. Forms are tried in a
// fixed order; a form that does not apply leaves no Python error behind. A bad hint is a
// generation-hint error of the catalogue (IG 100-107), raised as the interpreter's own
// ValueError or TypeError. Call with the interpreter lock held.
#pragma once

#include <Python.h>

#include <expected>
#include <optional>

#include "diagnostics/records/generation_hint_error.h"
#include "model/generation/hints.h"

namespace bq::python {

using HintResult = diagnostics::GenerationHintErrorMessage;

// The range of one hint, or the hint error (no Python error is left pending in either case).
std::expected<model::SizeRange, HintResult> extract_size_option(PyObject* hint);
std::expected<model::ValueRange, HintResult> extract_value_option(PyObject* hint);

// One end of a range given as a bound dict ({"Included": v}, {"Excluded": v}, or
// {"Unbounded": anything}), with an unsigned 64-bit or a float value; anything else raises
// ValueError "failed to convert into bound" and gives nothing.
std::optional<model::RangeBound<std::uint64_t>> extract_size_bound(PyObject* object);
std::optional<model::RangeBound<double>> extract_value_bound(PyObject* object);

// One options dict; entries it leaves out (or gives as None) keep their defaults, other
// entries are ignored. Nothing with the Python error set on failure: the hint error, or the
// TypeError of a "keys" entry that is no sequence of str.
std::optional<model::GenerationOptions> parse_parameter_generation_options(PyObject* object);

// The `options` argument: a dict (or subclass) with `str` keys, each value an options dict; a
// later entry of an equal name replaces the earlier one. Nothing with the Python error set.
std::optional<model::GenerationOptionsMap> extract_generation_options_dict(PyObject* object);

}  // namespace bq::python
