// The compiler errors that name evaluated values. Their records keep the values' debug texts
// (the diagnostics layer cannot hold a `Value`), rendered here when the error is raised.
#pragma once

#include <span>

#include "ast/src_span.h"
#include "diagnostics/value_text.h"
#include "values/value.h"

namespace bq::values {

// Both layouts of the value's debug form.
diagnostics::ValueText value_text(const Value& v);

// CE 6: `head` was called but is no function.
EvalError invalid_application_error(const Value& head, ast::SrcSpan loc);
// CE 16: no entry under the key `key` (one subscript, or the tuple of several).
EvalError invalid_dict_key_error(const Value& key);
// The debug texts of subscripts, for CE 9 (an out-of-bounds jagged subscript list).
std::vector<diagnostics::ValueText> subscript_value_texts(std::span<const Value> subscripts);

}  // namespace bq::values
