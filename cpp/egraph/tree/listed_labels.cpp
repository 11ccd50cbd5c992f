/*
 * Compares label sequences with the listed texts; a mismatch sets a doubt flag that later matches
 * never clear.
 */
#include "egraph/tree/listed_labels.h"

#include <algorithm>

namespace bq::egraph {

bool ListedLabels::is_listed_list(std::span<const support::Symbol> texts) {
  const std::vector<support::Symbol>& listed = *texts_;
  // Sequences sharing one buffer match without a walk over their elements.
  const bool same = texts.size() == listed.size() &&
                    (texts.data() == listed.data() || std::ranges::equal(texts, listed));
  doubt_ = doubt_ || !same;
  return same;
}

bool ListedLabels::is_listed_type(std::span<const support::Symbol> names) {
  const std::vector<support::Symbol>& listed = *texts_;
  // With a, b, c listed, c, b, a passes too, but b, a, c raises the doubt.
  const bool same =
      names.size() == listed.size() &&
      (std::ranges::equal(names, listed) ||
       std::ranges::equal(names.rbegin(), names.rend(), listed.begin(), listed.end()));
  doubt_ = doubt_ || !same;
  return same;
}

}  // namespace bq::egraph
