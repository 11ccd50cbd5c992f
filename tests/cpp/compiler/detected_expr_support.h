// Shorthands for the engine-side expressions that detected hints hold (free names of the model,
// bound variables, literals and `range`), shared by the hint compiler's tests.
#pragma once

#include <cstdint>
#include <vector>

#include "constraint_detection/detection_records.h"

namespace bq::compiler::testing {

using constraint_detection::DetExpr;

DetExpr global(const char* name);
DetExpr bound(const char* name, std::int64_t nonce);
DetExpr number(double value);
DetExpr tuple(std::vector<DetExpr> items);
DetExpr list(std::vector<DetExpr> items);
std::vector<DetExpr> one(DetExpr e);
// range(`bound_name`).
DetExpr range_of(const char* bound_name);

}  // namespace bq::compiler::testing
