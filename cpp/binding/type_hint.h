// The stub text of a type hint (binding/api_hint.h) with what the text needs: the modules to
// import and the package names it uses unqualified. Built only by the description of the API
// for the stub generator; nothing at run time builds one.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "binding/api_hint.h"

namespace bq::binding {

struct TypeHint {
  std::string text;
  std::set<std::string> imports;                  // each module path once
  std::map<std::string, std::string> local_refs;  // unqualified name -> declaring module
  std::optional<std::string> module;              // set only for one class of the package
};

// A new description of `hint`: a composite's imports and references are the union of its
// parts' with what its form adds; when two parts bind one name, the right one's binding wins.
TypeHint build_type_hint(const ApiHint& hint);

}  // namespace bq::binding
