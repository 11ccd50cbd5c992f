// The decision variables of a compiled instance as a source the encoder fills one reused
// message from, family by family. A family without per-element bounds or fixed values has one
// kind and bound for all its elements: it is checked once, through its first element, and its
// messages differ only in ids, subscripts and the "subscripts" parameter, which are written in
// place. A family with bounds per element is written the same way, each element's bound in its
// message, after every bound was checked for the kind here. A family with fixed values is built
// element by element here, as it always was, since any element may be refused.
#include <algorithm>
#include <bit>
#include <span>
#include <string>
#include <utility>

#include "compiler/dvar/dvar_namespace.h"
#include "compiler/dvar/element_subscripts.h"
#include "compiler/dvar/product_elements.h"
#include "containers/json_text.h"
#include "ommx/decision_variable.h"
#include "ommx/decision_variable_run.h"
#include "ommx/key_column.h"
#include "ommx/messages.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/parallel_parts.h"
#include "support/reserve_count.h"

namespace bq::compiler {

namespace {

using DV = diagnostics::DVarNamespaceError;
using ElementBounds = std::vector<std::pair<double, double>>;

struct Family {
  std::string name;
  DecisionVarEntry entry;        // a copy: it shares the domain, bounds and fixed values
  DomainLabelTexts label_texts;  // of a keyed variable's category labels
  // Families with fixed values: their included variables, ascending by id.
  std::vector<ommx::v1::DecisionVariable> built;
  // Otherwise what every element shares: the kind, and the bound unless each has its own.
  ommx::v1::Kind kind = ommx::v1::Kind::Unspecified;
  std::optional<ommx::v1::Bound> bound;
  // Each element's bound by flat index, as its kind admits it (checked for the included ones).
  std::shared_ptr<const ElementBounds> bounds;

  ommx::v1::Bound bound_of(std::uint64_t id) const {
    const auto& [lower, upper] = (*bounds)[id - entry.first_id];
    return {lower, upper};
  }
};

void write_shape_json(std::span<const std::int64_t> subscripts, std::string& json) {
  json.clear();
  json += '[';
  for (std::size_t axis = 0; axis < subscripts.size(); ++axis) {
    if (axis > 0) json += ',';
    containers::write_json_integer(json, subscripts[axis]);
  }
  json += ']';
}

void write_shape_element(const std::vector<std::uint64_t>& dims, std::uint64_t k,
                         std::vector<std::int64_t>& subscripts, std::string& json) {
  subscripts.resize(dims.size());
  for (std::size_t axis = dims.size(); axis-- > 0;) {
    subscripts[axis] = static_cast<std::int64_t>(k % dims[axis]);
    k /= dims[axis];
  }
  write_shape_json(subscripts, json);
}

// The subscripts of the family's k-th element and their JSON text.
void write_element_subscripts(const Family& family, std::uint64_t k,
                              std::vector<std::int64_t>& subscripts, std::string& json) {
  const DecisionVarEntry& entry = family.entry;
  if (entry.domain.is_shape()) {
    write_shape_element(entry.domain.dims(), k, subscripts, json);
  } else {
    support::check_invariant(
        write_ommx_subscripts(entry.domain, k, subscripts, json, &family.label_texts),
        "a keyed element past its variable's keys");
  }
}

constexpr std::string_view kSubscriptsKey = "subscripts";

// The fields every element of a family without per-element data has alike.
void write_shared_fields(const Family& family, ommx::v1::DecisionVariable& out) {
  out.kind = family.kind;
  out.bound = family.bound;
  out.name = family.name;
  out.description = family.entry.description;
  out.substituted_value.reset();
}

class NamespaceVariables final : public ommx::v1::DecisionVariableSource {
 public:
  NamespaceVariables(std::vector<Family> families, std::optional<std::vector<std::uint64_t>> used)
      : families_(std::move(families)), used_(std::move(used)) {
    std::size_t position = 0;
    for (const Family& family : families_) {
      consecutive_ = consecutive_ && (position == 0 || family.entry.first_id == run_end_);
      if (position == 0) run_first_ = family.entry.first_id;
      run_end_ = family.entry.end_id;
      starts_.push_back(position);
      first_ids_.push_back(family.entry.first_id);
      position += family.entry.end_id - family.entry.first_id;
    }
    size_ = used_ ? used_->size() : position;
    if (used_ && !used_->empty()) {
      consecutive_ = used_->back() - used_->front() == used_->size() - 1;
      run_first_ = used_->front();
      run_end_ = used_->back() + 1;
    }
    consecutive_ = consecutive_ && size_ > 0;
  }

