#include "support/out_of_memory.h"

#include <utility>

namespace bq::support {

void rethrow_out_of_memory_with_step(std::string&& step) {
  if (step.empty()) {
    try {
      throw;
    } catch (OutOfMemory&) {
      throw;
    } catch (const std::bad_alloc&) {
      throw OutOfMemory();
    }
  }
  try {
    throw;
  } catch (OutOfMemory& failure) {
    try {
      failure.steps.push_back(std::move(step));
    } catch (const std::bad_alloc&) {
    }
    throw;
  } catch (const std::bad_alloc&) {
    OutOfMemory failure;
    try {
      failure.steps.push_back(std::move(step));
    } catch (const std::bad_alloc&) {
    }
    throw failure;
  }
}

}  // namespace bq::support
