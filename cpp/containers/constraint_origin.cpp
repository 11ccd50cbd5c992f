/*
 * Builds the text of a derived constraint's origin by visiting its variant with a stateless
 * visitor that has one overload per alternative, so an added alternative needs its own overload to
 * compile.
 */
#include "containers/constraint_origin.h"

namespace bq::containers {

namespace {

struct OriginText {
  std::string operator()(const DerivedConstraintSource::DuplicatedOneHotVariables& o) const {
    return "derived one-hot constraint for decision variable " + std::to_string(o.dec_var_id) +
           " (from constraint " + std::to_string(o.constraint_id) + ")";
  }
  std::string operator()(const DerivedConstraintSource::DuplicatedSOS1Variables& o) const {
    std::string ids;
    // The separator goes before each id but the first: {1, 2} gives "1, 2", and an empty list
    // gives no text.
    for (std::size_t i = 0; i < o.constraint_ids.size(); ++i) {
      if (i != 0) ids += ", ";
      ids += std::to_string(o.constraint_ids[i]);
    }
    return "derived SOS1 constraint for decision variable " + std::to_string(o.dec_var_id) +
           " (from constraints " + ids + ")";
  }
  std::string operator()(const DerivedConstraintSource::Other& o) const {
    return "derived constraint from " + o.source;
  }
};

}  // namespace

std::string fmt_constraint_origin(const DerivedConstraintSource& origin) {
  // Throws std::bad_variant_access if the variant is valueless after a failed assignment.
  return std::visit(OriginText{}, origin.value);
}

}  // namespace bq::containers