  std::size_t size() const override { return size_; }

  bool contains_all(std::uint64_t first, std::uint64_t last) const override {
    if (consecutive_) return first >= run_first_ && last < run_end_;
    return DecisionVariableSource::contains_all(first, last);
  }

  bool contains(std::uint64_t id) const override {
    if (consecutive_) return id >= run_first_ && id < run_end_;
    if (used_) return std::binary_search(used_->begin(), used_->end(), id);
    const Family* family = family_of(id);
    return family != nullptr && id < family->entry.end_id;
  }

  void fill(std::size_t position, ommx::v1::DecisionVariable& out) const override {
    const auto [family, id] = locate(position);
    if (!family->built.empty()) {
      out = *std::lower_bound(family->built.begin(), family->built.end(), id,
                              [](const auto& v, std::uint64_t i) { return v.id < i; });
      return;
    }
    const DecisionVarEntry& entry = family->entry;
    out.id = id;
    write_shared_fields(*family, out);
    if (family->bounds) out.bound = family->bound_of(id);
    // The message is reused: its one parameter is rewritten in place.
    if (out.parameters.size() != 1 || out.parameters.begin()->first != kSubscriptsKey) {
      out.parameters.clear();
      out.parameters.emplace(kSubscriptsKey, std::string());
    }
    write_element_subscripts(*family, id - entry.first_id, out.subscripts,
                             out.parameters.begin()->second);
  }

  // The rest of a family without per-element data, with its shared fields encoded once. A
  // long family is written in parts at once: each part's bytes counted, then written at its
  // place.
  std::size_t write_run(ommx::WireWriter& out, std::uint32_t field,
                        std::size_t position) const override {
    const auto [family, first] = locate(position);
    if (!family->built.empty()) return 0;
    const DecisionVarEntry& entry = family->entry;
    ommx::v1::DecisionVariable shared;
    write_shared_fields(*family, shared);
    const ommx::v1::DecisionVariableRun run(shared);
    const std::size_t end = family_end(position, first, entry);
    const std::size_t count = end - position;
    if (write_product_run(out, field, *family, run, position, count)) return count;
    const std::size_t parts = support::parallel_parts(count, kVariablesPerPart);
    if (parts <= 1) {
      write_elements(out, field, *family, run, position, end);
      return count;
    }
    // Pieces, a few for each part taking them: a part the machine holds back holds back one.
    const std::size_t pieces = parts * support::kPiecesPerPart;
    auto piece_range = [&](std::size_t piece) {
      return std::pair{position + support::part_begin(count, pieces, piece),
                       position + support::part_begin(count, pieces, piece + 1)};
    };
    std::vector<std::size_t> offsets(pieces + 1, 0);
    // Sized from the shape where the ids are consecutive, else element by element.
    bool sized = false;
    const std::uint64_t first_element = first - entry.first_id;
    const bool consecutive = !family->bounds && entry.domain.is_shape() &&
                             (!used_ || (*used_)[end - 1] - first == count - 1);
    for (std::size_t piece = 0; consecutive && piece < pieces; ++piece) {
      const auto [begin, stop] = piece_range(piece);
      const auto size =
          run.shape_size(field, entry.domain.dims(), entry.first_id,
                         first_element + (begin - position), first_element + (stop - position));
      if (!size) break;
      offsets[piece + 1] = *size;
      if (piece + 1 == pieces) sized = true;
    }
    if (!sized) {
      support::run_items(pieces, parts, [&](std::size_t piece, std::size_t /*worker*/) {
        const auto [begin, stop] = piece_range(piece);
        offsets[piece + 1] = elements_size(field, *family, run, begin, stop);
      });
    }
    for (std::size_t piece = 0; piece < pieces; ++piece) offsets[piece + 1] += offsets[piece];
    // A piece's writer claims ahead of what it writes: the last one's claim may pass the end.
    const std::size_t room = offsets[pieces] + kClaimSlack;
    char* const base = out.claim(room);
    support::run_items(pieces, parts, [&](std::size_t piece, std::size_t /*worker*/) {
      const auto [begin, stop] = piece_range(piece);
      ommx::RegionStorage region(base + offsets[piece], room - offsets[piece]);
      ommx::WireWriter writer(region);
      writer.reserve(room - offsets[piece]);
      write_elements(writer, field, *family, run, begin, stop);
      support::check_invariant(writer.size() == offsets[piece + 1] - offsets[piece],
                               "a part of a family's variables differs from its size");
    });
    out.commit(base + offsets[pieces]);
    return count;
  }

