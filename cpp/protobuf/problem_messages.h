// The problem messages of the schema above the expression level: the top-level message, the
// problem, its namespace and declarations, data types, dictionary key types and constraints.
// Explicit fields are optionals (absent is not zero); a oneof is a case number with the
// fields of every member beside it, only the held member's being meaningful.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "protobuf/expr_messages.h"

namespace bq::protobuf {

struct CategoryLabelRefMsg {
  std::optional<std::string> label;  // 1
};

struct DataTypeMsg {
  enum class Case : std::uint8_t {
    None = 0,
    ScalarKind = 1,
    Tuple = 2,
    Expr = 3,
    CategoryLabel = 4
  };
  Case which = Case::None;
  std::int32_t scalar_kind = 0;        // ScalarKind member
  std::vector<DataTypeMsg> tuple;      // Tuple member: DataType.Tuple.types
  ExprMsg expr;                        // Expr member
  CategoryLabelRefMsg category_label;  // CategoryLabel member
};

struct KeyTypeMsg {
  enum class Case : std::uint8_t {
    None = 0,
    RangeNat = 1,
    Variants = 2,
    CatLabel = 3,
    Str = 4,
    Scalar = 5
  };
  Case which = Case::None;
  ExprMsg range_nat;
  std::vector<std::string> variants;  // Variants.variants
  CategoryLabelRefMsg cat_label;
  std::int32_t number = 0;  // Str's value or Scalar's KeyScalarKind
};

// TotalDict and PartialDict: the oneof `spec`.
struct DictSpecMsg {
  enum class Case : std::uint8_t { None = 0, DictType = 1, DictKeyExpr = 2 };
  Case which = Case::None;
  std::vector<KeyTypeMsg> key_types;  // DictType.key_types
  std::optional<ExprMsg> key_expr;    // DictKeyExpr.inner
};

struct DecisionVarMsg {
  enum class Repr : std::uint8_t { None = 0, ArrayRepr = 5, TotalDict = 6 };
  std::optional<std::string> name;          // 1
  std::optional<std::string> description;   // 2
  std::optional<std::string> custom_latex;  // 3
  std::int32_t kind = 0;                    // 4, implicit
  Repr repr = Repr::None;
  std::vector<ExprMsg> shapes;         // ArrayRepr.shapes
  DictSpecMsg dict;                    // TotalDict
  std::optional<ExprMsg> lower_bound;  // 7
  std::optional<ExprMsg> upper_bound;  // 8
};

struct PlaceholderMsg {
  enum class Repr : std::uint8_t { None = 0, ArrayRepr = 5, TotalDict = 6, PartialDict = 7 };
  std::optional<std::string> name;          // 1
  std::optional<std::string> description;   // 2
  std::optional<std::string> custom_latex;  // 3
  std::optional<DataTypeMsg> dtype;         // 4
  Repr repr = Repr::None;
  // ArrayRepr: ndim (1), shape_exprs (2), jagged (3).
  std::optional<std::uint64_t> ndim;
  std::vector<ExprMsg> shape_exprs;
  std::optional<bool> jagged;
  DictSpecMsg dict;  // TotalDict or PartialDict
};

struct NamedExprMsg {
  std::optional<std::string> name;          // 1
  std::optional<ExprMsg> expr;              // 2
  std::optional<std::string> description;   // 3
  std::optional<std::string> custom_latex;  // 4
  std::optional<bool> save_in_ommx;         // 5
};

// Namespace.Parameter: the oneof `var`.
// The `var` oneof: only the member held takes room (a namespace holds one per declaration).
struct ParameterMsg {
  enum class Case : std::uint8_t { None = 0, DecisionVar = 1, Placeholder = 2, NamedExpr = 3 };
  // Alternative i is the member of Case i.
  std::variant<std::monostate, DecisionVarMsg, PlaceholderMsg, NamedExprMsg> member;

  Case which() const { return static_cast<Case>(member.index()); }
};

struct CategoryLabelMsg {
  std::optional<std::string> name;          // 1
  std::optional<std::string> description;   // 2
  std::optional<std::string> custom_latex;  // 3
};

struct NamespaceMsg {
  std::vector<ParameterMsg> parameters;      // 1
  std::vector<CategoryLabelMsg> cat_labels;  // 2
};

struct SimpleComparisonMsg {
  std::optional<std::int32_t> sense;  // 1, ComparisonKind, explicit
  std::optional<ExprMsg> left;        // 2
  std::optional<ExprMsg> right;       // 3
};

struct ComparisonFamilyMsg {
  std::optional<ExprMsg> domain;  // 1
  std::optional<ExprMsg> body;    // 2
};

struct ConstraintMsg {
  enum class Body : std::uint8_t { None = 0, SimpleComparison = 3, ComparisonFamily = 4 };
  std::optional<std::string> name;         // 1
  std::optional<std::string> description;  // 2
  Body body = Body::None;
  SimpleComparisonMsg simple;
  ComparisonFamilyMsg family;
};

struct ConstraintListMsg {
  std::vector<ConstraintMsg> constraints;  // 1
};

struct ProblemMsg {
  std::optional<std::string> name;         // 1
  std::optional<std::string> description;  // 2
  std::optional<std::int32_t> sense;       // 3, ProblemSense, explicit
  std::optional<NamespaceMsg> namespace_;  // 4
  std::optional<ExprMsg> objective;        // 5
  // 6: the constraints map, one entry per key in the order read (a later entry with the key
  // of an earlier one replaces it and takes its own place in that order).
  std::vector<std::pair<std::string, ConstraintListMsg>> constraints;
};

struct Message {
  std::uint64_t version = 0;          // 1, implicit
  std::optional<ProblemMsg> problem;  // 2
};

}  // namespace bq::protobuf
