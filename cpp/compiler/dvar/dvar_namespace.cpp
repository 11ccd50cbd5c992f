/*
 * Gives each registered variable a consecutive range of ids and answers for it by name, by id or
 * as a whole family of values. Registration counts the domain's elements, evaluates and checks the
 * bounds, and only then stores the entry, so a refused variable takes no ids. Element k of a
 * variable has the id first_id + k, and the lookups rely on this mapping in both directions. A
 * family is a delayed array or dictionary that works out an element's id when it is read, or gives
 * its fixed number where that was asked for.
 */
#include "compiler/dvar/dvar_namespace.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "ast/conversion_error.h"
#include "compiler/dvar/domain_debug.h"
#include "compiler/dvar/dvar_error.h"
#include "ommx/decision_variable.h"
#include "values/simple_term_source.h"
#include "values/sum_chain.h"
#include "ommx/decision_variable.h"
#include "support/interrupt.h"
#include "support/reserve_count.h"

namespace bq::compiler {
namespace {

using DV = diagnostics::DVarNamespaceError;
using values::EvalResult;

bool is_scalar_bound(const AnyBound& bound) {
  const auto* evaluated = std::get_if<DecisionVarBound>(&bound);
  return evaluated != nullptr &&
         std::holds_alternative<values::EvaluatedBound::Scalar>(evaluated->value.node);
}

// Whether an element's bound is read by its subscript: from an array or dictionary, not a number
// or the numbers of the domain's elements.
bool read_by_subscript(const AnyBound& bound) {
  return !is_scalar_bound(bound) && !std::holds_alternative<DomainBound>(bound);
}

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// A bound every element of a domain reads without its subscript, and without a failure: one
// number, or a number for each element.
class ElementSide {
 public:
  // None means the caller must evaluate the bound element by element: it is read by subscript, or
  // it has fewer numbers than the domain has elements. The numbers are borrowed from `bound`,
  // which must outlive the result.
  static std::optional<ElementSide> of(const AnyBound& bound, std::uint64_t count) {
    if (const auto* per_element = std::get_if<DomainBound>(&bound)) {
      if (per_element->numbers.size() < count) return std::nullopt;
      return ElementSide(0.0, per_element->numbers.data());
    }
    if (!is_scalar_bound(bound)) return std::nullopt;
    const auto& scalar =
        std::get<values::EvaluatedBound::Scalar>(std::get<DecisionVarBound>(bound).value.node);
    return ElementSide(scalar.number.to_f64(), nullptr);
  }
  // `k` must be below the count given to of(); there is no check here.
  double at(std::uint64_t k) const { return numbers_ ? numbers_[k].to_f64() : number_; }

