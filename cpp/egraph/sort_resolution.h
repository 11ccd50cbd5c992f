// The sort tables of the two universes and the resolution of a declared field type to the
// engine sort of the field: the universe is the set of types that one kind of engine
// instance knows, given by its sort table and its list-sort table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "egraph/item_definition.h"
#include "egraph/type_syntax.h"

namespace bq::egraph {

enum class Universe : std::uint8_t {
  Expression,  // the LaTeX extension: LaTeX refinement and analysis
  Detection,   // the plain extension and the constraint-detection types
};

// The concrete types that sort-table rows stand for (the key of the list-sort tables).
enum class ConcreteType : std::uint8_t {
  Var,
  Comprehension,
  Condition,
  MathPrimOp,
  OverloadedFoldOp,
  MathBinOp,
  SubscriptStyle,
  String,
  BQType,
  OptionalBQType,
  RawLaTeX,
  NoExt,
  Nonce,
  Idx,
  VarCantHappen,
  ConstraintDomain,
  ConstraintSource,
  ConstraintSources,
  ConstraintInstance,
  ConstraintInstances,
  ConstraintHint,
  Variables,
  BQExpr,
  BQExprPair,
  SetKind,
  ScalarKind,
  Stage,
  ArrayDim,
  FoldRangeHint,
  SubscriptStyleList,
};

struct TypeMatcher {
  std::string name;                      // compared with the last path segment's identifier
  std::optional<std::size_t> arg_count;  // exactly this many angle-bracketed arguments
};

struct SortTableEntry {
  TypeMatcher matcher;
  std::string sort;
  ConcreteType type_id;
};

using SortTable = std::vector<SortTableEntry>;
using ListSortTable = std::vector<std::pair<ConcreteType, std::string>>;
using PrimitiveSortTable = std::vector<std::pair<std::string, std::string>>;

// The tables, built once per process and universe (fresh copies from the *_table functions).
const SortTable& sort_table(Universe universe);
const ListSortTable& list_sort_table(Universe universe);
const PrimitiveSortTable& primitive_table();
SortTable expr_universe_sort_table();
SortTable detection_universe_sort_table();
ListSortTable expr_universe_list_sort_table();
ListSortTable detection_universe_list_sort_table();
PrimitiveSortTable primitive_sort_table();

bool matches(const TypeMatcher& matcher, const TypeNode& type);

// The sort of a field declared with `field_type` in the definition of `owner`, after boxes
// are unwrapped and `Self` replaced by the owner's concrete type; nothing when no table names
// it.
std::optional<std::string> resolve_field_sort(Universe universe, VocabularyType owner,
                                              const TypeNode& field_type);
// The sort of the argument of the ordered-float wrapper.
std::optional<std::string> resolve_inner_sort(Universe universe, const TypeNode& type);

}  // namespace bq::egraph
