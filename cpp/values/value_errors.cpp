#include "values/value_errors.h"

#include "diagnostics/records/compiler_error.h"
#include "values/value_debug.h"

namespace bq::values {
namespace {

std::string one_line(const Value& v) { return support::debug_string(v); }

}  // namespace

diagnostics::HeldRef value_record(Value v) { return diagnostics::hold(std::move(v), &one_line); }

EvalError invalid_application_error(const Value& head, ast::SrcSpan loc) {
  return eval_error(
      {diagnostics::CompilerErrorMessage::InvalidApplication{value_record(head), loc}});
}

EvalError invalid_dict_key_error(const Value& key) {
  return eval_error({diagnostics::CompilerErrorMessage::InvalidDictKey{value_record(key)}});
}

std::vector<diagnostics::HeldRef> subscript_value_records(std::span<const Value> subscripts) {
  std::vector<diagnostics::HeldRef> records;
  records.reserve(subscripts.size());
  for (const Value& s : subscripts) records.push_back(value_record(s));
  return records;
}

}  // namespace bq::values
