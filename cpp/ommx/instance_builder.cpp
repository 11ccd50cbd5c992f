#include "ommx/instance_builder.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <unordered_set>

#include "ommx/constraint_order.h"
#include "support/interrupt.h"

namespace bq::ommx {
namespace {

using IdSet = std::unordered_set<std::uint64_t>;

Error undefined_variable(std::uint64_t id) {
  return {ErrorKind::UndefinedVariable,
          "Undefined variable ID is used: VariableID(" + std::to_string(id) + ")"};
}

Error undefined_constraint(std::uint64_t id) {
  return {ErrorKind::UndefinedConstraint,
          "Undefined constraint ID is used: ConstraintID(" + std::to_string(id) + ")"};
}

Error non_unique_variable(std::uint64_t id) {
  return {ErrorKind::NonUniqueVariable,
          "Non-unique variable ID is found where uniqueness is required: VariableID(" +
              std::to_string(id) + ")"};
}

Error non_unique_constraint(std::uint64_t id) {
  return {ErrorKind::NonUniqueConstraint,
          "Non-unique constraint ID is found where uniqueness is required: ConstraintID(" +
              std::to_string(id) + ")"};
}

// Sorts by id (stably) and reports the first repeated id. Messages are large, so the sort
// orders positions and then moves each message once; input already in order moves nothing.
template <class Message>
std::optional<std::uint64_t> sort_and_find_repeat(std::vector<Message>& items,
                                                  std::uint64_t Message::*id) {
  auto by_id = [id](const Message& a, const Message& b) { return a.*id < b.*id; };
  if (!std::is_sorted(items.begin(), items.end(), by_id)) {
    std::vector<std::size_t> order(items.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return items[a].*id < items[b].*id; });
    std::vector<Message> sorted;
    sorted.reserve(items.size());
    for (auto i : order) sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
  }
  for (std::size_t i = 1; i < items.size(); ++i)
    if (items[i].*id == items[i - 1].*id) return items[i].*id;
  return std::nullopt;
}

// A set of ids held sorted: a run of consecutive ids (as compiled instances number their
// variables and constraints, 0, 1, 2, ...) is checked by its ends and anything else by binary
// search, so no hash set of millions of ids is built.
class SortedIds {
 public:
  explicit SortedIds(std::vector<std::uint64_t> ids) : ids_(std::move(ids)) {
    if (!std::is_sorted(ids_.begin(), ids_.end())) std::sort(ids_.begin(), ids_.end());
    ids_.erase(std::unique(ids_.begin(), ids_.end()), ids_.end());
    consecutive_ = ids_.empty() || ids_.back() - ids_.front() == ids_.size() - 1;
  }

  // Every id from `first` to `last`, without a list of them.
  static SortedIds run(std::uint64_t first, std::uint64_t last) {
    SortedIds out(std::vector<std::uint64_t>{});
    out.ids_ = {first, last};
    return out;
  }

  template <class Message>
  static SortedIds of(const std::vector<Message>& messages, std::uint64_t Message::*id) {
    std::vector<std::uint64_t> ids;
    ids.reserve(messages.size());
    for (const auto& message : messages) ids.push_back(message.*id);
    return SortedIds(std::move(ids));
  }

  bool contains(std::uint64_t id) const {
    if (ids_.empty()) return false;
    if (consecutive_) return id >= ids_.front() && id <= ids_.back();
    return std::binary_search(ids_.begin(), ids_.end(), id);
  }

  // Whether every id from `first` to `last` is in the set (false when unsure).
  bool contains_all(std::uint64_t first, std::uint64_t last) const {
    return !ids_.empty() && consecutive_ && first >= ids_.front() && last <= ids_.back();
  }

 private:
  std::vector<std::uint64_t> ids_;
  bool consecutive_ = true;
};

// The ids of the decision variables: those of the list and the source's.
class DefinedIds {
 public:
  DefinedIds(const std::vector<v1::DecisionVariable>& listed,
             const v1::DecisionVariableSource* source)
      : source_(source), listed_(SortedIds::of(listed, &v1::DecisionVariable::id)) {}

  bool contains(std::uint64_t id) const {
    return (source_ != nullptr && source_->contains(id)) || listed_.contains(id);
  }

