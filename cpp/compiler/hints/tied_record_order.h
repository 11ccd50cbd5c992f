// The order of the SOS1 records that tie variables to binaries. Their hints come in the order
// the detection engine last wrote their rows, and a merge writes a row again: a definition that
// takes part in no hint (left out by default, loaded under a limit on the hints read), or
// another spelling of one that does, moved the records of one side behind another's, and a hint
// naming two sides at once gave their records side by side where two hints gave them apart.
// These records are put in an order of their own, in the places they take among the SOS1
// records: by their binary constraint (the instance's order, that of the constraints' names,
// which the records without big-M constraints already come in), then by their least big-M
// constraint; records alike in both keep their order.
#pragma once

#include <vector>

#include "ommx/messages.h"

namespace bq::compiler {

// Ctrl-C polled.
void order_tied_records(std::vector<ommx::v1::Sos1>& records);

}  // namespace bq::compiler
