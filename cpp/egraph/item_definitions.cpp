// The item definitions of every vocabulary type, as constant data.

#include <array>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ast/reflect.h"
#include "egraph/item_definition.h"
#include "egraph/operators.h"
#include "support/internal_error.h"

namespace bq::egraph {

namespace {

// The texts come from the definitions in the code, not from input, so one that does not parse is a
// broken invariant and throws instead of returning the error.
TypeNode parsed(const char* text) {
  auto type = parse_type(text);
  if (!type) support::throw_internal_error("item definition field type: " + type.error());
  return std::move(*type);
}

// The field types parsed so far, by their text, while the definitions are built (once, by
// `definitions`): the fields name a few dozen types a hundred times, and a type costs thousands
// of instructions to parse where a copy costs hundreds.
std::unordered_map<std::string_view, TypeNode>& field_types() {
  // The keys are views, not copies, so each text must outlive its entry. That holds because
  // `named` and `positional` are given string literals; do not pass a text built at run time.
  static std::unordered_map<std::string_view, TypeNode> types;
  return types;
}

// Returns a copy on a hit as well as on a miss, so each field owns its tree and the map can be
// emptied later.
TypeNode field_type(const char* text) {
  auto& types = field_types();
  if (auto at = types.find(text); at != types.end()) return at->second;
  // `parsed` runs before the insertion, so a text that fails to parse leaves no entry behind.
  return types.emplace(text, parsed(text)).first->second;
}

// The text and the parsed tree come from the same argument, so the two members of a field cannot
// disagree.
ItemField named(const char* name, const char* type) { return {name, type, field_type(type)}; }
ItemField positional(const char* type) { return {std::nullopt, type, field_type(type)}; }

// Leaving out the cost means that the variant has no `cost` attribute, which differs from a cost
// of 0: `Natural` of `SetKind` states its 0 explicitly.
ItemVariant variant(const char* name, std::vector<ItemField> fields = {},
                    std::optional<std::int64_t> cost = std::nullopt) {
  return {name, cost, std::move(fields)};
}

// Fills `variants` and leaves `fields` empty; `record` does the opposite. A reader has to look at
// `kind` to know which list counts.
ItemDefinition enumeration(const char* ident, std::vector<std::string> generics,
                           ItemAttributes attributes, std::vector<ItemVariant> variants) {
  ItemDefinition d;
  d.kind = ItemDefinition::Kind::Enumeration;
  d.ident = ident;
  d.generics = std::move(generics);
  d.attributes = std::move(attributes);
  d.variants = std::move(variants);
  return d;
}

ItemDefinition record(const char* ident, std::vector<std::string> generics,
                      ItemAttributes attributes, std::vector<ItemField> fields) {
  ItemDefinition d;
  d.kind = ItemDefinition::Kind::Record;
  d.ident = ident;
  d.generics = std::move(generics);
  d.attributes = std::move(attributes);
  d.fields = std::move(fields);
  return d;
}

// The result is initialized by position, so the parameters must keep the member order of
// `ItemAttributes`. Swapping two of the three optional texts would still compile.
ItemAttributes attrs(std::optional<std::string> name, std::optional<std::string> variant_format,
                     std::optional<std::string> vec_repr, bool custom_cost = false,
                     bool universe = false) {
  return {std::move(name), std::move(variant_format), std::move(vec_repr), custom_cost, universe};
}

// Unit variants from names.
std::vector<ItemVariant> unit_variants(std::span<const std::string_view> names) {
  // Copies the names and sets no cost; the binary operators get theirs afterwards in `build`.
  std::vector<ItemVariant> out;
  for (std::string_view n : names) out.push_back({std::string(n), std::nullopt, {}});
  return out;
}

// The four leaf types whose records the tree layer owns.
ItemDefinition from_tree_record(const ast::DeclarationRecord& r) {
  // Takes over only the identifier, the kind and the variant names. With no attributes,
  // constructor names are the plain variant names, and `item_sort_name` has to use its fallbacks.
  ItemDefinition d;
  d.ident = r.name;
  // A unit structure becomes a record with an empty field list. For the other kinds nothing sets
  // `kind`, because `Enumeration` is its default.
  if (r.kind == ast::DeclarationRecord::ItemKind::UnitStructure) {
    d.kind = ItemDefinition::Kind::Record;
    return d;
  }
  for (const ast::DeclVariant& v : r.variants) d.variants.push_back({v.name, std::nullopt, {}});
  return d;
}

const std::vector<std::string> kX = {"X"};

// The order of the push_back calls is the index that `item_definition` uses, so it must follow the
// enumerators of `VocabularyType` one for one, from `BQExpr` at 0 to `Variables` at 22. A
// definition added at the wrong place shifts the later ones without a compile error, and each
// lookup after it returns a neighbour's definition.
std::vector<ItemDefinition> build() {
  std::vector<ItemDefinition> defs;
  // Indexed by VocabularyType.
  defs.push_back(enumeration(
      "BQExpr", kX, attrs("Expr", std::nullopt, "list", true, true),
      {variant("Var", {positional("Var")}),
       variant("FVar", {positional("Symbol")}),
       variant("Scalar", {positional("F64WithFinF64Ops")}),
       variant("Str", {positional("String")}),
       variant("Bool", {positional("bool")}),
       variant("Nothing"),
       variant("Tuple", {positional("Vec<Self>")}),
       variant("List", {positional("Vec<Self>")}),
       variant("Dict", {positional("Vec<BQExprPair<X>>")}),
       variant("SetComprehension",
               {named("term", "Box<Self>"), named("conditions", "Vec<Condition<X>>")}),
       variant("Slice", {named("start", "Box<Self>"), named("end", "Box<Self>"),
                         named("step", "Box<Self>")}),
       variant("Call", {named("function", "MathPrimOp"), named("args", "Vec<Self>")}),
       variant("Fold",
               {named("operator", "OverloadedFoldOp"), named("conditions", "Vec<Condition<X>>"),
                named("body", "Box<Self>"), named("ext", "Box<X::XFold>")}),
       variant("TensorFold", {named("operator", "OverloadedFoldOp"), named("operand", "Box<Self>"),
                              named("axis", "Vec<Self>"), named("ext", "Box<X::XFold>")}),
       variant("Bin", {named("lhs", "Box<Self>"), named("operator", "MathBinOp"),
                       named("rhs", "Box<Self>")}),
       variant("Lam", {named("pattern", "Box<Self>"), named("body", "Box<Self>"),
                       named("type_hint", "Box<OptionalBQType<X>>")}),
       variant("App", {named("function", "Box<Self>"), named("arg", "Box<Self>")}),
       variant("Subscript", {named("base", "Box<Self>"), named("subscripts", "Vec<Self>"),
                             named("ext", "Box<X::XSubscript>")}),
       variant("Sig", {named("sig", "Box<BQType<X>>"), named("body", "Box<Self>")}),
       variant("Ext", {positional("Box<X::XBQExpr>")})}));
  // Field types use the identifier, as in `Vec<BQExprPair<X>>` of `Dict`, while the engine sees
  // the sort name `ExprPair`.
  defs.push_back(record("BQExprPair", kX, attrs("ExprPair", std::nullopt, "vec"),
                        {named("key", "BQExpr<X>"), named("value", "BQExpr<X>")}));
  // No sort name is given, so the sort is called `Condition` like the identifier. Only `Let`
  // carries a cost; the other two variants leave it unset.
  defs.push_back(
      enumeration("Condition", kX, attrs(std::nullopt, std::nullopt, "list", true, true),
                  {variant("Let", {named("lhs", "BQExpr<X>"), named("rhs", "BQExpr<X>")}, 100),
                   variant("BelongTo", {named("element", "BQExpr<X>"), named("set", "BQExpr<X>"),
                                        named("ext", "Box<X::XBelongTo>")}),
                   variant("SuchThat", {positional("BQExpr<X>")})}));
  // The format keeps these constructors apart from the expression constructors with the same
  // variant names: `Bool`, `Tuple` and `Slice` occur in both, and here become `BoolTy`, `TupleTy`
  // and `SliceTy`.
  defs.push_back(enumeration(
      "BQType", kX, attrs("Type", "{}Ty", "vec"),
      {variant("Bool"), variant("String"), variant("LiteralString", {positional("Vec<String>")}),
       variant("CategoryLabel", {positional("String")}),
       variant("Scalar", {named("kind", "ScalarKind"), named("mode", "Stage")}),
       variant("RangeNat", {positional("Box<BQExpr<X>>")}),
       variant("ElementOf", {positional("Box<BQExpr<X>>")}),
       variant("ArrayLike", {named("element", "Box<Self>"), named("shape", "Vec<ArrayDim<X>>"),
                             named("jagged", "bool")}),
       variant("TotalDict", {named("element", "Box<Self>"), named("keys", "Box<Self>")}),
       variant("PartialDict", {named("element", "Box<Self>"), named("keys", "Box<Self>")}),
       variant("Tuple", {positional("Vec<Self>")}), variant("Stream", {positional("Box<Self>")}),
       variant("Arrow", {named("domain", "Box<Self>"), named("codomain", "Box<Self>")}),
       variant("Comparison", {named("lhs", "Box<Self>"), named("rhs", "Box<Self>")}),
       variant("Bottom"), variant("Slice"), variant("Other", {positional("String")})}));
  defs.push_back(
      enumeration("ArrayDim", kX, attrs(std::nullopt, std::nullopt, "vec"),
                  {variant("InferredFromData"), variant("Fixed", {positional("BQType<X>")}),
                   variant("AtMost", {positional("BQType<X>")})}));
  // The sort is `Variable`, whereas `Var` is both this identifier and a variant of `BQExpr`. The
  // field type in that variant means this record.
  defs.push_back(
      record("Var", {}, attrs("Variable", std::nullopt, std::nullopt, true),
             {named("name", "Symbol"), named("suffix", "usize"), named("nonce", "Nonce")}));
  defs.push_back(record("Nonce", {}, {}, {positional("i64")}));
  defs.push_back(record("Idx", {}, {}, {positional("i64")}));
  defs.push_back(record("Comprehension", kX, {},
                        {named("term", "BQExpr<X>"), named("conditions", "Vec<Condition<X>>")}));
  // The variants come from `prim_op_names`, so this definition follows that list without an edit
  // here. The format puts a `P` before each name to form its constructor.
  defs.push_back(enumeration("MathPrimOp", {}, attrs("PrimOp", "P{}", std::nullopt),
                             unit_variants(prim_op_names())));
  ItemDefinition bin = enumeration("MathBinOp", {}, attrs("BinOp", "B{}", std::nullopt),
                                   unit_variants(bin_op_names()));
  // Costs are looked up by the plain variant name; the `B` prefix is added only when
  // `variant_constructor_name` forms the constructor.
  for (ItemVariant& v : bin.variants) v.cost = bin_op_variant_cost(v.name);
  defs.push_back(std::move(bin));
  // This sort is called `FoldOp`, not by its identifier, through the special case in
  // `item_sort_name`.
  defs.push_back(from_tree_record(ast::reify_overloaded_fold_op()));
  defs.push_back(from_tree_record(ast::reify_scalar_kind()));
  defs.push_back(from_tree_record(ast::reify_stage()));
  defs.push_back(from_tree_record(ast::reify_no_ext()));
  defs.push_back(enumeration("SetKind", {}, attrs(std::nullopt, "S{}", std::nullopt),
                             {variant("General", {}, 10), variant("Natural", {}, 0)}));
  defs.push_back(
      enumeration("SubscriptStyle", {}, attrs(std::nullopt, std::nullopt, "vec"),
                  {variant("Sub"), variant("Sup"), variant("Bracket"), variant("Parens")}));
  // Field types are parsed here but not looked up among the definitions: `ConstraintSources` has
  // no enumerator in `VocabularyType`, so whoever resolves the fields must know it by other means.
  defs.push_back(enumeration(
      "ConstraintHint", {}, {},
      {variant("OneHot", {named("sources", "ConstraintSources"), named("binary_sum", "Variables")}),
       variant("Sos1",
               {named("binary_var_source", "ConstraintSources"),
                named("big_m_source", "ConstraintInstances"), named("variables", "Variables")})}));
  // The constraint types take no type parameter. Their expressions name the extension
  // `ConstraintDetection` directly where the generic types write `X`.
  defs.push_back(enumeration(
      "ConstraintDomain", {}, attrs(std::nullopt, std::nullopt, "Vec"),
      {variant("Single"),
       variant("Family", {named("domain", "Box<BQExpr<ConstraintDetection>>"),
                          named("elements", "Box<BQExpr<ConstraintDetection>>")}),
       variant("Instantiated", {named("subscripts", "Vec<BQExpr<ConstraintDetection>>")})}));
  defs.push_back(record("ConstraintSource", {}, attrs(std::nullopt, std::nullopt, "Vec"),
                        {named("name", "String"), named("domain", "ConstraintDomain")}));
  defs.push_back(
      record("ConstraintInstance", {}, attrs(std::nullopt, std::nullopt, "Vec"),
             {named("name", "String"), named("subscripts", "Vec<BQExpr<ConstraintDetection>>")}));
  // `Union` and `Family` are variants here and in `Variables`; the two formats keep them distinct,
  // as `ConstrsUnion` and `VarsUnion`.
  defs.push_back(
      enumeration("ConstraintInstances", {}, attrs(std::nullopt, "Constrs{}", "Vec"),
                  {variant("Instance", {positional("ConstraintInstance")}),
                   variant("Union", {named("left", "Box<Self>"), named("right", "Box<Self>")}),
                   variant("Family", {named("conditions", "Vec<Condition<ConstraintDetection>>"),
                                      named("body", "Box<Self>")}),
                   variant("Empty")}));
  defs.push_back(enumeration(
      "Variables", {}, attrs(std::nullopt, "Vars{}", "Vec"),
      {variant("Var", {named("var", "Symbol"), named("subs", "Vec<BQExpr<ConstraintDetection>>")}),
       variant("Family", {named("condition", "Vec<Condition<ConstraintDetection>>"),
                          named("body", "Box<Self>")}),
       variant("Stream", {named("body", "Symbol")}),
       variant("Union", {named("left", "Box<Self>"), named("right", "Box<Self>")})}));
  return defs;
}

const std::vector<ItemDefinition>& definitions() {
  // The language runs this initializer once even when several threads call first. The shared map
  // of field types has no lock of its own and relies on being used only inside it.
  static const std::vector<ItemDefinition> defs = [] {
    std::vector<ItemDefinition> built = build();
    // The definitions hold their own copies of the parsed types, so the map is of no further use
    // and its memory can go.
    field_types().clear();
    return built;
  }();
  return defs;
}

}  // namespace

const ItemDefinition& item_definition(VocabularyType type) {
  // `at` throws for an enumerator beyond the last definition. The reference stays valid, since the
  // vector is not changed once it is built.
  return definitions().at(static_cast<std::size_t>(type));
}

std::string item_sort_name(const ItemDefinition& item) {
  if (item.attributes.name) return *item.attributes.name;
  // Tested by identifier because `from_tree_record` sets no attributes that could hold the name.
  if (item.ident == "OverloadedFoldOp") return fold_op_sort_name();
  return item.ident;
}

std::string variant_constructor_name(const ItemDefinition& item, const ItemVariant& variant) {
  if (!item.attributes.variant_format) return variant.name;
  std::string out = *item.attributes.variant_format;
  // Only the first `{}` is replaced: `{}Ty` with `Bool` gives `BoolTy`, and `Constrs{}` with
  // `Empty` gives `ConstrsEmpty`. A format without `{}` is returned as it is, the same for each
  // variant.
  std::size_t at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, variant.name);
  return out;
}

