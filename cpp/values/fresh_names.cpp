/*
 * Keeps a stack of bindings beside a live count per name, so pop can undo the latest push; ids
 * only ever grow.
 */
#include "values/fresh_names.h"

#include <string>

namespace bq::values {

FreshName FreshNameScope::push(support::Symbol name) {
  const std::uint64_t id = next_id_++;
  // With x unbound this yields 0 and x stays plain; a nested second x yields 1 and gets the
  // suffix.
  const std::uint64_t earlier = live_[name]++;
  support::Symbol display = name;
  if (earlier > 0) {
    // The count right-aligned in at least five columns.
    std::string count = std::to_string(earlier);
    if (count.size() < 5) count.insert(0, 5 - count.size(), ' ');
    display = support::Symbol::intern(std::string(name.text()) + "_" + count);
  }
  bindings_.emplace_back(name, display);
  return FreshName{id, display};
}

void FreshNameScope::pop() {
  if (bindings_.empty()) return;
  const support::Symbol name = bindings_.back().first;
  bindings_.pop_back();
  auto it = live_.find(name);
  if (it != live_.end() && --it->second == 0) live_.erase(it);
}

}  // namespace bq::values