 private:
  // Below this many variables a part is not worth a thread.
  static constexpr std::size_t kVariablesPerPart = std::size_t{1} << 16;
  // More than any one variable's claim.
  static constexpr std::size_t kClaimSlack = 4096;

  // The `count` variables at positions from `position` on of a family keyed by a product of
  // key sets, when their ids are consecutive and the product's keys are no more than they:
  // written from each position's keys prepared once, in parts at once where long.
  bool write_product_run(ommx::WireWriter& out, std::uint32_t field, const Family& family,
                         const ommx::v1::DecisionVariableRun& run, std::size_t position,
                         std::size_t count) const {
    const DecisionVarEntry& entry = family.entry;
    if (family.bounds || entry.domain.is_shape() || count == 0) return false;
    const auto* product = std::get_if<DictKeyDomain::Product>(&entry.domain.keys().domain.node);
    if (product == nullptr) return false;
    const std::uint64_t first = locate(position).second;
    if (used_ && (*used_)[position + count - 1] - first != count - 1) return false;
    const auto columns = product_key_columns(*product, &family.label_texts, count);
    if (!columns) return false;
    const std::uint64_t element = first - entry.first_id;
    const std::size_t parts = support::parallel_parts(count, kVariablesPerPart);
    const std::size_t pieces = parts <= 1 ? 1 : parts * support::kPiecesPerPart;
    auto piece_begin = [&](std::size_t piece) {
      return element + support::part_begin(count, pieces, piece);
    };
    auto in_pieces = [&](auto&& each) {
      if (pieces == 1)
        each(0, 0);
      else
        support::run_items(pieces, parts, each);
    };
    std::vector<std::size_t> offsets(pieces + 1, 0);
    in_pieces([&](std::size_t piece, std::size_t /*worker*/) {
      offsets[piece + 1] = run.product_size(field, *columns, entry.first_id, piece_begin(piece),
                                            piece_begin(piece + 1));
    });
    for (std::size_t piece = 0; piece < pieces; ++piece) offsets[piece + 1] += offsets[piece];
    char* const base = out.claim(offsets[pieces]);
    in_pieces([&](std::size_t piece, std::size_t /*worker*/) {
      // Each piece up to its own end: the next one is written at once beside it.
      char* const limit = base + offsets[piece + 1];
      char* const stop =
          run.write_product(base + offsets[piece], limit, field, *columns, entry.first_id,
                            piece_begin(piece), piece_begin(piece + 1));
      support::check_invariant(stop == limit,
                               "a part of a family's variables differs from its size");
    });
    out.commit(base + offsets[pieces]);
    return true;
  }

  // Where the positions of the family of `entry` end, from `position` (whose id is `first`) on.
  std::size_t family_end(std::size_t position, std::uint64_t first,
                         const DecisionVarEntry& entry) const {
    if (used_)
      return static_cast<std::size_t>(
          std::lower_bound(used_->begin() + static_cast<std::ptrdiff_t>(position), used_->end(),
                           entry.end_id) -
          used_->begin());
    return std::min(size_, position + (entry.end_id - first));
  }