  // Whether every id from `first` to `last` is defined by the list alone or the source alone
  // (false says nothing: the ids are then checked one by one).
  bool contains_all(std::uint64_t first, std::uint64_t last) const {
    return (source_ != nullptr && source_->contains_all(first, last)) ||
           listed_.contains_all(first, last);
  }

 private:
  const v1::DecisionVariableSource* source_;
  SortedIds listed_;
};

Error duplicated_variable(std::uint64_t id) {
  return {ErrorKind::DuplicatedVariable,
          "Duplicated variable ID is found in definition: VariableID(" + std::to_string(id) + ")"};
}

std::optional<std::uint64_t> shared_with_source(const std::vector<v1::DecisionVariable>& listed,
                                                const v1::DecisionVariableSource* source) {
  if (source == nullptr) return std::nullopt;
  for (const auto& variable : listed)
    if (source->contains(variable.id)) return variable.id;
  return std::nullopt;
}

// The ends of a linear function's ids when its terms are in ascending id order (as converted
// functions hold them).
std::optional<std::pair<std::uint64_t, std::uint64_t>> sorted_id_ends(const v1::Linear& linear) {
  if (linear.terms.empty()) return std::nullopt;
  for (std::size_t k = 1; k < linear.terms.size(); ++k)
    if (linear.terms[k].id < linear.terms[k - 1].id) return std::nullopt;
  return std::pair{linear.terms.front().id, linear.terms.back().id};
}

// The smallest and the largest id of a quadratic function's terms (nothing when it has none).
std::optional<std::pair<std::uint64_t, std::uint64_t>> id_ends(const v1::Quadratic& quadratic) {
  std::uint64_t low = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t high = 0;
  const auto take = [&](std::uint64_t id) {
    low = std::min(low, id);
    high = std::max(high, id);
  };
  if (quadratic.id_facts) {
    if (!quadratic.terms.empty()) {
      take(quadratic.id_facts->smallest);
      take(quadratic.id_facts->largest);
    }
  } else {
    for (const auto& [pair, value] : quadratic.terms) {
      take(pair.low);
      take(pair.high);
    }
  }
  if (quadratic.linear)
    for (const auto& term : quadratic.linear->terms) take(term.id);
  if (low > high) return std::nullopt;
  return std::pair{low, high};
}

std::optional<std::uint64_t> first_undefined(const v1::Function& function,
                                             const DefinedIds& defined) {
  // The common cases at once: a linear or quadratic function within one run of defined ids.
  if (const auto* linear = std::get_if<v1::Linear>(&function.value)) {
    if (linear->terms.empty()) return std::nullopt;
    const auto ends = sorted_id_ends(*linear);
    if (ends && defined.contains_all(ends->first, ends->second)) return std::nullopt;
  } else if (const auto* quadratic = std::get_if<v1::Quadratic>(&function.value)) {
    const auto ends = id_ends(*quadratic);
    if (ends && defined.contains_all(ends->first, ends->second)) return std::nullopt;
  }
  for (auto id : required_ids(function))
    if (!defined.contains(id)) return id;
  return std::nullopt;
}

// The first undefined variable of the constraints taken in id order, listed or of a source. A
// source whose ids all lie in one run of defined variables is passed at once.
std::optional<std::uint64_t> first_undefined_in_order(
    const InstanceParts& parts, const std::vector<v1::ConstraintSegment>& order,
    const DefinedIds& defined) {
  std::vector<bool> checked(parts.constraint_sources.size(), false);
  std::vector<bool> all_defined(parts.constraint_sources.size(), false);
  std::vector<std::uint64_t> ids;
  for (const v1::ConstraintSegment& segment : order) {
    if (segment.source == v1::ConstraintSegment::kListed) {
      for (std::size_t k = segment.first; k < segment.end; ++k)
        if (auto id = first_undefined(parts.constraints[k].function, defined)) return id;
      continue;
    }
    const v1::ConstraintSource& source = *parts.constraint_sources[segment.source];
    if (!checked[segment.source]) {
      checked[segment.source] = true;
      const auto range = source.variable_id_range();
      all_defined[segment.source] = !range || defined.contains_all(range->first, range->second);
    }
    if (all_defined[segment.source]) continue;
    for (std::size_t k = segment.first; k < segment.end; ++k) {
      support::poll_interrupt();
      ids.clear();
      source.variable_ids(k, ids);
      for (auto id : ids)
        if (!defined.contains(id)) return id;
    }
  }
  return std::nullopt;
}

void add_linear_ids(const v1::Linear& linear, std::vector<std::uint64_t>& ids) {
  for (const auto& term : linear.terms) ids.push_back(term.id);
}

// Sorts `ids` in blocks, then merges them pairwise, polling for Ctrl-C after each: a row of 10^6
// products lists 2 * 10^6 ids, which one sort took a fifth of a second over.
void sort_ids_polling(std::vector<std::uint64_t>& ids) {
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  const std::size_t n = ids.size();
  const auto at = [&](std::size_t k) { return ids.begin() + static_cast<std::ptrdiff_t>(k); };
  for (std::size_t start = 0; start < n; start += kBlock) {
    std::sort(at(start), at(std::min(start + kBlock, n)));
    support::poll_interrupt();
  }
  for (std::size_t width = kBlock; width < n; width *= 2) {
    for (std::size_t start = 0; start + width < n; start += 2 * width) {
      std::inplace_merge(at(start), at(start + width), at(std::min(start + 2 * width, n)));
      support::poll_interrupt();
    }
  }
}

}  // namespace

