/*
 * Lists a set's kinds by testing each code from 0 upwards, and builds the default set.
 */
#include "constraint_detection/hint_names.h"

namespace bq::constraint_detection {

// Builds the whole list just to count it; empty() reads the mask alone.
std::size_t ConstraintHintNameSet::size() const { return members().size(); }

std::vector<ConstraintHintName> ConstraintHintNameSet::members() const {
  std::vector<ConstraintHintName> names;
  for (int code = 0; code < kConstraintHintNameCount; ++code) {
    const auto name = static_cast<ConstraintHintName>(code);
    if (contains(name)) names.push_back(name);
  }
  return names;
}

ConstraintHintNameSet default_constraint_hint_names() {
  ConstraintHintNameSet names;
  names.insert(ConstraintHintName::OneHot);
  names.insert(ConstraintHintName::Sos1);
  return names;
}

}  // namespace bq::constraint_detection