  // The variables at positions [begin, end) of one family, written one after the other.
  void write_elements(ommx::WireWriter& out, std::uint32_t field, const Family& family,
                      const ommx::v1::DecisionVariableRun& run, std::size_t begin,
                      std::size_t end) const {
    const DecisionVarEntry& entry = family.entry;
    const bool shape = entry.domain.is_shape();
    if (shape && !family.bounds && write_consecutive(out, field, entry, run, begin, end)) return;
    ElementSubscripts element;
    ommx::v1::DecisionVariableRun::Written last{};
    std::vector<std::int64_t> subscripts;
    std::string json;
    if (!shape && for_each_product_element(
                      family, begin, end, [&](std::uint64_t id, const ProductElements& keys) {
                        keys.write_json(json);
                        element.set(keys.components(), json);
                        if (family.bounds)
                          run.write(out, field, id, family.bound_of(id), element.packed(),
                                    element.json());
                        else
                          run.write(out, field, id, element.packed(), element.json());
                      }))
      return;
    const std::uint64_t first = locate(begin).second;
    std::size_t k = begin;
    for (std::uint64_t id = first, previous = 0; k < end; ++k, previous = id++) {
      support::poll_interrupt();
      if (used_) id = (*used_)[k];
      if (!shape) {
        write_element_subscripts(family, id - entry.first_id, subscripts, json);
        element.set(subscripts, json);
      } else if (k > begin && id == previous + 1) {
        // Mostly the subscripts keep their sizes: the previous message, copied, needs only its
        // new id (and bound) and the subscripts from the first that changed.
        if (const std::size_t axis = element.advance(); axis != ElementSubscripts::kResized) {
          using Run = ommx::v1::DecisionVariableRun;
          if (char* copy = family.bounds ? Run::repeat(out, last, id, family.bound_of(id))
                                         : Run::repeat(out, last, id)) {
            element.write_axes_from(axis, copy + last.packed_subscripts_at,
                                    copy + last.subscripts_json_at);
            continue;
          }
        }
      } else {
        element.set_shape_element(entry.domain.dims(), id - entry.first_id);
      }
      last = family.bounds
                 ? run.write(out, field, id, family.bound_of(id), element.packed(), element.json())
                 : run.write(out, field, id, element.packed(), element.json());
    }
  }

  // The positions [begin, end) of a shape family, when their ids are consecutive and their
  // bytes sized from the shape: written as one stretch of the shape's elements.
  bool write_consecutive(ommx::WireWriter& out, std::uint32_t field, const DecisionVarEntry& entry,
                         const ommx::v1::DecisionVariableRun& run, std::size_t begin,
                         std::size_t end) const {
    if (begin >= end) return true;
    const std::uint64_t first = locate(begin).second;
    if (used_ && (*used_)[end - 1] - first != end - 1 - begin) return false;
    const std::uint64_t element = first - entry.first_id;
    const auto dims = entry.domain.dims();
    const auto size = run.shape_size(field, dims, entry.first_id, element, element + (end - begin));
    if (!size) return false;
    char* const start = out.claim(*size);
    char* const stop = run.write_shape(start, start + *size, field, dims, entry.first_id, element,
                                       element + (end - begin));
    support::check_invariant(stop == start + *size,
                             "a stretch of a family's variables differs from its size");
    out.commit(stop);
    return true;
  }

  // The bytes write_elements writes for the positions [begin, end) of one family.
  std::size_t elements_size(std::uint32_t field, const Family& family,
                            const ommx::v1::DecisionVariableRun& run, std::size_t begin,
                            std::size_t end) const {
    const DecisionVarEntry& entry = family.entry;
    const bool shape = entry.domain.is_shape();
    ElementSubscripts element;
    std::vector<std::int64_t> subscripts;
    std::string json;
    std::size_t bytes = 0;
    if (!shape && for_each_product_element(
                      family, begin, end, [&](std::uint64_t id, const ProductElements& keys) {
                        bytes += family.bounds
                                     ? run.size(field, id, family.bound_of(id), keys.packed_size(),
                                                keys.json_size())
                                     : run.size(field, id, keys.packed_size(), keys.json_size());
                      }))
      return bytes;
    const std::uint64_t first = locate(begin).second;
    std::size_t k = begin;
    for (std::uint64_t id = first, previous = 0; k < end; ++k, previous = id++) {
      support::poll_interrupt();
      if (used_) id = (*used_)[k];
      if (!shape) {
        write_element_subscripts(family, id - entry.first_id, subscripts, json);
        element.set(subscripts, json);
      } else if (k > begin && id == previous + 1)
        element.advance();
      else
        element.set_shape_element(entry.domain.dims(), id - entry.first_id);
      bytes += family.bounds ? run.size(field, id, family.bound_of(id), element.packed().size(),
                                        element.json().size())
                             : run.size(field, id, element.packed().size(), element.json().size());
    }
    return bytes;
  }

