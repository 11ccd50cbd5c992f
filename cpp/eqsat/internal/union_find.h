#pragma once
// Union-find over e-class ids of every equality sort. The older class stays the representative,
// so representatives are deterministic; every id that stops being one is queued until the next
// rebuild takes it.

#include <cstdint>
#include <utility>
#include <vector>

namespace eqsat {

class UnionFind {
 public:
  uint32_t make() {
    const auto id = static_cast<uint32_t>(parent_.size());
    parent_.push_back(id);
    return id;
  }
  size_t size() const { return parent_.size(); }
  bool is_root(uint32_t id) const { return parent_[id] == id; }

  uint32_t find(uint32_t id) {
    while (parent_[id] != id) {
      parent_[id] = parent_[parent_[id]];
      id = parent_[id];
    }
    return id;
  }

  // Unites the classes of a and b; false when they are one class already.
  bool unite(uint32_t a, uint32_t b) {
    uint32_t ra = find(a), rb = find(b);
    if (ra == rb) return false;
    if (rb < ra) std::swap(ra, rb);
    parent_[rb] = ra;
    merged_.push_back(rb);
    return true;
  }

  // The ids merged away and not yet taken by a rebuild.
  bool has_merged() const { return !merged_.empty(); }
  uint32_t take_merged() {
    const uint32_t id = merged_.back();
    merged_.pop_back();
    return id;
  }

 private:
  std::vector<uint32_t> parent_;
  std::vector<uint32_t> merged_;
};

}  // namespace eqsat