 private:
  ElementSide(double number, const numbers::Number* numbers) : number_(number), numbers_(numbers) {}
  double number_;
  const numbers::Number* numbers_;  // null for one number
};

bool same_bound(const ommx::Bound& a, double lower, double upper) {
  return a.lower() == lower && a.upper() == upper;
}

values::EvalError ids_out_of_range(std::uint64_t first_id, std::uint64_t count) {
  return dvar_error(DV::ConversionError{ast::ConversionError{ast::ConversionError::ValueOutOfRange{
      std::to_string(first_id) + " + " + std::to_string(count),
      "decision-variable ids must fit in 64 bits"}}});
}

// The id producer of a family: first id + flat index.
values::Value element_value(std::uint64_t id, const FixedValues* fixed,
                            const DvarSubscript& subscript) {
  // A fixed element becomes a plain number instead of a variable. `subscript` is read only when
  // `fixed` is given, so callers without fixed values may pass an empty one and save building it.
  if (fixed != nullptr) {
    if (auto it = fixed->find(subscript); it != fixed->end())
      return values::float_value(it->second);
  }
  return values::function_value(values::FunctionRepr::dec_var(id));
}

DvarSubscript index_subscript(containers::Index index) {
  DvarSubscript subscript;
  subscript.reserve(index.size());
  for (std::size_t i : index)
    subscript.push_back(SubscriptKey::integer(static_cast<std::int64_t>(i)));
  return subscript;
}

std::uint64_t shape_flat(const std::vector<std::uint64_t>& dims, containers::Index index) {
  std::uint64_t k = 0;
  // Row-major, the last axis fastest: for dims (2,3) and index (1,2), k goes 0, 1, then 1 * 3 + 2
  // = 5. A scalar has no axes and gives 0. The order must agree with subscript_at, which turns the
  // same k back into a subscript.
  for (std::size_t axis = 0; axis < dims.size(); ++axis) k = k * dims[axis] + index[axis];
  return k;
}

// The variables of a family over a shape, by position; without fixed values each is a plain
// variable, whose record sums read directly.
class ShapeFamilyProducer final : public containers::ArrayProducer<values::Value>,
                                  public values::SimpleTermSource {
 public:
  ShapeFamilyProducer(std::vector<std::uint64_t> dims, std::uint64_t first_id,
                      std::shared_ptr<const FixedValues> fixed)
      : dims_(std::move(dims)), first_id_(first_id), fixed_(std::move(fixed)) {}

  values::Value call(containers::Index index) const override {
    const std::uint64_t id = first_id_ + shape_flat(dims_, index);
    if (!fixed_) return values::function_value(values::FunctionRepr::dec_var(id));
    // Fixed values are keyed by subscript, so the index is turned into one only on this path.
    return element_value(id, fixed_.get(), index_subscript(index));
  }

  bool simple_term_at(containers::Index index, values::FunctionRepr::SumTerm& out) const override {
    // With fixed values an element may be a number rather than a variable, so the direct reads all
    // decline and leave their output untouched; the caller then has to go through call(). The test
    // is on the pointer, so an empty map of fixed values declines too.
    if (fixed_) return false;
    values::set_var_sum_term(out, first_id_ + shape_flat(dims_, index));
    return true;
  }

  bool simple_term_run(std::size_t first, std::size_t stride, std::size_t count,
                       values::FunctionRepr::SumTerm* out) const override {
    if (fixed_) return false;
    // `first` is a flat position, not an id. With first_id 10, first 1, stride 3 and count 2, the
    // terms get the ids 11 and 14.
    for (std::size_t k = 0; k < count; ++k, first += stride)
      values::set_var_sum_term(out[k], first_id_ + first);
    return true;
  }
  bool variable_id_run(std::size_t first, std::size_t count,
                       std::uint64_t& first_id) const override {
    (void)count;
    if (fixed_) return false;
    // Neighbouring flat positions have neighbouring ids, so the first id describes the run
    // whatever its length.
    first_id = first_id_ + first;
    return true;
  }
  bool plain_variables(std::uint64_t& first_id) const override {
    if (fixed_) return false;
    first_id = first_id_;
    return true;
  }
  bool reads_at_once() const override { return true; }

 private:
  std::vector<std::uint64_t> dims_;
  std::uint64_t first_id_;
  std::shared_ptr<const FixedValues> fixed_;
};

}  // namespace

ommx::Bound default_bound(model::DecisionVarKind kind) {
  return kind == model::DecisionVarKind::BINARY ? ommx::Bound::of_binary()
                                                : ommx::Bound::unbounded();
}

ommx::v1::Kind ommx_kind(model::DecisionVarKind kind) {
  switch (kind) {
    case model::DecisionVarKind::BINARY:
      return ommx::v1::Kind::Binary;
    case model::DecisionVarKind::INTEGER:
      return ommx::v1::Kind::Integer;
    case model::DecisionVarKind::CONTINUOUS:
      return ommx::v1::Kind::Continuous;
    case model::DecisionVarKind::SEMI_INTEGER:
      return ommx::v1::Kind::SemiInteger;
    case model::DecisionVarKind::SEMI_CONTINUOUS:
      return ommx::v1::Kind::SemiContinuous;
  }
  // Reached only by a value that is none of the enumerators above.
  return ommx::v1::Kind::Continuous;
}

EvalResult<void> DecisionVarNamespace::register_variable(DecisionVarRegistration r) {
  if (entries_.contains(r.name))
    return std::unexpected(dvar_error(DV::AlreadyRegisteredName{r.name}));
  auto count = element_count(r.domain);
  if (!count) return std::unexpected(dvar_error(DV::ConversionError{std::move(count.error())}));
  DecisionVarEntry entry;
  entry.first_id = next_id_;
  // `end_id` is one past the last id, so the sum itself must fit in 64 bits. A wrapped end would
  // give this variable ids that belong to earlier ones.
  if (__builtin_add_overflow(next_id_, *count, &entry.end_id))
    return std::unexpected(ids_out_of_range(next_id_, *count));
  entry.kind = r.kind;
  entry.description = std::move(r.description);
  if (r.fixed_values)
    entry.fixed_values = std::make_shared<const FixedValues>(std::move(*r.fixed_values));

  std::vector<std::pair<double, double>> element_bounds;
  bool any_element_differs = false;
  // A domain without elements has nothing to bound, so its bounds are neither evaluated nor
  // checked.
  if (r.bounds && *count > 0) {
    const std::string name(r.name.text());
    const ommx::Bound kind_default = default_bound(r.kind);
    auto [lower, upper] = std::move(*r.bounds);
    if (is_scalar_bound(lower) && is_scalar_bound(upper)) {
      // The same pair for every element: checked once, kept once.
      auto l = eval_bound_at(lower, name, {});
      // Scalar bounds do not depend on the subscript, so an empty one is passed, and both results
      // are used without testing for an error.
      auto u = eval_bound_at(upper, name, {});
      auto checked = check_bound(*l, *u);
      if (!checked) return std::unexpected(std::move(checked.error()));
      // A pair equal to the kind's default is not stored; build_decision_variable falls back to
      // default_bound when it finds none.
      if (!same_bound(kind_default, *l, *u)) entry.uniform_bound = *checked;
    } else if (auto l = ElementSide::of(lower, *count), u = ElementSide::of(upper, *count);
               l && u) {
      support::reserve_count(element_bounds, *count);
      support::InterruptCountdown countdown;
      for (std::uint64_t k = 0; k < *count; ++k) {
        countdown.tick();
        // The test below is written as !(lo <= up) so that a NaN on either side also reaches
        // check_bound; lo > up would let it through. A pair such as 3 and 2 goes there as well,
        // while ordinary pairs skip the call.
        const double lo = l->at(k), up = u->at(k);
        // Only a pair outside these is refused; check_bound words the refusal.
        if (!(lo <= up) || lo == kInfinity || up == -kInfinity) {
          if (auto checked = check_bound(lo, up); !checked)
            return std::unexpected(std::move(checked.error()));
        }
        any_element_differs = any_element_differs || !same_bound(kind_default, lo, up);
        element_bounds.emplace_back(lo, up);
      }
    } else {
      std::optional<values::EvalError> failure;
      support::reserve_count(element_bounds, *count);
      // When neither side is read by subscript, the subscripts are not built and the position k
      // alone goes to the evaluation.
      const bool by_subscript = read_by_subscript(lower) || read_by_subscript(upper);
      support::InterruptCountdown countdown;
      for (std::uint64_t k = 0; k < *count && !failure; ++k) {
        countdown.tick();
        DvarSubscript subscript;
        if (by_subscript) subscript = *subscript_at(r.domain, k);
        // Elements are taken in flat order, the lower bound before the upper one, so the error
        // returned is that of the first failing element.
        EvalResult<double> l = eval_bound_at_element(lower, name, k, subscript);
        if (!l) {
          failure = std::move(l.error());
          break;
        }
        EvalResult<double> u = eval_bound_at_element(upper, name, k, subscript);
        if (!u) {
          failure = std::move(u.error());
          break;
        }
        auto checked = check_bound(*l, *u);
        if (!checked) {
          failure = std::move(checked.error());
          break;
        }
        any_element_differs = any_element_differs || !same_bound(kind_default, *l, *u);
        element_bounds.emplace_back(*l, *u);
      }
      if (failure) return std::unexpected(std::move(*failure));
    }
    // The pairs are kept for all elements or for none: one differing element is enough to store
    // the whole list, because it is indexed by id - first_id. If every pair equals the default,
    // the list is dropped.
    if (any_element_differs) {
      entry.element_bounds =
          std::make_shared<const std::vector<std::pair<double, double>>>(std::move(element_bounds));
    }
  }
  entry.domain = std::move(r.domain);
  // Ids only grow, so appending keeps this list sorted by first id, as the binary search in
  // entry_by_id requires. An empty variable stays out: it would share its first id with the next
  // variable and could be found in its place.
  if (entry.end_id > entry.first_id) by_first_id_.emplace_back(entry.first_id, r.name);
  // The namespace changes only from the line above onward, after the last possible error return,
  // so a failed registration leaves names and ids as they were.
  next_id_ = entry.end_id;
  entries_.emplace(r.name, std::move(entry));
  return {};
}

DVarResult<const DecisionVarEntry*> DecisionVarNamespace::entry_by_name(
    support::Symbol name) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) return std::unexpected(DV{DV::UnknownName{std::string(name.text())}});
  return &it->second;
}

