/*
 * Raises and rethrows OutOfMemory at moments when memory may still be short. Text and steps are
 * therefore built inside try blocks, and a second std::bad_alloc costs only the wording, never the
 * failure itself. Both rethrow functions reach the exception in flight with a bare `throw;`, which
 * terminates the program when no exception is being handled.
 */
#include "support/out_of_memory.h"

#include <string>
#include <utility>

namespace bq::support {

namespace {

std::string size_text(std::size_t bytes) {
  std::string text = std::to_string(bytes) + " bytes";
  // The shift rounds down: 1572864 bytes reads "1572864 bytes (1 MiB)".
  if (bytes >= std::size_t{1} << 20) text += " (" + std::to_string(bytes >> 20) + " MiB)";
  return text;
}

}  // namespace

std::string allocation_failure_text(std::size_t bytes, std::string_view purpose) {
  std::string text = "out of memory: could not allocate " + size_text(bytes) + " for ";
  text += purpose;
  return text;
}

void throw_allocation_failure(std::size_t bytes, std::string_view purpose) {
  OutOfMemory failure;
  try {
    failure.message = allocation_failure_text(bytes, purpose);
  } catch (const std::bad_alloc&) {
    failure.message.clear();
  }
  throw failure;
}

void rethrow_out_of_memory_in_operation(std::string_view operation) {
  OutOfMemory failure;
  try {
    throw;
  } catch (OutOfMemory& thrown) {
    // A failure with its own message leaves as the same object, steps included.
    if (!thrown.message.empty()) throw;
    failure.steps = std::move(thrown.steps);
  } catch (const std::bad_alloc&) {
  }
  try {
    failure.message = "out of memory while ";
    failure.message += operation;
    failure.message += ": an allocation failed";
  } catch (const std::bad_alloc&) {
    failure.message.clear();
  }
  throw failure;
}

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
      // If the vector cannot grow, its earlier steps stay as they were.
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