TypeNode concrete_self_type(const ItemDefinition& item) {
  std::string text = item.ident;
  // Without parameters the brackets are left out, so `Nonce` stays `Nonce` while `BQExpr` becomes
  // `BQExpr<X>`.
  if (!item.generics.empty()) {
    text += '<';
    for (std::size_t i = 0; i < item.generics.size(); ++i)
      text += (i ? ", " : "") + item.generics[i];
    text += '>';
  }
  // Calls `parsed` rather than `field_type`, because `text` is local and the map would keep a view
  // of it after it is gone.
  return parsed(text.c_str());
}

const TypeNode& concrete_self_type(VocabularyType type) {
  // Parsed once per process: resolving the vocabulary's fields asks for it at every field.
  static const std::vector<TypeNode> types = [] {
    // Filled in the order of the definitions, so the same enumerator indexes both vectors.
    std::vector<TypeNode> out;
    for (const ItemDefinition& item : definitions()) out.push_back(concrete_self_type(item));
    return out;
  }();
  return types.at(static_cast<std::size_t>(type));
}

static const std::vector<ItemVariant>& enum_variants(VocabularyType type) {
  const ItemDefinition& item = item_definition(type);
  // A record has an empty variant list, which a caller could take for an enumeration without
  // variants; throwing exposes the wrong enumerator instead.
  if (item.kind != ItemDefinition::Kind::Enumeration)
    support::throw_internal_error("internal error: entered unreachable code");
  return item.variants;
}

const std::vector<ItemVariant>& reify_expr_enum_item() {
  return enum_variants(VocabularyType::BQExpr);
}
const std::vector<ItemVariant>& reify_condition_enum_item() {
  return enum_variants(VocabularyType::Condition);
}

// `OptionalType` and `VarCantHappen` have no definition in `build`, so these functions are where
// their names are set. `Expr`, `Type`, `PrimOp` and `BinOp` repeat the `name` attributes given
// there, and nothing checks that they agree: change both together.
std::string optional_type_sort_name() { return "OptionalType"; }
std::string expr_sort_name() { return "Expr"; }
std::string type_sort_name() { return "Type"; }
std::string var_cant_happen_sort_name() { return "VarCantHappen"; }
std::string no_ext_sort_name() { return "NoExt"; }
std::string prim_op_sort_name() { return "PrimOp"; }
std::string bin_op_sort_name() { return "BinOp"; }
// `item_sort_name` calls this function for the fold operators, so here the name is written once.
std::string fold_op_sort_name() { return "FoldOp"; }

}  // namespace bq::egraph