std::vector<std::uint64_t> required_ids(const v1::Function& function) {
  std::vector<std::uint64_t> ids;
  if (const auto* linear = std::get_if<v1::Linear>(&function.value)) {
    add_linear_ids(*linear, ids);
  } else if (const auto* quadratic = std::get_if<v1::Quadratic>(&function.value)) {
    ids.reserve(2 * quadratic->terms.size());
    for (const auto& [pair, value] : quadratic->terms) ids.push_back(pair.low);
    for (const auto& [pair, value] : quadratic->terms) ids.push_back(pair.high);
    if (quadratic->linear) add_linear_ids(*quadratic->linear, ids);
  } else if (const auto* polynomial = std::get_if<v1::Polynomial>(&function.value)) {
    for (const auto& term : polynomial->terms)
      ids.insert(ids.end(), term.ids.begin(), term.ids.end());
  }
  // Messages converted from functions hold their terms in id order already.
  if (!std::is_sorted(ids.begin(), ids.end())) sort_ids_polling(ids);
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::expected<v1::Instance, Error> build_instance(InstanceParts parts) {
  const v1::DecisionVariableSource* source = parts.decision_variable_source.get();
  if (auto id = sort_and_find_repeat(parts.decision_variables, &v1::DecisionVariable::id))
    return std::unexpected(duplicated_variable(*id));
  if (auto id = shared_with_source(parts.decision_variables, source))
    return std::unexpected(duplicated_variable(*id));
  std::optional<std::uint64_t> repeated_constraint =
      sort_and_find_repeat(parts.constraints, &v1::Constraint::id);
  MergedConstraints merged;
  if (!parts.constraint_sources.empty()) {
    merged = merge_constraints(parts.constraints, parts.constraint_sources);
    if (merged.repeated && (!repeated_constraint || *merged.repeated < *repeated_constraint))
      repeated_constraint = merged.repeated;
  }
  if (repeated_constraint)
    return std::unexpected(Error{ErrorKind::DuplicatedConstraint,
                                 "Duplicated constraint ID is found in definition: ConstraintID(" +
                                     std::to_string(*repeated_constraint) + ")"});
  if (auto id = sort_and_find_repeat(parts.named_functions, &v1::NamedFunction::id))
    return std::unexpected(
        Error{ErrorKind::DuplicatedNamedFunction,
              "Duplicated named function ID is found in definition: NamedFunctionID(" +
                  std::to_string(*id) + ")"});

  const DefinedIds defined(parts.decision_variables, source);
  if (auto id = first_undefined(parts.objective, defined))
    return std::unexpected(undefined_variable(*id));
  if (merged.segments.empty()) {
    for (const auto& constraint : parts.constraints)
      if (auto id = first_undefined(constraint.function, defined))
        return std::unexpected(undefined_variable(*id));
  } else if (auto id = first_undefined_in_order(parts, merged.segments, defined)) {
    return std::unexpected(undefined_variable(*id));
  }
  for (const auto& named : parts.named_functions)
    if (auto id = first_undefined(named.function, defined))
      return std::unexpected(undefined_variable(*id));

  v1::Instance instance;
  instance.sense = parts.sense;
  instance.objective = std::move(parts.objective);
  instance.decision_variables = std::move(parts.decision_variables);
  instance.decision_variable_source = std::move(parts.decision_variable_source);
  instance.constraints = std::move(parts.constraints);
  instance.constraint_sources = std::move(parts.constraint_sources);
  instance.constraint_order = std::move(merged.segments);
  instance.named_functions = std::move(parts.named_functions);
  return instance;
}

std::expected<void, Error> check_constraint_hints(const v1::Instance& instance,
                                                  const v1::ConstraintHints& hints) {
  const DefinedIds variables(instance.decision_variables, instance.decision_variable_source.get());
  const auto consecutive = consecutive_constraint_ids(instance);
  const SortedIds constraints = consecutive
                                    ? SortedIds::run(consecutive->first, consecutive->second)
                                    : SortedIds(constraint_ids(instance));

  auto check_constraint = [&](std::uint64_t id) -> std::expected<void, Error> {
    if (!constraints.contains(id)) return std::unexpected(undefined_constraint(id));
    return {};
  };
  // Ids strictly ascending (as the compiler writes them) cannot repeat, and within one run of
  // defined ids they are all defined: a list of a million is checked by its ends. Other lists
  // are checked id by id, in order, the first fault reported.
  IdSet seen;
  auto ascending = [](const std::vector<std::uint64_t>& ids) {
    return std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()) == ids.end();
  };
  auto check_ids = [&](const std::vector<std::uint64_t>& ids, const auto& defined,
                       Error (*undefined)(std::uint64_t),
                       Error (*repeated)(std::uint64_t)) -> std::expected<void, Error> {
    const bool unique = ascending(ids);
    if (unique && (ids.empty() || defined.contains_all(ids.front(), ids.back()))) return {};
    seen.clear();
    for (auto id : ids) {
      if (!defined.contains(id)) return std::unexpected(undefined(id));
      if (!unique && !seen.insert(id).second) return std::unexpected(repeated(id));
    }
    return {};
  };
  // A list held as runs is checked the same way.
  auto check_id_list = [&](const IdList& ids, const auto& defined,
                           Error (*undefined)(std::uint64_t),
                           Error (*repeated)(std::uint64_t)) -> std::expected<void, Error> {
    if (ids.ascending() && (ids.empty() || defined.contains_all(ids.front(), ids.back())))
      return {};
    return check_ids(ids.to_vector(), defined, undefined, repeated);
  };
  for (const auto& hint : hints.one_hot_constraints) {
    if (auto r = check_constraint(hint.constraint_id); !r) return r;
    if (auto r =
            check_ids(hint.decision_variables, variables, undefined_variable, non_unique_variable);
        !r)
      return r;
  }
  for (const auto& hint : hints.sos1_constraints) {
    if (auto r = check_constraint(hint.binary_constraint_id); !r) return r;
    if (auto r = check_id_list(hint.big_m_constraint_ids, constraints, undefined_constraint,
                               non_unique_constraint);
        !r)
      return r;
    if (auto r = check_id_list(hint.decision_variables, variables, undefined_variable,
                               non_unique_variable);
        !r)
      return r;
  }
  // A side record's set is its constraint's own: checked when it is taken, the constraint now.
  if (hints.side_records)
    for (const v1::SideRecord& side : hints.side_records->records()) {
      if (auto r = check_constraint(side.constraint_id); !r) return r;
      // A record of many constraints names a stretch of them: each is checked, by its ends
      // within one run of defined ids.
      const std::uint64_t last = side.constraint_id + side.constraints - 1;
      if (side.constraints > 1 && !constraints.contains_all(side.constraint_id, last))
        for (std::uint64_t id = side.constraint_id + 1; id <= last; ++id)
          if (auto r = check_constraint(id); !r) return r;
    }
  return {};
}

std::expected<void, Error> add_constraint_hints(v1::Instance& instance, v1::ConstraintHints hints) {
  if (auto r = check_constraint_hints(instance, hints); !r) return r;
  instance.constraint_hints = std::move(hints);
  return {};
}

}  // namespace bq::ommx
