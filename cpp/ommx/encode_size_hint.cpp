// The size an instance's encoding is reserved with. Functions, the bulk of large instances,
// are counted exactly (long quadratic lists bounded by their widest id); the other fields by
// their lengths with generous tag and length bytes, and many decision variables from a sample,
// so the buffer is reserved once and rarely grows.
#include <algorithm>
#include <variant>

#include "ommx/encode.h"
#include "ommx/encode_support.h"
#include "ommx/messages.h"
#include "ommx/wire_writer.h"

namespace bq::ommx::v1 {
namespace {

constexpr std::size_t kFieldOverhead = 6;  // a tag and a length of a nested field
constexpr std::size_t kScalarField = 11;   // a tag and the longest varint

using detail::double_if_set_size;
using detail::nested_size;

std::size_t text_size(const std::optional<std::string>& text) {
  return text ? kFieldOverhead + text->size() : 0;
}

// Exact, as write_string_map writes it: an entry message per pair holding both its fields. A
// variable's subscripts are such an entry, and tens of bytes too many on each of a million
// variables reserved megabytes that were never written.
std::size_t map_size(const StringMap& map) {
  std::size_t size = 0;
  for (const auto& [key, value] : map)
    size += nested_size(nested_size(key.size()) + nested_size(value.size()));
  return size;
}

// Long lists (hints of a million ids) are sized from their ends, which bound an ascending
// list, as the compiler writes them: a pass over them would cost as much as writing them.
template <class Int>
std::size_t ids_size(const std::vector<Int>& ids) {
  constexpr std::size_t kCounted = 32;
  auto varint = [](Int id) { return WireWriter::varint_size(static_cast<std::uint64_t>(id)); };
  if (ids.size() > kCounted)
    return kFieldOverhead + ids.size() * std::max(varint(ids.front()), varint(ids.back()));
  std::size_t size = kFieldOverhead;
  for (auto id : ids) size += varint(id);
  return size;
}

// The largest id a function of the instance may use: the last of a source's variables (they
// come in ascending id order) or of the listed ones.
std::uint64_t largest_variable_id(const Instance& message) {
  std::uint64_t largest = 0;
  for (const auto& variable : message.decision_variables) largest = std::max(largest, variable.id);
  if (const auto& source = message.decision_variable_source; source && source->size() != 0) {
    DecisionVariable last;
    source->fill(source->size() - 1, last);
    largest = std::max(largest, last.id);
  }
  return largest;
}

// Functions are sized exactly, but for long quadratic lists: counting their ids' bytes is a
// pass over every pair, which the encoder makes again, so they are bounded by the widest id
// they may hold (the instance's largest, found once, or their last pair's).
class FunctionSizer {
 public:
  explicit FunctionSizer(const Instance& message) : message_(message) {}

  std::size_t operator()(const Function& function) {
    const auto* quadratic = std::get_if<Quadratic>(&function.value);
    // The listed variables are read for their largest id only when they are fewer than the
    // pairs.
    if (quadratic == nullptr || quadratic->terms.size() <= kCountedPairs ||
        message_.decision_variables.size() >= quadratic->terms.size())
      return kFieldOverhead + encoded_size(function);
    if (!largest_id_known_) {
      largest_id_ = largest_variable_id(message_);
      largest_id_known_ = true;
    }
    const VariablePair last = quadratic->terms.back().first;
    const std::size_t n = quadratic->terms.size();
    const std::size_t id_bytes =
        WireWriter::varint_size(std::max({largest_id_, last.low, last.high}));
    const std::size_t body =
        (quadratic->linear ? nested_size(encoded_size(*quadratic->linear)) : 0) +
        2 * nested_size(n * id_bytes) + nested_size(8 * n);
    return kFieldOverhead + nested_size(body);
  }

