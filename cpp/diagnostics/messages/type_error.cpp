/*
 * Builds the message and code of a typing error. The public functions visit the held alternative:
 * one with a catalogue row has its values turned into text by a type_error_args overload and put
 * into the row's template, while one that wraps another error is passed to the carried_ functions.
 * Terms are printed only when a message is asked for, through the term_text functions. Those treat
 * an empty reference as an internal error, so optional parts are tested here before printing.
 */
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

using TE = TypeErrorMessage;

// An unset entry is a dimension without a type and prints as ":", so a shape of N and an unset
// entry reads "N, :".
std::string shape_text(const std::vector<ShapeEntry>& shape) {
  return joined(shape, [](const ShapeEntry& e) { return e ? type_text(*e) : std::string(":"); });
}
std::string exprs_text(const std::vector<TypedExprRef>& exprs) {
  return joined(exprs, [](const TypedExprRef& e) { return expr_text(e); });
}
// Written like a dictionary literal: entries a to x and b to y give "{a: x, b: y}", and no entries
// give "{}".
std::string entries_text(const DictEntryRefs& entries) {
  return std::string("{")
      .append(
          joined(entries,
                 [](const auto& kv) { return expr_text(kv.first) + ": " + expr_text(kv.second); }))
      .append("}");
}

Args type_error_args(const TE::DanglingBoundVar& e) {
  // Shows the binder index in call form, so index 2 reads "bvar(2)".
  return Args().with("bvar", "bvar(" + decimal(e.bvar.binder_index) + ")");
}
Args type_error_args(const TE::LenAtExceedsDimension& e) {
  return Args().with("index", decimal(e.index)).with("shape", shape_text(e.shape));
}
Args type_error_args(const TE::NonZeroLenAtJagged& e) {
  return Args().with("index", decimal(e.index));
}
Args type_error_args(const TE::ShapeNotSupportedForJagged&) { return {}; }
// The expected and actual types are passed as the error stores them. The term is optional: when
// present, its stored rendering is added with a leading space, otherwise an empty text fills the
// same position.
Args type_error_args(const TE::TypeMismatch& e) {
  return Args()
      .with("expected", e.expected)
      .with("actual", e.actual)
      .then(e.term ? " on an expression `" + e.term->rendered + "`" : "");
}
Args type_error_args(const TE::UnboundVariable& e) {
  return Args().with("name", std::string(e.name.text()));
}
// The expression may be held in either of two forms, and expr is preferred when set. If it is not,
// typed_expr must be, since printing an empty reference raises an internal error.
Args type_error_args(const TE::CouldNotInferType& e) {
  return Args().with("expr", e.expr ? expr_text(e.expr) : expr_text(e.typed_expr));
}
Args type_error_args(const TE::CouldNotInferEmptyListType&) { return {}; }
Args type_error_args(const TE::CouldNotInferEmptyDictType&) { return {}; }
Args type_error_args(const TE::IncompatibleTypesForList& e) {
  return Args().with("expr", exprs_text(e.expr)).with("types", type_list_text(e.types));
}
// The types are key and value pairs, each in parentheses: K with V and L with W give "(K, V), (L,
// W)".
Args type_error_args(const TE::IncompatibleTypesForDict& e) {
  return Args()
      .with("expr", entries_text(e.expr))
      .with("types", joined(e.types, [](const auto& kv) {
              return std::string("(")
                  .append(type_text(kv.first))
                  .append(", ")
                  .append(type_text(kv.second))
                  .append(")");
            }));
}
Args type_error_args(const TE::IncompatibleTypes& e) {
  return Args().with("type1", type_text(e.type1)).with("type2", type_text(e.type2));
}
// The message mentions arguments only if there are any; otherwise an empty suffix is passed, so
// the template receives the same number of values.
Args type_error_args(const TE::ExpectedFunction& e) {
  std::string suffix;
  if (!e.arg_types.empty()) {
    // The argument types are stored last first, so they are turned round for reading: stored B, A
    // is shown as "A, B". The copy leaves the error value unchanged.
    std::vector<TypeRef> reversed(e.arg_types.rbegin(), e.arg_types.rend());
    suffix = " applied to argument(s) of type `" + type_list_text(reversed) + "`";
  }
  return Args().with("got", e.got).then(suffix);
}
Args type_error_args(const TE::ExpectedDict& e) {
  return Args().with("ty", type_text(e.ty)).with("expression", expr_text(e.expression));
}
Args type_error_args(const TE::InstanceNotFound& e) {
  return Args().with("kind", e.kind).with("type_", type_text(e.type_));
}
Args type_error_args(const TE::BinaryInstanceNotFound& e) {
  return Args()
      .with("kind", e.kind)
      .with("type1", type_text(e.type1))
      .with("type2", type_text(e.type2));
}
Args type_error_args(const TE::InvalidDimension& e) {
  return Args().with("expected", e.expected).with("dim", type_text(e.dim));
}
Args type_error_args(const TE::NotSubscriptable& e) {
  return Args().with("type_", type_text(e.type_));
}
// Besides the two texts, the counts are passed by position, shape first. A shape of two entries
// with three subscripts gives "2" and then "3".
Args type_error_args(const TE::DimensionMismatch& e) {
  return Args()
      .with("shape", shape_text(e.shape))
      .with("subscript", type_list_text(e.subscript))
      .then(decimal(e.shape.size()))
      .then(decimal(e.subscript.size()));
}
Args type_error_args(const TE::FirstDimensionMismatch& e) {
  return Args().with("expected", decimal(e.expected)).with("actual", decimal(e.actual));
}
Args type_error_args(const TE::InvalidAxis& e) {
  return Args().with("axis", decimal(e.axis)).with("ndim", decimal(e.ndim));
}
Args type_error_args(const TE::DuplicateAxis& e) { return Args().with("axis", decimal(e.axis)); }
Args type_error_args(const TE::Impossible& e) { return Args().with("message", e.message); }
Args type_error_args(const TE::CouldNotInferFunction& e) {
  return Args().with("domain", type_text(e.domain)).with("codomain", type_text(e.codomain));
}
Args type_error_args(const TE::DanglingFVarInPattern& e) {
  return Args().with("name", std::string(e.name.text())).with("pattern", pattern_text(e.pattern));
}

}  // namespace

// A conversion error gets its code under the prefix of the typing errors, combined with the number
// the tree layer assigns. The numbers therefore share one range with the typing errors and must
// not collide with theirs.
DiagnosticCode conversion_error_code(const ast::ConversionError& error) {
  return error_code(TypeErrorMessage::prefix, error.code());
}

DiagnosticCode typing_error_code(const TypeErrorMessage& error) {
  return code_of(error, carried_code);
}

// The generic lambda lets the overload be chosen for the held alternative. There is no catch-all,
// so a new alternative with its own catalogue row must get a type_error_args overload, even one
// that returns nothing.
std::string type_error_message(const TypeErrorMessage& error) {
  return message_of(
      error, [](const auto& v) { return type_error_args(v); }, carried_message);
}

}  // namespace bq::diagnostics
