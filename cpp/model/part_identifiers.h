// The names a declaration part refers to, one at a time: the free variables of each of its
// expressions, part after part in order, repeats kept, but a shared sub-expression walked only
// where it is met first (each name still comes first where it first occurs). Absent parts (a
// shape entry left to the data) refer to nothing. The dependency graph and `used_placeholders`
// read declarations so.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "ast/free_var_occurrences.h"
#include "typing/type_terms.h"

namespace bq::model {

class PartIdentifiers {
 public:
  PartIdentifiers() = default;
  // Adds a part; null adds nothing. The expressions must outlive the walk.
  PartIdentifiers& add(const typing::Expr* part);
  PartIdentifiers& add(const typing::ExprRef& part) { return add(&part->inner); }

  std::optional<support::Symbol> next();

  // The parts added, in order.
  const std::vector<const typing::Expr*>& parts() const { return parts_; }

 private:
  std::vector<const typing::Expr*> parts_;
  std::size_t next_part_ = 0;
  std::optional<ast::FreeVarOccurrences<ast::TypedPhase>> current_;
};

}  // namespace bq::model
