// Operator enumerations of the engine-side language (`MathPrimOp` in `Call` nodes, sort
// "PrimOp", constructors "P…"; `MathBinOp` in `Bin` nodes, sort "BinOp", constructors "B…"),
// and the engine terms of the LaTeX settings `SetKind` and `SubscriptStyle`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ast/latex_metadata.h"
#include "egraph/conversion.h"
#include "eqsat/program.h"

namespace bq::support {
class DebugWriter;
}

namespace bq::egraph {

// Each value is an index into `kPrimOpNames`, so an operator is added or moved in both lists at
// the same place. The enumerator says nothing about operands: the model analysis builds `LenAt`
// calls with two arguments and `DictKeys` calls with one, while the operator's own term has no
// children in either case.
enum class MathPrimOp : std::uint8_t {
  Shape,
  // Takes an array and a zero-based axis. For a variable of two dimensions the model analysis
  // builds it for axes 0 and 1 and rewrites each to the declared size.
  LenAt,
  Sum,
  Prod,
  Roll,
  Rows,
  Indices,
  // `Max` and `Min` are also in `MathBinOp`, at other positions (7 and 8 here, 6 and 7 there). The
  // prefix keeps their terms apart: (PMax) against (BMax).
  Max,
  Min,
  Neg,
  Abs,
  Sqrt,
  Sin,
  Cos,
  Tan,
  Asin,
  Acos,
  Atan,
  Sinh,
  Cosh,
  Tanh,
  Asinh,
  Acosh,
  Atanh,
  Exp,
  Ln,
  Log10,
  Log2,
  Ceil,
  Floor,
  Not,
  IterCategoryLabels,
  CategoryLabelCount,
  // When a call has a single argument, `key_set_of_stream` in the model analysis replaces it by
  // that argument, so that a stream of keys and its collection give the same key set.
  Stream,
  Unique,
  Enumerate,
  NDEnumerate,
  Map,
  FlatMap,
  Filter,
  GenArray,
  GenDict,
  Range,
  DictKeys,
  DictValues,
  DictItems,
};

// The values index `kBinOpNames` under the same rule as above: position 1 is `Sub`, whose term is
// (BSub).
enum class MathBinOp : std::uint8_t {
  Add,
  Sub,
  Mul,
  Div,
  Rem,
  Pow,
  Max,
  Min,
  And,
  Or,
  Xor,
  Diff,
  // `bin_op_variant_cost` finds `Intersect` and `Union` by their spelling, so renaming either one
  // has to reach that function as well as the name table.
  Intersect,
  Union,
  Eql,
  Neq,
  Lt,
  Leq,
  Gt,
  Geq,
};

// Variant names in declaration order (index = enumerator value).
inline constexpr std::array<std::string_view, 46> kPrimOpNames = {"Shape",
                                                                  "LenAt",
                                                                  "Sum",
                                                                  "Prod",
                                                                  "Roll",
                                                                  "Rows",
                                                                  "Indices",
                                                                  "Max",
                                                                  "Min",
                                                                  "Neg",
                                                                  "Abs",
                                                                  "Sqrt",
                                                                  "Sin",
                                                                  "Cos",
                                                                  "Tan",
                                                                  "Asin",
                                                                  "Acos",
                                                                  "Atan",
                                                                  "Sinh",
                                                                  "Cosh",
                                                                  "Tanh",
                                                                  "Asinh",
                                                                  "Acosh",
                                                                  "Atanh",
                                                                  "Exp",
                                                                  "Ln",
                                                                  "Log10",
                                                                  "Log2",
                                                                  "Ceil",
                                                                  "Floor",
                                                                  "Not",
                                                                  "IterCategoryLabels",
                                                                  "CategoryLabelCount",
                                                                  "Stream",
                                                                  "Unique",
                                                                  "Enumerate",
                                                                  "NDEnumerate",
                                                                  "Map",
                                                                  "FlatMap",
                                                                  "Filter",
                                                                  "GenArray",
                                                                  "GenDict",
                                                                  "Range",
                                                                  "DictKeys",
                                                                  "DictValues",
                                                                  "DictItems"};
// `DictItems` has position 45, which calls for 46 names. An operator added after it has to be
// named in this assertion in its place. Only the count is compared, so keeping the order equal is
// left to whoever edits the lists.
static_assert(kPrimOpNames.size() == static_cast<std::size_t>(MathPrimOp::DictItems) + 1,
              "one name per operator");
// `Geq` at position 19 closes the enum, hence 20 names.
inline constexpr std::array<std::string_view, 20> kBinOpNames = {
    "Add", "Sub",  "Mul",       "Div",   "Rem", "Pow", "Max", "Min", "And", "Or",
    "Xor", "Diff", "Intersect", "Union", "Eql", "Neq", "Lt",  "Leq", "Gt",  "Geq"};
static_assert(kBinOpNames.size() == static_cast<std::size_t>(MathBinOp::Geq) + 1,
              "one name per operator");
// The spans view the constexpr tables, so they stay valid for the whole run.
std::span<const std::string_view> prim_op_names();
std::span<const std::string_view> bin_op_names();
// The lookup is bounds-checked: a value cast from a number past the last enumerator throws
// `std::out_of_range`. Encoding and debug output go through the same lookup.
std::string_view prim_op_name(MathPrimOp op);
std::string_view bin_op_name(MathBinOp op);
void debug_fmt(support::DebugWriter& w, MathPrimOp op);
void debug_fmt(support::DebugWriter& w, MathBinOp op);

// The argument-less call of the operator's constructor: (PLenAt), (BAdd).
eqsat::Expr prim_op_to_egraph_expr(MathPrimOp op);
eqsat::Expr bin_op_to_egraph_expr(MathBinOp op);
// Failure comes back in the result. (PLenAt) gives `LenAt`, while (BAdd) fails here because it
// lacks the P, and (PLenAt) with a child is an arity error.
Converted<MathPrimOp> decode_prim_op_term(const eqsat::TermDag& dag, eqsat::TermId id);
Converted<MathBinOp> decode_bin_op_term(const eqsat::TermDag& dag, eqsat::TermId id);
// 0 for "Intersect" and "Union", none for every other identifier.
std::optional<std::int64_t> bin_op_variant_cost(std::string_view ident);

// (SGeneral) / (SNatural); SGeneral costs 10 and SNatural 0, so a class with both extracts
// as SNatural.
eqsat::Expr set_kind_to_term(ast::SetKind kind);
// Decodes the one term it is given: (SGeneral) comes back as General, so the preference for
// SNatural has to be settled by extraction beforehand.
Converted<ast::SetKind> set_kind_from_term(const eqsat::TermDag& dag, eqsat::TermId id);
// Expects the name without its S: "Natural" gives 0, but "SNatural" gives none.
std::optional<std::int64_t> set_kind_variant_from_ident(std::string_view ident);
eqsat::Expr subscript_style_to_term(ast::SubscriptStyle style);
Converted<ast::SubscriptStyle> subscript_style_from_term(const eqsat::TermDag& dag,
                                                         eqsat::TermId id);

}  // namespace bq::egraph
