// A function message's term lists moved into lower free blocks of the heap once the records
// they were converted from are freed below them (support/settled_low.h).
#pragma once

#include "ommx/messages.h"

namespace bq::ommx::v1 {

void settle_terms_low(Function& function) noexcept;

}  // namespace bq::ommx::v1