 private:
  static constexpr std::size_t kCountedPairs = 32;
  const Instance& message_;
  std::uint64_t largest_id_ = 0;
  bool largest_id_known_ = false;
};

// Close to the encoding: variables are the bulk of an instance when functions are short.
std::size_t variable_size(const DecisionVariable& v) {
  std::size_t subscripts = 0;
  for (auto s : v.subscripts) subscripts += WireWriter::varint_size(static_cast<std::uint64_t>(s));
  const std::size_t body =
      (v.id != 0 ? 1 + WireWriter::varint_size(v.id) : 0) + 2 +
      (v.bound
           ? nested_size(double_if_set_size(v.bound->lower) + double_if_set_size(v.bound->upper))
           : 0) +
      (v.name ? nested_size(v.name->size()) : 0) + (subscripts != 0 ? nested_size(subscripts) : 0) +
      map_size(v.parameters) + text_size(v.description) + (v.substituted_value ? 9 : 0);
  return nested_size(body);
}

std::size_t constraint_size(const Constraint& c, FunctionSizer& function_size) {
  return kFieldOverhead + 2 * kScalarField + function_size(c.function) + map_size(c.parameters) +
         text_size(c.name) + text_size(c.description) + ids_size(c.subscripts);
}

// Many variables are alike (a tensor of them differs only in subscripts): their sizes are
// taken from an even sample, so the hint does not walk through every variable. `size_at(i)` is
// the size of the i-th of `n` variables.
template <class SizeAt>
std::size_t variables_size(std::size_t n, SizeAt size_at) {
  constexpr std::size_t kSample = 512;
  if (n <= kSample) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < n; ++i) size += size_at(i);
    return size;
  }
  std::size_t sampled = 0;
  for (std::size_t i = 0; i < kSample; ++i) sampled += size_at(i * n / kSample);
  return sampled * n / kSample + sampled / 8 * n / kSample;  // an eighth more for the unseen
}

std::size_t variables_size(const Instance& message) {
  const auto& listed = message.decision_variables;
  std::size_t size =
      variables_size(listed.size(), [&](std::size_t i) { return variable_size(listed[i]); });
  if (const auto& source = message.decision_variable_source) {
    DecisionVariable variable;
    size += variables_size(source->size(), [&](std::size_t i) {
      source->fill(i, variable);
      return variable_size(variable);
    });
  }
  return size;
}

}  // namespace

std::size_t size_hint(const Instance& message) {
  FunctionSizer function_size(message);
  std::size_t size = 256 + function_size(message.objective);
  if (message.description) {
    size += text_size(message.description->name) + text_size(message.description->description) +
            text_size(message.description->created_by);
    for (const auto& author : message.description->authors) size += kFieldOverhead + author.size();
  }
  size += variables_size(message);
  for (const auto& constraint : message.constraints)
    size += constraint_size(constraint, function_size);
  for (const auto& source : message.constraint_sources) size += source->encoded_size();
  if (message.parameters) size += message.parameters->entries.size() * (kFieldOverhead + 20);
  if (message.constraint_hints) {
    for (const auto& hint : message.constraint_hints->one_hot_constraints)
      size += kFieldOverhead + kScalarField + ids_size(hint.decision_variables);
    for (const auto& hint : message.constraint_hints->sos1_constraints)
      size += kFieldOverhead + kScalarField + hint.big_m_constraint_ids.packed_field_size() +
              hint.decision_variables.packed_field_size();
    if (const auto& sides = message.constraint_hints->side_records) size += sides->size_estimate();
  }
  for (const auto& removed : message.removed_constraints)
    size += kFieldOverhead + constraint_size(removed.constraint, function_size) + kFieldOverhead +
            removed.removed_reason.size() + map_size(removed.removed_reason_parameters);
  for (const auto& [id, function] : message.decision_variable_dependency)
    size += kFieldOverhead + kScalarField + function_size(function);
  for (const auto& named : message.named_functions)
    size += kFieldOverhead + kScalarField + function_size(named.function) +
            ids_size(named.subscripts) + map_size(named.parameters) + text_size(named.name) +
            text_size(named.description);
  return size;
}

}  // namespace bq::ommx::v1