DVarResult<std::pair<support::Symbol, const DecisionVarEntry*>> DecisionVarNamespace::entry_by_id(
    std::uint64_t id) const {
  // The last entry whose first id is at most `id`; it owns the id if its range reaches it.
  auto it = std::upper_bound(by_first_id_.begin(), by_first_id_.end(), id,
                             [](std::uint64_t v, const auto& e) { return v < e.first; });
  // With ranges 0 to 5 and 6 to 6, id 5 finds the second entry and steps back to the first, whose
  // end 6 lies above it. Id 7 steps back to the second, whose end is 7, and is unknown.
  if (it != by_first_id_.begin()) {
    const support::Symbol name = std::prev(it)->second;
    const DecisionVarEntry& entry = entries_.at(name);
    if (id < entry.end_id) return std::make_pair(name, &entry);
  }
  return std::unexpected(DV{DV::UnknownId{id}});
}

const std::pair<double, double>* DecisionVarNamespace::bound_override(std::uint64_t id) const {
  auto owner = entry_by_id(id);
  // Null covers an unknown id as well as a variable without a list of pairs. A bound shared by all
  // elements is not reported here, as it lives in `uniform_bound`.
  if (!owner || !owner->second->element_bounds) return nullptr;
  return &(*owner->second->element_bounds)[id - owner->second->first_id];
}