  // `each(id, keys)` for the variables at positions [begin, end) of a family keyed by a
  // product of key sets, their keys stepped through in order; false, calling nothing, for
  // another family.
  template <class Each>
  bool for_each_product_element(const Family& family, std::size_t begin, std::size_t end,
                                Each&& each) const {
    const DecisionVarEntry& entry = family.entry;
    const auto* product = std::get_if<DictKeyDomain::Product>(&entry.domain.keys().domain.node);
    if (product == nullptr) return false;
    ProductElements keys(*product, &family.label_texts);
    const std::uint64_t first = locate(begin).second;
    std::uint64_t previous = 0;
    for (std::size_t k = begin; k < end; ++k) {
      support::poll_interrupt();
      const std::uint64_t id = used_ ? (*used_)[k] : first + (k - begin);
      if (k > begin && id == previous + 1)
        keys.advance();
      else
        support::check_invariant(keys.seek(id - entry.first_id),
                                 "a keyed element past its variable's keys");
      each(id, keys);
      previous = id;
    }
    return true;
  }

  // The family of the variable at `position` and its id.
  std::pair<const Family*, std::uint64_t> locate(std::size_t position) const {
    if (used_) {
      const std::uint64_t id = (*used_)[position];
      return {family_of(id), id};
    }
    const auto f = static_cast<std::size_t>(
        std::upper_bound(starts_.begin(), starts_.end(), position) - starts_.begin() - 1);
    return {&families_[f], families_[f].entry.first_id + (position - starts_[f])};
  }

  const Family* family_of(std::uint64_t id) const {
    auto it = std::upper_bound(first_ids_.begin(), first_ids_.end(), id);
    if (it == first_ids_.begin()) return nullptr;
    return &families_[static_cast<std::size_t>(it - first_ids_.begin() - 1)];
  }

