#include "model/instance_data/number_array.h"

#include "support/internal_error.h"

namespace bq::model {

NumberArray::Builder::Builder(std::size_t capacity) : storage_(std::make_shared<NumberStorage>()) {
  storage_->payloads.reserve(capacity);
}

void NumberArray::Builder::push_mixed(numbers::Number n) {
  NumberStorage& s = *storage_;
  if (s.kinds.empty()) {
    s.kinds.reserve(s.payloads.capacity());
    s.kinds.assign(s.payloads.size(), s.kind);
  }
  s.kinds.push_back(n.kind());
  s.payloads.push_back(payload_of(n));
}

NumberArray NumberArray::Builder::finish(std::vector<std::size_t> shape) && {
  std::size_t count = 1;
  for (std::size_t n : shape) count *= n;
  support::check_invariant(count == storage_->payloads.size(), "numbers do not fill their shape");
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