DVarResult<ommx::v1::DecisionVariable> DecisionVarNamespace::build(
    std::uint64_t id, support::Symbol name, const DecisionVarEntry& entry) const {
  return build_decision_variable(entry, id, name);
}

DVarResult<ommx::v1::DecisionVariable> DecisionVarNamespace::decision_variable_by_name(
    support::Symbol name, SubscriptView subscript) const {
  auto entry = entry_by_name(name);
  if (!entry) return std::unexpected(std::move(entry.error()));
  // One call both tests that the subscript belongs to the domain and gives the offset that is
  // added to the first id.
  std::optional<std::uint64_t> k = flat_index((*entry)->domain, subscript);
  if (!k) {
    return std::unexpected(DV{DV::SubscriptOutOfRange{
        std::string(name.text()), subscript_of(subscript), "variable's domain",
        domain_error_text((*entry)->domain, domain_text((*entry)->domain))}});
  }
  return build((*entry)->first_id + *k, name, **entry);
}

DVarResult<ommx::v1::DecisionVariable> DecisionVarNamespace::decision_variable_by_id(
    std::uint64_t id) const {
  auto owner = entry_by_id(id);
  if (!owner) return std::unexpected(std::move(owner.error()));
  return build(id, owner->first, *owner->second);
}

DVarResult<std::vector<ommx::v1::DecisionVariable>> DecisionVarNamespace::all_decision_variables()
    const {
  std::vector<ommx::v1::DecisionVariable> out;
  // Ids are handed out without gaps, so the next free id serves as the number of variables to make
  // room for.
  support::reserve_count(out, next_id_);
  // This list is in order of first id and the inner loop counts upward, so the result is sorted by
  // id across all variables. The first variable that cannot be built ends the call with its error.
  for (const auto& [first_id, name] : by_first_id_) {
    const DecisionVarEntry& entry = entries_.at(name);
    for (std::uint64_t id = first_id; id < entry.end_id; ++id) {
      auto variable = build(id, name, entry);
      if (!variable) return std::unexpected(std::move(variable.error()));
      out.push_back(std::move(*variable));
    }
  }
  return out;
}

