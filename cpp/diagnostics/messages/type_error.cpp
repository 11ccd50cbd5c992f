#include "diagnostics/records/type_error.h"

#include "ast/expr.h"
#include "ast/type.h"
#include "diagnostics/messages/carried_errors.h"
#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/record_members.h"

#include "diagnostics/messages/message_helpers.h"

namespace bq::diagnostics {

BQ_DEFINE_RECORD_MEMBERS(TypeErrorMessage);

namespace {

using A = TemplateArgs;
using TE = TypeErrorMessage;

std::string shape_text(const std::vector<ShapeEntry>& shape) {
  return joined(shape, [](const ShapeEntry& e) { return e ? type_text(*e) : std::string(":"); });
}
std::string exprs_text(const std::vector<TypedExprRef>& exprs) {
  return joined(exprs, [](const TypedExprRef& e) { return expr_text(e); });
}
std::string entries_text(const DictEntryRefs& entries) {
  return "{" +
         joined(entries,
                [](const auto& kv) { return expr_text(kv.first) + ": " + expr_text(kv.second); }) +
         "}";
}

A args_of(const TE::DanglingBoundVar& e) {
  return A().with("bvar", "bvar(" + decimal(e.bvar.binder_index) + ")");
}
A args_of(const TE::LenAtExceedsDimension& e) {
  return A().with("index", decimal(e.index)).with("shape", shape_text(e.shape));
}
A args_of(const TE::NonZeroLenAtJagged& e) { return A().with("index", decimal(e.index)); }
A args_of(const TE::ShapeNotSupportedForJagged&) { return {}; }
A args_of(const TE::TypeMismatch& e) {
  return A()
      .with("expected", e.expected)
      .with("actual", e.actual)
      .then(e.term ? " on an expression `" + e.term->rendered + "`" : "");
}
A args_of(const TE::UnboundVariable& e) { return A().with("name", std::string(e.name.text())); }
A args_of(const TE::CouldNotInferType& e) {
  return A().with("expr", e.expr ? expr_text(e.expr) : expr_text(e.typed_expr));
}
A args_of(const TE::CouldNotInferEmptyListType&) { return {}; }
A args_of(const TE::CouldNotInferEmptyDictType&) { return {}; }
A args_of(const TE::IncompatibleTypesForList& e) {
  return A().with("expr", exprs_text(e.expr)).with("types", type_list_text(e.types));
}
A args_of(const TE::IncompatibleTypesForDict& e) {
  return A().with("expr", entries_text(e.expr)).with("types", joined(e.types, [](const auto& kv) {
                                                       return "(" + type_text(kv.first) + ", " +
                                                              type_text(kv.second) + ")";
                                                     }));
}
A args_of(const TE::IncompatibleTypes& e) {
  return A().with("type1", type_text(e.type1)).with("type2", type_text(e.type2));
}
A args_of(const TE::ExpectedFunction& e) {
  std::string suffix;
  if (!e.arg_types.empty()) {
    std::vector<TypeRef> reversed(e.arg_types.rbegin(), e.arg_types.rend());
    suffix = " applied to argument(s) of type `" + type_list_text(reversed) + "`";
  }
  return A().with("got", e.got).then(suffix);
}
A args_of(const TE::ExpectedDict& e) {
  return A().with("ty", type_text(e.ty)).with("expression", expr_text(e.expression));
}
A args_of(const TE::InstanceNotFound& e) {
  return A().with("kind", e.kind).with("type_", type_text(e.type_));
}
A args_of(const TE::BinaryInstanceNotFound& e) {
  return A()
      .with("kind", e.kind)
      .with("type1", type_text(e.type1))
      .with("type2", type_text(e.type2));
}
A args_of(const TE::InvalidDimension& e) {
  return A().with("expected", e.expected).with("dim", type_text(e.dim));
}
A args_of(const TE::NotSubscriptable& e) { return A().with("type_", type_text(e.type_)); }
A args_of(const TE::DimensionMismatch& e) {
  return A()
      .with("shape", shape_text(e.shape))
      .with("subscript", type_list_text(e.subscript))
      .then(decimal(e.shape.size()))
      .then(decimal(e.subscript.size()));
}
A args_of(const TE::FirstDimensionMismatch& e) {
  return A().with("expected", decimal(e.expected)).with("actual", decimal(e.actual));
}
A args_of(const TE::InvalidAxis& e) {
  return A().with("axis", decimal(e.axis)).with("ndim", decimal(e.ndim));
}
A args_of(const TE::DuplicateAxis& e) { return A().with("axis", decimal(e.axis)); }
A args_of(const TE::Impossible& e) { return A().with("message", e.message); }
A args_of(const TE::CouldNotInferFunction& e) {
  return A().with("domain", type_text(e.domain)).with("codomain", type_text(e.codomain));
}
A args_of(const TE::DanglingFVarInPattern& e) {
  return A().with("name", std::string(e.name.text())).with("pattern", pattern_text(e.pattern));
}

}  // namespace

DiagnosticCode conversion_error_code(const ast::ConversionError& error) {
  return error_code(TypeErrorMessage::prefix, error.code());
}

DiagnosticCode typing_error_code(const TypeErrorMessage& error) {
  return code_of(error, carried_code);
}

std::string type_error_message(const TypeErrorMessage& error) {
  return message_of(
      error, [](const auto& v) { return args_of(v); }, carried_message);
}

}  // namespace bq::diagnostics
