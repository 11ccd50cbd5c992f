// The problem messages of the schema above the expression level: the top-level message, the
// problem, its namespace and declarations, data types, dictionary key types and constraints.
// Explicit fields are optionals (absent is not zero); a oneof is a case number with the
// fields of every member beside it, only the held member's being meaningful.
#pragma once

#include <cstddef>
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

  friend bool operator==(const CategoryLabelRefMsg&, const CategoryLabelRefMsg&) = default;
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

  friend bool operator==(const DataTypeMsg&, const DataTypeMsg&) = default;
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

  friend bool operator==(const KeyTypeMsg&, const KeyTypeMsg&) = default;
};

// TotalDict and PartialDict: the oneof `spec`.
struct DictSpecMsg {
  enum class Case : std::uint8_t { None = 0, DictType = 1, DictKeyExpr = 2 };
  Case which = Case::None;
  std::vector<KeyTypeMsg> key_types;  // DictType.key_types
  std::optional<ExprMsg> key_expr;    // DictKeyExpr.inner

  friend bool operator==(const DictSpecMsg&, const DictSpecMsg&) = default;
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

  friend bool operator==(const DecisionVarMsg&, const DecisionVarMsg&) = default;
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

  friend bool operator==(const PlaceholderMsg&, const PlaceholderMsg&) = default;
};

struct NamedExprMsg {
  std::optional<std::string> name;          // 1
  std::optional<ExprMsg> expr;              // 2
  std::optional<std::string> description;   // 3
  std::optional<std::string> custom_latex;  // 4
  std::optional<bool> save_in_ommx;         // 5

  friend bool operator==(const NamedExprMsg&, const NamedExprMsg&) = default;
};

// Namespace.Parameter: the oneof `var`.
// The `var` oneof: only the member held takes room (a namespace holds one per declaration).
struct ParameterMsg {
  enum class Case : std::uint8_t { None = 0, DecisionVar = 1, Placeholder = 2, NamedExpr = 3 };
  // Alternative i is the member of Case i.
  std::variant<std::monostate, DecisionVarMsg, PlaceholderMsg, NamedExprMsg> member;

  Case which() const { return static_cast<Case>(member.index()); }

  friend bool operator==(const ParameterMsg&, const ParameterMsg&) = default;
};

struct CategoryLabelMsg {
  std::optional<std::string> name;          // 1
  std::optional<std::string> description;   // 2
  std::optional<std::string> custom_latex;  // 3

  friend bool operator==(const CategoryLabelMsg&, const CategoryLabelMsg&) = default;
};

struct NamespaceMsg {
  std::vector<ParameterMsg> parameters;      // 1
  std::vector<CategoryLabelMsg> cat_labels;  // 2

  friend bool operator==(const NamespaceMsg&, const NamespaceMsg&) = default;
};

struct SimpleComparisonMsg {
  std::optional<std::int32_t> sense;  // 1, ComparisonKind, explicit
  std::optional<ExprMsg> left;        // 2
  std::optional<ExprMsg> right;       // 3

  friend bool operator==(const SimpleComparisonMsg&, const SimpleComparisonMsg&) = default;
};

struct ComparisonFamilyMsg {
  std::optional<ExprMsg> domain;  // 1
  std::optional<ExprMsg> body;    // 2

  friend bool operator==(const ComparisonFamilyMsg&, const ComparisonFamilyMsg&) = default;
};

struct ConstraintMsg {
  enum class Body : std::uint8_t { None = 0, SimpleComparison = 3, ComparisonFamily = 4 };
  std::optional<std::string> name;         // 1
  std::optional<std::string> description;  // 2
  Body body = Body::None;
  SimpleComparisonMsg simple;
  ComparisonFamilyMsg family;

  friend bool operator==(const ConstraintMsg&, const ConstraintMsg&) = default;
};

// A definition the problem reader checked and kept as where its Constraint message lies in
// the bytes read, to be read again where it is built (read_kept_constraint), so that the
// messages of 10^5 rows do not all wait beside the rows built from them.
// 24 bytes: a row of two terms is about 50.
struct KeptConstraint {
  const std::uint8_t* begin = nullptr;
  std::uint64_t size : 56 = 0;
  std::uint64_t budget : 8 = 0;  // the nesting budget it was read with
  std::uint32_t nodes = 0;       // in its node lists, at most 2^32 - 1
  std::uint32_t longest = 0;     // in the longest of them, as much at most

  friend bool operator==(const KeptConstraint&, const KeptConstraint&) = default;
};

struct ConstraintListMsg {
  std::vector<ConstraintMsg> constraints;  // 1
  // 1 as the problem reader keeps it (decode_problem_message), in place of `constraints`.
  std::vector<KeptConstraint> kept;

  friend bool operator==(const ConstraintListMsg&, const ConstraintListMsg&) = default;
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
  // 6 too, after those: the writer's entries, already written out (ConstraintEntriesWriter),
  // in place of a message per definition kept until the whole problem is written.
  EncodedNodes constraint_entries;

  friend bool operator==(const ProblemMsg&, const ProblemMsg&) = default;
};

struct Message {
  std::uint64_t version = 0;          // 1, implicit
  std::optional<ProblemMsg> problem;  // 2

  friend bool operator==(const Message&, const Message&) = default;
};

}  // namespace bq::protobuf