DVarResult<ommx::v1::DecisionVariable> build_decision_variable(const DecisionVarEntry& entry,
                                                               std::uint64_t id,
                                                               support::Symbol name) {
  // For an id below the range this subtraction wraps to a huge number. The range test below must
  // therefore stay ahead of the use of `k` as an index into the element bounds.
  const std::uint64_t k = id - entry.first_id;
  std::optional<DvarSubscript> subscript = subscript_at(entry.domain, k);
  std::optional<std::vector<std::int64_t>> integer_subscripts = ommx_subscripts(entry.domain, k);
  if (id < entry.first_id || id >= entry.end_id || !subscript || !integer_subscripts)
    return std::unexpected(DV{DV::UnknownId{id}});

  // The element's own pair wins over the shared bound, and the shared bound over the kind's
  // default.
  ommx::Bound bound = entry.uniform_bound.value_or(default_bound(entry.kind));
  if (entry.element_bounds) {
    // Every pair passed the bound check at registration.
    const auto& [lower, upper] = (*entry.element_bounds)[k];
    bound = *ommx::Bound::make(lower, upper);
  }
  std::optional<double> fixed;
  if (entry.fixed_values) {
    if (auto it = entry.fixed_values->find(*subscript); it != entry.fixed_values->end())
      fixed = it->second;
  }
  auto made = ommx::make_decision_variable(
      id, static_cast<ommx::VariableKind>(ommx_kind(entry.kind)), bound, fixed);
  // The id and the bound were settled above, but the kind, bound and fixed value first meet here
  // as one variable, so a refusal is reported with the element's subscript.
  if (!made) {
    return std::unexpected(DV{
        DV::InvalidDecisionVar{name, subscript_of(*subscript), std::move(made.error().message)}});
  }
  made->name = std::string(name.text());
  made->subscripts = std::move(*integer_subscripts);
  made->description = entry.description;
  // The integer subscripts lose the text of string keys: "b" as the second key of its position
  // becomes 1. The JSON text, here ["b"], keeps the original key beside them.
  made->parameters["subscripts"] = subscript_json(*subscript);
  return std::move(*made);
}

DVarResult<values::Value> DecisionVarNamespace::family_value(support::Symbol name) const {
  return family(name, false);
}
DVarResult<values::Value> DecisionVarNamespace::family_value_with_fixed(
    support::Symbol name) const {
  return family(name, true);
}

