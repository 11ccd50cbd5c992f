// The lists of a nested tree level by level, down to its depth: their common length per
// level and whether the tree is rectangular (an array in disguise).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "containers/nested_vec.h"

namespace bq::model {

struct JaggedLevels {
  // The common length of the lists of each level; none when they differ or there are none.
  std::vector<std::optional<std::uint64_t>> sizes;
  std::vector<bool> has_lists;
  // Every level's lists have one length and every leaf lies at the depth; `shape` is then the
  // array's (0 below a level of empty lists).
  bool rectangular = true;
  std::vector<std::size_t> shape;
};

template <class T>
JaggedLevels jagged_levels(const containers::NestedVec<T>& root, std::uint64_t depth) {
  JaggedLevels levels;
  std::vector<const containers::NestedVec<T>*> nodes{&root};
  for (std::uint64_t level = 0; level < depth; ++level) {
    std::optional<std::uint64_t> common;
    bool uniform = true;
    std::vector<const containers::NestedVec<T>*> next;
    for (const auto* node : nodes) {
      if (node->is_element()) {
        levels.rectangular = false;
        continue;
      }
      const std::uint64_t length = node->children().size();
      if (common && *common != length) uniform = false;
      common = length;
      for (const auto& child : node->children()) next.push_back(&child);
    }
    levels.has_lists.push_back(common.has_value());
    levels.sizes.push_back(uniform ? common : std::nullopt);
    if (!uniform) levels.rectangular = false;
    levels.shape.push_back(uniform && common ? static_cast<std::size_t>(*common) : 0);
    nodes = std::move(next);
  }
  for (const auto* node : nodes)
    if (!node->is_element()) levels.rectangular = false;
  return levels;
}

// The leaves in row-major order (as an array of the tree's shape lays them out).
template <class T>
void collect_leaves(containers::NestedVec<T>& node, std::vector<T*>& out) {
  if (node.is_element()) {
    out.push_back(&node.element());
    return;
  }
  for (auto& child : node.children()) collect_leaves(child, out);
}

}  // namespace bq::model
