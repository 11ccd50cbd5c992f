/*
 * Fills a growable payload buffer in row-major order and turns it into an array once the count
 * matches the shape. The list of kinds stays empty until a second kind arrives, and `uniform_kind`
 * and `at_offset` both read that emptiness as "one kind for all".
 */
#include "model/instance_data/number_array.h"

#include <algorithm>

#include "support/internal_error.h"

namespace bq::model {

NumberArray::Builder::Builder(std::size_t capacity)
    : storage_(std::make_shared<NumberStorage>()), capacity_(capacity) {
  storage_->payloads = std::make_unique_for_overwrite<std::uint64_t[]>(capacity);
}

void NumberArray::Builder::grow(std::size_t count) {
  NumberStorage& s = *storage_;
  // With 4 of 4 places used and 1 more asked for, the new capacity is max(5, 8) = 8; from capacity
  // 0 the first term makes the room.
  capacity_ = std::max(s.size + count, 2 * capacity_);
  auto larger = std::make_unique_for_overwrite<std::uint64_t[]>(capacity_);
  std::copy_n(s.payloads.get(), s.size, larger.get());
  s.payloads = std::move(larger);
}

void NumberArray::Builder::mark_kinds(std::size_t count, Kind kind) {
  NumberStorage& s = *storage_;
  if (s.kinds.empty()) {
    s.kinds.reserve(capacity_);
    // Backfills the numbers already committed: after three integers, a float gives three integer
    // kinds and then its own. `size` must not yet include the new run.
    s.kinds.assign(s.size, s.kind);
  }
  s.kinds.insert(s.kinds.end(), count, kind);
}

NumberArray NumberArray::Builder::finish(std::vector<std::size_t> shape) && {
  std::size_t count = 1;
  // An empty shape leaves the count at 1: a single number without axes.
  for (std::size_t n : shape) count *= n;
  support::check_invariant(count == storage_->size, "numbers do not fill their shape");
  return NumberArray(std::move(shape), std::move(storage_));
}

NumberArray NumberArray::from_numbers(std::vector<std::size_t> shape,
                                      std::span<const numbers::Number> numbers) {
  Builder builder(numbers.size());
  for (numbers::Number n : numbers) builder.push(n);
  return std::move(builder).finish(std::move(shape));
}

std::optional<NumberArray::Kind> NumberArray::uniform_kind() const {
  if (!storage_->kinds.empty()) return std::nullopt;
  return storage_->kind;
}

bool operator==(const NumberArray& a, const NumberArray& b) {
  if (a.shape_ != b.shape_) return false;
  if (a.storage_ == b.storage_) return true;
  const std::size_t n = a.size();
  for (std::size_t i = 0; i < n; ++i)
    if (!numbers::identical(a.at_offset(i), b.at_offset(i))) return false;
  return true;
}

}  // namespace bq::model
