// Item definitions of the vocabulary types: the declaration of each type as data (kind,
// identifier, generic parameters, engine attributes, variants or fields with their declared
// types), from which the vocabulary declares sorts and constructors. The declared types are
// short texts in the type syntax of type_syntax.h, parsed once per process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "egraph/type_syntax.h"

namespace bq::egraph {

struct ItemField {
  std::optional<std::string> name;  // none for a positional field
  std::string type_text;
  TypeNode type;
};

struct ItemVariant {
  std::string name;
  std::optional<std::int64_t> cost;  // engine attribute `cost`
  std::vector<ItemField> fields;
};

// The engine attributes an item definition may carry.
struct ItemAttributes {
  std::optional<std::string> name;            // engine sort name
  std::optional<std::string> variant_format;  // "P{}": constructor names of the variants
  std::optional<std::string> vec_repr;        // "list", "vec" or "Vec"
  bool custom_cost = false;
  bool universe = false;
};

struct ItemDefinition {
  enum class Kind : std::uint8_t { Enumeration, Record };
  Kind kind = Kind::Enumeration;
  std::string ident;
  std::vector<std::string> generics;  // type parameter names; bounded by EgglogExtension
  ItemAttributes attributes;
  std::vector<ItemVariant> variants;  // enumerations
  std::vector<ItemField> fields;      // records
};

// The vocabulary types that have an item definition.
enum class VocabularyType : std::uint8_t {
  BQExpr,
  BQExprPair,
  Condition,
  BQType,
  ArrayDim,
  Var,
  Nonce,
  Idx,
  Comprehension,
  MathPrimOp,
  MathBinOp,
  OverloadedFoldOp,
  ScalarKind,
  Stage,
  NoExt,
  SetKind,
  SubscriptStyle,
  ConstraintHint,
  ConstraintDomain,
  ConstraintSource,
  ConstraintInstance,
  ConstraintInstances,
  Variables,
};

// The definition, built once per process and shared.
const ItemDefinition& item_definition(VocabularyType type);

// The engine sort of the type's values: the `name` attribute, else the identifier
// (OverloadedFoldOp, which carries no engine attribute, has the sort "FoldOp").
std::string item_sort_name(const ItemDefinition& item);
// The constructor of a variant under the item's variant format.
std::string variant_constructor_name(const ItemDefinition& item, const ItemVariant& variant);
// The identifier followed by its generic parameter names: `BQExprPair<X>`, `ConstraintInstances`.
TypeNode concrete_self_type(const ItemDefinition& item);
// The same for a vocabulary type's definition, made once per process.
const TypeNode& concrete_self_type(VocabularyType type);

// The variants of the enumerations `BQExpr` and `Condition`, in declaration order.
const std::vector<ItemVariant>& reify_expr_enum_item();
const std::vector<ItemVariant>& reify_condition_enum_item();

// Engine sort names of vocabulary types.
std::string optional_type_sort_name();
std::string expr_sort_name();
std::string type_sort_name();
std::string var_cant_happen_sort_name();
std::string no_ext_sort_name();
std::string prim_op_sort_name();
std::string bin_op_sort_name();
std::string fold_op_sort_name();

}  // namespace bq::egraph
