/*
 * Orders addresses with std::less, since < between unrelated blocks has no specified result.
 */
#include "support/settled_low.h"

#include <functional>

#include "support/huge_pages.h"

namespace bq::support {

bool lower_in_main_heap(const void* to, const void* from) {
  return std::less<>()(to, from) && in_main_heap(to) && in_main_heap(from);
}

}  // namespace bq::support