DVarResult<values::Value> DecisionVarNamespace::family(support::Symbol name,
                                                       bool with_fixed) const {
  auto found = entry_by_name(name);
  if (!found) return std::unexpected(std::move(found.error()));
  const DecisionVarEntry& entry = **found;
  const std::uint64_t first_id = entry.first_id;
  // A null pointer makes every element a variable, even one that has a fixed value; the functions
  // below choose their shorter path by this pointer.
  std::shared_ptr<const FixedValues> fixed = with_fixed ? entry.fixed_values : nullptr;

  if (entry.domain.is_shape()) {
    const std::vector<std::uint64_t>& dims = entry.domain.dims();
    const std::span<const std::size_t> shape(dims.data(), dims.size());
    return values::tensor_value(containers::DelayedArray<values::Value>(
        shape, std::make_shared<const ShapeFamilyProducer>(dims, first_id, std::move(fixed))));
  }

  // Holding a share of the keys lets the returned dictionary work on its own copy of the pointer
  // instead of referring to the entry.
  const std::shared_ptr<const DictKeys> keys =
      std::get<DecisionVarDomain::SharedDictKeys>(entry.domain.node);
  const std::uint64_t count = entry.end_id - entry.first_id;
  containers::DelayedArray<containers::Subscript> key_array(
      containers::Dims{static_cast<std::size_t>(count)},
      containers::array_producer<containers::Subscript>([keys](containers::Index index) {
        std::optional<DvarSubscript> subscript = dict_keys_subscript_at(keys->domain, index[0]);
        support::check_invariant(subscript.has_value(), "dictionary key position out of range");
        return containers::Subscript{std::move(*subscript)};
      }));
  // A sum or a family over the variable's own keys looks them up in their order: the hint
  // finds each next one (and `get` the one `member` found) without a probe of the index.
  auto hint = std::make_shared<support::LookupHint>();
  auto member = [keys, hint](const containers::Subscript& key) {
    // The number of components is compared first, so a key of another length is simply not a
    // member and never reaches the lookup.
    return key.items.size() == keys->kinds.size() &&
           dict_keys_flat_index(keys->domain, key.items, hint.get()).has_value();
  };
  auto get = [keys, first_id, fixed, hint](const containers::Subscript& key) -> values::Value {
    std::optional<std::uint64_t> k = key.items.size() == keys->kinds.size()
                                         ? dict_keys_flat_index(keys->domain, key.items, hint.get())
                                         : std::nullopt;
    // `get` expects a key that is known to be a member, and a foreign one breaks an invariant.
    // `find` below does the test and the read in one lookup and answers none instead.
    support::check_invariant(k.has_value(), "dictionary key outside the variable's keys");
    return element_value(first_id + *k, fixed.get(), key.items);
  };
  auto find = [keys, first_id, fixed,
               hint](const containers::Subscript& key) -> std::optional<values::Value> {
    if (key.items.size() != keys->kinds.size()) return std::nullopt;
    std::optional<std::uint64_t> k = dict_keys_flat_index(keys->domain, key.items, hint.get());
    if (!k) return std::nullopt;
    return element_value(first_id + *k, fixed.get(), key.items);
  };
  // Keys of one position that are a label set's labels: the n-th element is the n-th label's.
  const auto* explicit_keys = std::get_if<DictKeyDomain::Explicit>(&keys->domain.node);
  const void* order = nullptr;
  std::function<std::optional<values::Value>(std::size_t)> at_label;
  // Without fixed values every element is its variable alone.
  std::function<std::optional<std::uint64_t>(std::size_t)> variable_at_label;
  if (explicit_keys != nullptr && explicit_keys->components && keys->kinds.size() == 1) {
    // The address of the label set stands for its identity and so for the order of its labels; it
    // is set only when the n-th key is the n-th component.
    order = explicit_keys->components.get();
    if (fixed == nullptr)
      variable_at_label = [explicit_keys, first_id,
                           count](std::size_t n) -> std::optional<std::uint64_t> {
        if (n >= count || n >= explicit_keys->components->size()) return std::nullopt;
        return first_id + n;
      };
    at_label = [keys, explicit_keys, first_id, count,
                fixed](std::size_t n) -> std::optional<values::Value> {
      if (n >= count || n >= explicit_keys->components->size()) return std::nullopt;
      if (fixed == nullptr) return element_value(first_id + n, nullptr, {});
      // Fixed values are keyed by subscript, so the label at n is wrapped as a one-component
      // subscript for the search.
      return element_value(first_id + n, fixed.get(),
                           DvarSubscript{(*explicit_keys->components)[n]});
    };
  }
  // Keys of a product of label sets: the element of a tuple of positions is found by them.
  std::vector<const void*> position_orders;
  std::function<std::optional<values::Value>(std::span<const std::size_t>)> at_positions;
  // Left empty when there are fixed values, since an element may then be a number that has no id
  // to return.
  std::function<std::optional<std::uint64_t>(std::span<const std::size_t>)> variable_at_positions;
  if (const auto* product = std::get_if<DictKeyDomain::Product>(&keys->domain.node)) {
    for (const KeySet& set : product->positions) {
      const auto* labels = std::get_if<KeySet::Values>(&set.node);
      // One entry per position keeps the list aligned with the product; a range or a literal's
      // strings have no shared label set and get null.
      position_orders.push_back(labels != nullptr ? labels->labels.get() : nullptr);
    }
    if (fixed == nullptr)
      variable_at_positions = [first_id, sizes = key_set_sizes(*product)](
                                  std::span<const std::size_t> at) -> std::optional<std::uint64_t> {
        if (at.size() != sizes.size()) return std::nullopt;
        ProductIndex flat;
        // ProductIndex takes positions from the last one back. For sizes (2,3) and positions
        // (1,2), the 2 gives index 2 and stride 3, then the 1 adds 3, so the id is first_id + 5. A
        // position at or past its size gives none.
        for (std::size_t p = at.size(); p-- > 0;)
          if (!flat.take_before(at[p], sizes[p])) return std::nullopt;
        return first_id + flat.index();
      };
    at_positions = [keys, product, first_id,
                    fixed](std::span<const std::size_t> at) -> std::optional<values::Value> {
      if (at.size() != product->positions.size()) return std::nullopt;
      ProductIndex index;
      for (std::size_t p = at.size(); p-- > 0;)
        if (!index.take_before(at[p], product->positions[p].size())) return std::nullopt;
      const std::uint64_t flat = index.index();
      if (fixed == nullptr) return element_value(first_id + flat, nullptr, {});
      // Only a search in the fixed values needs the keys themselves, so the subscript is rebuilt
      // from the flat index on this path alone.
      std::optional<DvarSubscript> subscript = dict_keys_subscript_at(keys->domain, flat);
      if (!subscript) return std::nullopt;
      return element_value(first_id + flat, fixed.get(), *subscript);
    };
  }
  return values::dict_value(containers::DelayedDict<values::Value>{
      std::move(key_array), std::move(member), std::move(get), 0, /*reads_at_once=*/true,
      std::move(find), order, std::move(at_label), std::move(position_orders),
      std::move(at_positions), std::move(variable_at_label), std::move(variable_at_positions)});
}

}  // namespace bq::compiler
