// Converters of arguments that are not plain expressions: axes, unsigned integers, callables,
// optional LaTeX texts and the shape of genarray. Each returns its value, or nullopt with the
// Python error set. The `..._argument` forms read a bound argument and add the note naming its
// parameter ("while processing '<name>'") on failure.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ast/located.h"
#include "binding/arguments.h"
#include "python/call_site_once.h"
#include "python_runtime/expression_layout.h"

namespace bq::python {

using AxisList = std::vector<ast::Located<std::uint64_t>>;

// A non-negative integer or a sequence of them, each axis located at the call site;
// InvalidAxes (TE 603) otherwise.
std::optional<AxisList> extract_axis(PyObject* object, CallSite& site);

// `None` or absent gives no axes; otherwise extract_axis, with the note on failure.
// Returns false with the error set.
bool extract_optional_axis(binding::Argument axis, CallSite& site, std::optional<AxisList>& axes);

// An int or an object with __index__, as an unsigned 64-bit number: OverflowError for a
// negative or too large value, TypeError for another object.
std::optional<std::uint64_t> extract_u64(PyObject* object);

// An unsigned number, absent for `None` or no argument. Returns false with the error and its
// note set.
bool extract_optional_u64_argument(binding::Argument argument, std::optional<std::uint64_t>& value);

// Whether the object is callable; otherwise NotACallable (TE 609) is raised and, for
// check_callable_argument, noted with the parameter's name.
bool check_callable(PyObject* object);
bool check_callable_argument(binding::Argument argument);

// `None` (or absent) gives no text, a str its text; anything else is a TypeError.
bool extract_optional_text(PyObject* object, std::optional<std::string>& text);
// The same for a `latex` argument, with its note on failure.
bool extract_latex_argument(binding::Argument latex, std::optional<std::string>& text);

// The natural-number literal n without a span; nullopt when n exceeds the signed 64-bit range.
std::optional<ExpressionTree> natural_literal(std::uint64_t n);

// The shape of genarray: an unsigned integer, an Expression, a model item (placeholder,
// decision variable, named expression), or a sequence of ExpressionLike
// values (a str is refused), one entry per dimension.
std::optional<std::vector<ExpressionTree>> extract_shape(PyObject* object, CallSite& site);

// repr(object), cut to 80 characters ("<unrepresentable>" when repr raises). Never fails.
std::string repr_or_unrepresentable(PyObject* object);

}  // namespace bq::python
