// The ExpressionLike conversion: any accepted Python value becomes one located tree of the
// LaTeX phase. Kinds are tried in a fixed order (Expression, category label, literal, model
// items, tuple, sequence, dict, slice, callable); a value of no kind is refused with
// NotAnExpression (TE 600). An Expression is shared, not copied. Nested values are converted
// under a recursion guard: the interpreter's recursion check plus a fixed depth cap, so a
// self-containing list or a callable returning itself raises RecursionError.
#pragma once

#include <Python.h>

#include <cstdint>
#include <optional>

#include "binding/arguments.h"
#include "python/call_site_once.h"
#include "python_runtime/expression_layout.h"

namespace bq::python {

// The tree, or nullopt with the Python error set.
std::optional<ExpressionTree> extract_expression_like(PyObject* object, CallSite& site);

// The same for a bound argument: a failure gets the note "while processing '<name>'".
std::optional<ExpressionTree> extract_expression_like_argument(binding::Argument argument,
                                                               CallSite& site);

// Model items become name references; the classes that hold them register a converter here.
// A converter returns nullopt without an error when the object is not of its kind (or cannot
// be read at the moment), the reference located at `span` otherwise.
using ItemReference = std::optional<ExpressionTree> (*)(PyObject* object, const ast::SrcSpan& span);
struct ModelItemConverters {
  ItemReference category_label = nullptr;  // tried before literals
  ItemReference item = nullptr;            // decision variables, named expressions, placeholders
};
ModelItemConverters& model_item_converters();

// The literal step: an integer, float, string or boolean literal located at the call site, or
// nullopt with no error pending when the value is not a literal (or is a NaN float).
std::optional<ExpressionTree> literal_from_python(PyObject* object, CallSite& site);
// The literal the literal step makes of an int of value `value` (shared as it shares it).
ExpressionTree integer_literal_at(std::int64_t value, CallSite& site);
// The literal the literal step makes of a Python float of value `value`, not a NaN (shared as it
// shares it).
ExpressionTree float_literal_at(double value, CallSite& site);

// The lambda conversion of a callable (defined in lambda_conversion.cpp).
std::optional<ExpressionTree> lambda_from_callable(PyObject* callable, CallSite& site);

// Depth guard of nested conversions; `enter` fails with RecursionError set.
class ConversionDepth {
 public:
  ConversionDepth() = default;
  ConversionDepth(const ConversionDepth&) = delete;
  ConversionDepth& operator=(const ConversionDepth&) = delete;
  ~ConversionDepth();
  bool enter();

 private:
  bool entered_ = false;
};

}  // namespace bq::python
