/*
 * Builds by hand the records that describe four small types, with two local helpers filling in the
 * parts that enumerations and documentation attributes have in common.
 */
#include "ast/reflect.h"

namespace bq::ast {

namespace {

// The text is stored as given, with its leading blank; records compare by text, so trimming it
// would make them unequal.
DeclAttribute doc(std::string text) { return DeclAttribute{"doc", std::move(text)}; }

// The type's own attributes are left empty; reify_stage adds its own to the returned record.
DeclarationRecord enumeration(std::string name, std::vector<DeclVariant> variants) {
  DeclarationRecord r;
  r.kind = DeclarationRecord::ItemKind::Enumeration;
  r.visibility = DeclarationRecord::Visibility::Public;
  r.name = std::move(name);
  r.variants = std::move(variants);
  return r;
}

}  // namespace

DeclarationRecord reify_stage() {
  DeclarationRecord r = enumeration(
      "Stage", {{"Static", {doc(" The expression does not contain any decision variable")}},
                {"Dynamic", {doc(" The expression may include decision variable(s)")}}});
  r.attributes = {doc(" Expression mode")};
  return r;
}

DeclarationRecord reify_overloaded_fold_op() {
  return enumeration("OverloadedFoldOp", {{"Sum", {}}, {"Prod", {}}, {"Min", {}}, {"Max", {}}});
}

DeclarationRecord reify_no_ext() {
  DeclarationRecord r;
  r.kind = DeclarationRecord::ItemKind::UnitStructure;
  r.visibility = DeclarationRecord::Visibility::Public;
  r.name = "NoExt";
  return r;
}

// The default attribute has no value at all, which compares unequal to an empty text.
DeclarationRecord reify_scalar_kind() {
  return enumeration("ScalarKind", {{"Binary", {}},
                                    {"Natural", {}},
                                    {"Integer", {}},
                                    {"Float", {DeclAttribute{"default", std::nullopt}}}});
}

}  // namespace bq::ast
