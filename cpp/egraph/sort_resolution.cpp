/*
 * Finds the engine sort for the declared type of a field, using tables that are derived once from
 * kRows for each universe. resolve_field_sort normalizes the type and then tries the primitives,
 * the named types and finally the two wrappers, Vec and OrderedFloat. A Vec goes through two
 * tables: the sort table gives the element's ConcreteType, and the list-sort table gives the sort
 * for a list of it. A type that no step recognizes yields nullopt, not an error.
 */
#include "egraph/sort_resolution.h"

namespace bq::egraph {

namespace {

using CT = ConcreteType;
// A row with kAny matches on the name alone, with or without type arguments.
constexpr std::optional<std::size_t> kAny = std::nullopt;

// One row serves both universes, with a sort name and a concrete type for each. The types can
// differ: XBelongTo is a SetKind in the expression universe and a NoExt in the detection universe.
struct Row {
  const char* name;
  std::optional<std::size_t> arg_count;
  const char* expression;  // nullptr: no such row
  const char* detection;
  CT expression_type;
  CT detection_type;
};

// Every row but the last four stands for the type of its own name; the last four name the
// extension's payload types.
const Row kRows[] = {
    {"Var", kAny, "Variable", "Variable", CT::Var, CT::Var},
    {"Comprehension", 1, "Comprehension", "Comprehension", CT::Comprehension, CT::Comprehension},
    {"Condition", 1, "Condition", "Condition", CT::Condition, CT::Condition},
    {"MathPrimOp", kAny, "PrimOp", "PrimOp", CT::MathPrimOp, CT::MathPrimOp},
    {"OverloadedFoldOp", kAny, "FoldOp", "FoldOp", CT::OverloadedFoldOp, CT::OverloadedFoldOp},
    {"MathBinOp", kAny, "BinOp", "BinOp", CT::MathBinOp, CT::MathBinOp},
    {"SubscriptStyle", kAny, "SubscriptStyle", nullptr, CT::SubscriptStyle, CT::SubscriptStyle},
    {"String", kAny, "String", "String", CT::String, CT::String},
    {"BQType", 1, "Type", "Type", CT::BQType, CT::BQType},
    {"OptionalBQType", 1, "OptionalType", "OptionalType", CT::OptionalBQType, CT::OptionalBQType},
    {"RawLaTeX", kAny, "String", nullptr, CT::RawLaTeX, CT::RawLaTeX},
    {"NoExt", kAny, nullptr, "NoExt", CT::NoExt, CT::NoExt},
    {"Nonce", kAny, "Nonce", "Nonce", CT::Nonce, CT::Nonce},
    {"Idx", kAny, "Idx", "Idx", CT::Idx, CT::Idx},
    {"VarCantHappen", kAny, nullptr, "VarCantHappen", CT::VarCantHappen, CT::VarCantHappen},
    {"ConstraintDomain", kAny, nullptr, "ConstraintDomain", CT::ConstraintDomain,
     CT::ConstraintDomain},
    {"ConstraintSource", kAny, nullptr, "ConstraintSource", CT::ConstraintSource,
     CT::ConstraintSource},
    {"ConstraintSources", kAny, nullptr, "ConstraintSources", CT::ConstraintSources,
     CT::ConstraintSources},
    {"ConstraintInstance", kAny, nullptr, "ConstraintInstance", CT::ConstraintInstance,
     CT::ConstraintInstance},
    {"ConstraintInstances", kAny, nullptr, "ConstraintInstances", CT::ConstraintInstances,
     CT::ConstraintInstances},
    {"ConstraintHint", kAny, nullptr, "ConstraintHint", CT::ConstraintHint, CT::ConstraintHint},
    {"Variables", kAny, nullptr, "Variables", CT::Variables, CT::Variables},
    {"BQExpr", 1, "Expr", "Expr", CT::BQExpr, CT::BQExpr},
    {"BQExprPair", 1, "ExprPair", "ExprPair", CT::BQExprPair, CT::BQExprPair},
    {"SetKind", kAny, "SetKind", nullptr, CT::SetKind, CT::SetKind},
    {"ScalarKind", kAny, "ScalarKind", "ScalarKind", CT::ScalarKind, CT::ScalarKind},
    {"Stage", kAny, "Stage", "Stage", CT::Stage, CT::Stage},
    {"ArrayDim", 1, "ArrayDim", "ArrayDim", CT::ArrayDim, CT::ArrayDim},
    {"FoldRangeHint", 1, "FoldRangeHint", nullptr, CT::FoldRangeHint, CT::FoldRangeHint},
    {"XBelongTo", kAny, "SetKind", "NoExt", CT::SetKind, CT::NoExt},
    {"XBQExpr", kAny, "String", "NoExt", CT::RawLaTeX, CT::NoExt},
    {"XSubscript", kAny, "SubscriptStyles", "NoExt", CT::SubscriptStyleList, CT::NoExt},
    {"XFold", kAny, "FoldRangeHint", "NoExt", CT::FoldRangeHint, CT::NoExt},
};

SortTable build_sort_table(Universe u) {
  SortTable out;
  for (const Row& r : kRows) {
    const char* sort = u == Universe::Expression ? r.expression : r.detection;
    // A type without a sort in this universe gets no entry, so looking it up later fails. SetKind,
    // for one, is absent from the detection table.
    if (!sort) continue;
    out.push_back({{r.name, r.arg_count},
                   sort,
                   u == Universe::Expression ? r.expression_type : r.detection_type});
  }
  return out;
}

ListSortTable build_list_sort_table(Universe u) {
  // The key is the concrete type, not the sort name, because two types can share a sort. RawLaTeX
  // and String both have the sort "String", yet Vec<String> resolves to "Strs" and Vec<RawLaTeX>
  // to nothing.
  ListSortTable out = {{CT::Condition, "Conditions"}};
  if (u == Universe::Expression) out.emplace_back(CT::SubscriptStyle, "SubscriptStyles");
  out.insert(out.end(), {{CT::String, "Strs"},
                         {CT::BQType, "Types"},
                         {CT::BQExpr, "Exprs"},
                         {CT::BQExprPair, "ExprPairs"},
                         {CT::ArrayDim, "ArrayDims"}});
  return out;
}

// The result points into the table that was passed in, so that table must outlive it; the callers
// here pass the static ones.
const SortTableEntry* first_match(const SortTable& table, const TypeNode& type) {
  for (const SortTableEntry& row : table)
    if (matches(row.matcher, type)) return &row;
  return nullptr;
}

const std::string* primitive_sort(const TypeNode& type) {
  const std::string* ident = bare_identifier(type);
  if (!ident) return nullptr;
  for (const auto& [name, sort] : primitive_table())
    if (name == *ident) return &sort;
  return nullptr;
}

constexpr const char* kOrderedFloat = "OrderedFloat";

}  // namespace

const SortTable& sort_table(Universe universe) {
  // Both tables are built on the first call, whichever universe it asks for. Function-local
  // statics are initialized once even with concurrent callers, and the returned references stay
  // valid afterwards.
  static const SortTable expression = build_sort_table(Universe::Expression);
  static const SortTable detection = build_sort_table(Universe::Detection);
  return universe == Universe::Expression ? expression : detection;
}

const ListSortTable& list_sort_table(Universe universe) {
  static const ListSortTable expression = build_list_sort_table(Universe::Expression);
  static const ListSortTable detection = build_list_sort_table(Universe::Detection);
  return universe == Universe::Expression ? expression : detection;
}

const PrimitiveSortTable& primitive_table() {
  // Several declared types share a sort: u64 and usize are stored as i64, and Symbol as String.
  static const PrimitiveSortTable table = {
      {"i64", "i64"},       {"u64", "i64"},
      {"usize", "i64"},     {"f64", "f64"},
      {"bool", "bool"},     {"String", "String"},
      {"Symbol", "String"}, {"F64WithFinF64Ops", "F64WithFinF64Ops"}};
  return table;
}

SortTable expr_universe_sort_table() { return sort_table(Universe::Expression); }
SortTable detection_universe_sort_table() { return sort_table(Universe::Detection); }
ListSortTable expr_universe_list_sort_table() { return list_sort_table(Universe::Expression); }
ListSortTable detection_universe_list_sort_table() { return list_sort_table(Universe::Detection); }
PrimitiveSortTable primitive_sort_table() { return primitive_table(); }

bool matches(const TypeMatcher& matcher, const TypeNode& type) {
  if (type.kind != TypeNode::Kind::Path || type.segments.empty()) return false;
  // Leading path segments are ignored, so a::b::Idx matches a matcher named Idx.
  const PathSegment& last = type.segments.back();
  if (last.ident != matcher.name) return false;
  if (!matcher.arg_count) return true;
  // With a count of 1, BQExpr<X> matches, but neither a bare BQExpr nor BQExpr<X, Y> does.
  return last.args_kind == PathSegment::Args::AngleBracketed &&
         last.args.size() == *matcher.arg_count;
}

// Looks in the named types before the primitives, the reverse of resolve_field_sort, and neither
// unwraps boxes nor replaces Self: the caller has done that by now.
std::optional<std::string> resolve_inner_sort(Universe universe, const TypeNode& type) {
  if (const SortTableEntry* row = first_match(sort_table(universe), type)) return row->sort;
  if (const std::string* sort = primitive_sort(type)) return *sort;
  return std::nullopt;
}

std::optional<std::string> resolve_field_sort(Universe universe, VocabularyType owner,
                                              const TypeNode& field_type) {
  // The two normalizing steps edit the type in place, so they work on a copy.
  TypeNode type = field_type;
  unwrap_box_type(type);
  replace_self_type(concrete_self_type(owner), type);
  if (const std::string* sort = primitive_sort(type)) return *sort;
  const SortTable& table = sort_table(universe);
  if (const SortTableEntry* row = first_match(table, type)) return row->sort;
  // Just the wrappers are left, and they must be written as a single segment: Vec<String> goes on,
  // std::vec::Vec<String> resolves to nothing.
  if (type.kind != TypeNode::Kind::Path || type.segments.size() != 1 || !type.qself.empty())
    return std::nullopt;
  const PathSegment& seg = type.segments[0];
  if (seg.args_kind != PathSegment::Args::AngleBracketed || seg.args.size() != 1 ||
      seg.args[0].kind != GenericArg::Kind::Type)
    return std::nullopt;
  // The checks above make this access valid: there is exactly one argument and it is a type.
  const TypeNode& arg = seg.args[0].type[0];
  if (seg.ident == "Vec") {
    // The element is looked up among the named types alone, so Vec<i64> gives nothing. A named
    // element also needs a list sort: Vec<Idx> finds the row for Idx but no list entry.
    const SortTableEntry* row = first_match(table, arg);
    if (!row) return std::nullopt;
    for (const auto& [id, list_sort] : list_sort_table(universe))
      if (id == row->type_id) return list_sort;
    return std::nullopt;
  }
  // OrderedFloat<f64> takes the sort of its argument, "f64".
  if (seg.ident == kOrderedFloat) return resolve_inner_sort(universe, arg);
  return std::nullopt;
}

}  // namespace bq::egraph
