// Instances prepared once per process and copied per use. Declaring a universe's vocabulary
// and a program's rule sets costs more than running the program on one small input, and
// depends on no input; a copy of the prepared instance behaves as a freshly declared one.
#pragma once

#include <optional>
#include <utility>

#include "egraph/conversion.h"
#include "eqsat/egraph.h"

namespace bq::egraph {

// A copy of the instance `Prepare` builds, built once for the process on first use (a copy
// only reads it, so threads may copy it at once). A preparation that fails is not kept: each
// call then prepares afresh and reports its own error.
template <Converted<eqsat::EGraph> (*Prepare)()>
Converted<eqsat::EGraph> copy_of_prepared_instance() {
  static const std::optional<eqsat::EGraph> prepared = []() -> std::optional<eqsat::EGraph> {
    Converted<eqsat::EGraph> g = Prepare();
    if (!g) return std::nullopt;
    return std::move(*g);
  }();
  if (!prepared) return Prepare();
  return prepared->clone();
}

}  // namespace bq::egraph
