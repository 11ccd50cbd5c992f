// The Variants set and which typed nodes keep a dictionary; the members of the tree's
// templates are compiled per phase (tree_impl.h, tree_<phase>.cpp).
#include "ast/expr.h"
#include "ast/type.h"

namespace bq::ast {

// ---- Variants ----

Variants::Variants(const std::vector<support::Symbol>& names) {
  names_.reserve(names.size());
  for (support::Symbol name : names) names_.insert(name);
}

bool typed_tag_has_dictionary(std::size_t tag) {
  // Lam, the overloaded operators and folds, Map and the stream nodes, Subscript and GenDict.
  static constexpr bool kHasDictionary[kAstExprVariantCount] = {
      false, false, false, false, false, false, false, false, true,  false, false, false,
      true,  true,  true,  true,  true,  true,  true,  true,  true,  false, true,  true,
      true,  true,  true,  true,  true,  true,  true,  false, false, false, true,  true};
  return tag < kAstExprVariantCount && kHasDictionary[tag];
}

}  // namespace bq::ast
