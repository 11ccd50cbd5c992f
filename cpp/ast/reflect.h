// Declaration records of four leaf types, from which the e-graph vocabulary declares its
// sorts. Each call builds a fresh record.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bq::ast {

struct DeclAttribute {
  std::string name;                  // e.g. "doc", "default"
  std::optional<std::string> value;  // documentation text, kept with its leading blank

  friend bool operator==(const DeclAttribute&, const DeclAttribute&) = default;
};

struct DeclVariant {
  std::string name;
  std::vector<DeclAttribute> attributes;

  friend bool operator==(const DeclVariant&, const DeclVariant&) = default;
};

struct DeclarationRecord {
  enum class ItemKind { Enumeration, UnitStructure };
  enum class Visibility { Public, Private };

  ItemKind kind = ItemKind::Enumeration;
  Visibility visibility = Visibility::Public;
  std::string name;
  std::vector<DeclAttribute> attributes;
  std::vector<DeclVariant> variants;  // enumerations only, in declaration order

  friend bool operator==(const DeclarationRecord&, const DeclarationRecord&) = default;
};

DeclarationRecord reify_stage();
DeclarationRecord reify_overloaded_fold_op();
DeclarationRecord reify_no_ext();
DeclarationRecord reify_scalar_kind();

}  // namespace bq::ast
