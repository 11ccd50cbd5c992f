// The compiler errors that name evaluated values. Their records hold the values themselves
// (diagnostics/records/held_record.h): messages show a value's one-line debug form, and the
// records' debug forms write the value's own form.
#pragma once

#include <span>

#include "ast/src_span.h"
#include "diagnostics/records/held_record.h"
#include "values/value.h"

namespace bq::values {

// The value as error records hold it.
diagnostics::HeldRef value_record(Value v);

// CE 6: `head` was called but is no function.
EvalError invalid_application_error(const Value& head, ast::SrcSpan loc);
// CE 16: no entry under the key `key` (one subscript, or the tuple of several).
EvalError invalid_dict_key_error(const Value& key);
// The subscripts of CE 9 (an out-of-bounds jagged subscript list).
std::vector<diagnostics::HeldRef> subscript_value_records(std::span<const Value> subscripts);

}  // namespace bq::values
