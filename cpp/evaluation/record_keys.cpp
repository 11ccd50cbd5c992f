#include "evaluation/record_keys.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "support/huge_pages.h"
#include "values/function_to_ommx_steps.h"
#include "values/sum_chain.h"

namespace bq::evaluation::detail {

using values::SumShape;

RecordAdds record_key_of(const values::FunctionRepr::SumTerm& term, TermMapKey& key, double& c) {
  c = 1.0;
  key = TermMapKey{1, term.index, 0};
  if (term.shape == SumShape::Other) return RecordAdds::Failed;
  if (term.shape == SumShape::Constant) key = TermMapKey{0, 0, 0};
  if (values::is_pair_shape(term.shape)) {
    const std::uint64_t second = term.second;
    key = TermMapKey{2, std::min(term.index, second), std::max(term.index, second)};
    if (key.second > values::kMaxPairSecondId) return RecordAdds::Failed;  // no record holds it
  }
  if (term.shape != SumShape::DecVar && term.shape != SumShape::VarTimesVar) {
    if (values::detail::converts_to_zero(term.number)) return RecordAdds::Nothing;
    c = term.number.to_f64();
  }
  return std::isfinite(c) && c != 0.0 ? RecordAdds::Kept : RecordAdds::Failed;
}

bool record_of_key(const TermMapKey& key, double c, values::FunctionRepr::SumTerm& out) {
  const numbers::Number number = numbers::Number::floating(c);
  if (!std::isfinite(c) || c == 0.0 || values::detail::converts_to_zero(number)) return false;
  switch (key.kind) {
    case 0:
      out = values::constant_sum_term(number);
      break;
    case 1:
      out = SumTerm{
          .shape = SumShape::ConstantTimesVar, .second = 0, .index = key.first, .number = number};
      break;
    default:
      out = SumTerm{.shape = SumShape::ConstantTimesVarTimesVar,
                    .second = static_cast<std::uint32_t>(key.second),
                    .index = key.first,
                    .number = number};
      break;
  }
  return true;
}

std::size_t TermMapKeyPlaces::Hash::operator()(const TermMapKey& k) const {
  std::uint64_t h = k.first * 0x9E3779B97F4A7C15ULL;
  h ^= (k.second + k.kind) * 0xC2B2AE3D27D4EB4FULL + (h >> 29);
  return static_cast<std::size_t>(h ^ (h >> 32));
}

void TermMapKeyPlaces::reserve(std::size_t keys) {
  // A sum's ids are mostly those of a few arrays, numbered in turn, so as many places as keys
  // are the likely need. Room refused here is only room that may not be needed.
  try {
    support::reserve_in_huge_pages(variable_place_, keys);
  } catch (const std::bad_alloc&) {
  }
}

std::uint32_t& TermMapKeyPlaces::place(const TermMapKey& key, std::size_t placed) {
  if (key.kind == 1 && variable_place_.empty() && !variables_hashed_) first_id_ = key.first;
  // An id a little below the first placed grows the places at their front, by doubling (a
  // tree nested on the right reads its terms from the last written).
  if (key.kind == 1 && key.first < first_id_ && first_id_ - key.first < 4 * placed + 4096 &&
      !variables_hashed_) {
    const std::uint64_t grow = std::min<std::uint64_t>(
        first_id_, std::max<std::uint64_t>(first_id_ - key.first, variable_place_.size()));
    variable_place_.insert(variable_place_.begin(), static_cast<std::size_t>(grow), kNowhere);
    first_id_ -= grow;
  }
  const std::uint64_t at = key.first - first_id_;  // past every id when below the first
  if (key.kind == 1 && at < variable_place_.size() && variable_place_[at] != kNowhere)
    return variable_place_[at];
  // A variable's id within a few times the keys so far of the first is placed by id; any other
  // key, or a variable not found there, is looked up by hash.
  if (key.kind == 1 && at < 4 * placed + 4096 && (!variables_hashed_ || !index_.contains(key))) {
    if (at >= variable_place_.size())
      variable_place_.resize(std::max<std::size_t>(at + 1, 2 * variable_place_.size()), kNowhere);
    return variable_place_[at];
  }
  variables_hashed_ = variables_hashed_ || key.kind == 1;
  return index_.try_emplace(key, kNowhere).first->second;
}

void TermMapKeyPlaces::clear() {
  variable_place_ = {};
  index_ = {};
  first_id_ = 0;
  variables_hashed_ = false;
}

}  // namespace bq::evaluation::detail
