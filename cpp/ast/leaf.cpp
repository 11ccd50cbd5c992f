/*
 * Maps the codes of three small enumerations to fixed names, returned as views of string literals
 * that stay valid for the whole run.
 */
#include "ast/leaf.h"

namespace bq::ast {

std::string_view stage_name(Stage stage) { return stage == Stage::Static ? "Static" : "Dynamic"; }

std::string_view scalar_kind_name(ScalarKind kind) {
  switch (kind) {
    case ScalarKind::Binary:
      return "Binary";
    case ScalarKind::Natural:
      return "Natural";
    case ScalarKind::Integer:
      return "Integer";
    case ScalarKind::Float:
      return "Float";
  }
  // Without a `default:` the compiler can report an unnamed kind; only a code outside the four
  // gets here.
  return "?";
}

std::string_view fold_op_name(OverloadedFoldOp op) {
  switch (op) {
    case OverloadedFoldOp::Sum:
      return "Sum";
    case OverloadedFoldOp::Prod:
      return "Prod";
    case OverloadedFoldOp::Min:
      return "Min";
    case OverloadedFoldOp::Max:
      return "Max";
  }
  return "?";
}

}  // namespace bq::ast
