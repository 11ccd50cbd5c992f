// The Variants set and which typed nodes keep a dictionary; the members of the tree's
// templates are compiled per phase (tree_impl.h, tree_<phase>.cpp).
#include "ast/expr.h"
#include "ast/type.h"
#include "support/interrupt.h"

namespace bq::ast {

// ---- Variants ----

Variants::Variants(const std::vector<support::Symbol>& names) {
  Names& own = writable();
  own.reserve(names.size());
  support::InterruptCountdown countdown;
  for (support::Symbol name : names) {
    countdown.tick();
    own.insert(name);
  }
}

const std::vector<support::Symbol>& Variants::names() const {
  static const std::vector<support::Symbol> kNone;
  return names_ ? names_->keys() : kNone;
}

bool Variants::equal_names(const Variants& a, const Variants& b) {
  const std::vector<support::Symbol>& left = a.names();
  const std::vector<support::Symbol>& right = b.names();
  support::InterruptCountdown countdown;
  for (std::size_t i = 0; i < left.size(); ++i) {
    countdown.tick();
    if (left[i] != right[i]) return false;
  }
  return true;
}

void Variants::unshare() {
  names_ = names_ ? std::make_shared<Names>(*names_) : std::make_shared<Names>();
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