  std::vector<Family> families_;  // ascending by first id
  std::optional<std::vector<std::uint64_t>> used_;
  std::vector<std::size_t> starts_;  // position of each family's first element (all ids)
  std::vector<std::uint64_t> first_ids_;
  std::size_t size_ = 0;
  // Whether the ids are the one run [run_first_, run_end_) (families follow each other).
  bool consecutive_ = true;
  std::uint64_t run_first_ = 0;
  std::uint64_t run_end_ = 0;
};

// Whether two doubles are the same bits (a bound of -0.0 is written, one of +0.0 is not).
bool same_bits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The elements' bounds as their kind admits them, each included element's (those of `used` in
// [begin, end), or all) checked in id order as its message would be: the entry's own bounds
// where the kind keeps every one, else a copy with the changed ones narrowed. A bound the kind
// refuses fails as that element's variable.
DVarResult<std::shared_ptr<const ElementBounds>> bounds_for_kind(
    support::Symbol name, const DecisionVarEntry& entry, const std::vector<std::uint64_t>* used,
    std::size_t begin, std::size_t end) {
  const auto kind = static_cast<ommx::VariableKind>(ommx_kind(entry.kind));
  if (ommx::kind_keeps_bounds(kind)) return entry.element_bounds;
  const ElementBounds& given = *entry.element_bounds;
  std::shared_ptr<ElementBounds> narrowed;  // made at the first bound the kind changes
  support::InterruptCountdown countdown;
  auto check = [&](std::uint64_t id) -> DVarResult<void> {
    countdown.tick();
    const std::uint64_t k = id - entry.first_id;
    const auto [lower, upper] = given[k];
    // Every pair passed the bound check at registration.
    auto bound = ommx::bound_for_kind(id, kind, *ommx::Bound::make(lower, upper));
    if (!bound) {
      std::optional<DvarSubscript> subscript = subscript_at(entry.domain, k);
      support::check_invariant(subscript.has_value(), "a variable's element past its domain");
      return std::unexpected(DV{DV::InvalidDecisionVar{name, subscript_of(*subscript),
                                                       std::move(bound.error().message)}});
    }
    if (!same_bits(bound->lower(), lower) || !same_bits(bound->upper(), upper)) {
      if (!narrowed) narrowed = std::make_shared<ElementBounds>(given);
      (*narrowed)[k] = {bound->lower(), bound->upper()};
    }
    return {};
  };
  if (used) {
    for (std::size_t u = begin; u < end; ++u)
      if (auto checked = check((*used)[u]); !checked) return std::unexpected(checked.error());
  } else {
    for (std::uint64_t id = entry.first_id; id < entry.end_id; ++id)
      if (auto checked = check(id); !checked) return std::unexpected(checked.error());
  }
  if (narrowed) return std::shared_ptr<const ElementBounds>(std::move(narrowed));
  return entry.element_bounds;
}

}  // namespace

DVarResult<std::shared_ptr<const ommx::v1::DecisionVariableSource>>
DecisionVarNamespace::variable_source(std::optional<std::vector<std::uint64_t>> used,
                                      const LabelTextTable* label_texts) const {
  std::vector<Family> families;
  families.reserve(by_first_id_.size());
  // The ids of `used` that each family owns, as a range of `used`.
  std::size_t next_used = 0;
  for (const auto& [first_id, symbol] : by_first_id_) {
    const DecisionVarEntry& entry = entries_.at(symbol);
    std::size_t begin = 0, end = 0;
    if (used) {
      // Ids below this family belong to none (ids are handed out without gaps, so only an id
      // from elsewhere lands here).
      if (next_used < used->size() && (*used)[next_used] < first_id)
        return std::unexpected(DV{DV::UnknownId{(*used)[next_used]}});
      begin = next_used;
      while (next_used < used->size() && (*used)[next_used] < entry.end_id) ++next_used;
      end = next_used;
      if (begin == end) continue;
    }
    Family family{std::string(symbol.text()), entry, {}, {}, {}, {}, {}};
    if (label_texts != nullptr) family.label_texts = domain_label_texts(entry.domain, *label_texts);
    if (entry.fixed_values == nullptr && entry.element_bounds != nullptr) {
      auto bounds = bounds_for_kind(symbol, entry, used ? &*used : nullptr, begin, end);
      if (!bounds) return std::unexpected(std::move(bounds.error()));
      family.kind = ommx_kind(entry.kind);
      family.bounds = std::move(*bounds);
    } else if (entry.fixed_values != nullptr) {
      auto build_one = [&](std::uint64_t id) -> DVarResult<void> {
        support::poll_interrupt();
        auto variable = build(id, symbol, entry);
        if (!variable) return std::unexpected(std::move(variable.error()));
        family.built.push_back(std::move(*variable));
        return {};
      };
      if (used) {
        family.built.reserve(end - begin);
        for (std::size_t u = begin; u < end; ++u)
          if (auto made = build_one((*used)[u]); !made) return std::unexpected(made.error());
      } else {
        support::reserve_count(family.built, entry.end_id - first_id);
        for (std::uint64_t id = first_id; id < entry.end_id; ++id)
          if (auto made = build_one(id); !made) return std::unexpected(made.error());
      }
    } else {
      // Every element has this kind and bound; the first one included stands for all.
      auto first = build(used ? (*used)[begin] : first_id, symbol, entry);
      if (!first) return std::unexpected(std::move(first.error()));
      family.kind = first->kind;
      family.bound = first->bound;
    }
    families.push_back(std::move(family));
  }
  if (used && next_used < used->size())
    return std::unexpected(DV{DV::UnknownId{(*used)[next_used]}});
  return std::make_shared<const NamespaceVariables>(std::move(families), std::move(used));
}

}  // namespace bq::compiler
