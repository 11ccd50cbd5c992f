// The size an instance's encoding is reserved with. Functions, the bulk of large instances,
// are counted exactly; the other fields by their lengths with generous tag and length bytes,
// so the buffer is reserved once and rarely grows afterwards.
#include "ommx/encode.h"
#include "ommx/messages.h"
#include "ommx/wire_writer.h"

namespace bq::ommx::v1 {
namespace {

constexpr std::size_t kFieldOverhead = 6;  // a tag and a length of a nested field
constexpr std::size_t kScalarField = 11;   // a tag and the longest varint

std::size_t text_size(const std::optional<std::string>& text) {
  return text ? kFieldOverhead + text->size() : 0;
}

std::size_t map_size(const StringMap& map) {
  std::size_t size = 0;
  for (const auto& [key, value] : map) size += 3 * kFieldOverhead + key.size() + value.size();
  return size;
}

template <class Int>
std::size_t ids_size(const std::vector<Int>& ids) {
  std::size_t size = kFieldOverhead;
  for (auto id : ids) size += WireWriter::varint_size(static_cast<std::uint64_t>(id));
  return size;
}

std::size_t function_size(const Function& function) {
  return kFieldOverhead + encoded_size(function);
}

std::size_t variable_size(const DecisionVariable& v) {
  return kFieldOverhead + 2 * kScalarField + (v.bound ? kFieldOverhead + 18 : 0) +
         text_size(v.name) + ids_size(v.subscripts) + map_size(v.parameters) +
         text_size(v.description) + (v.substituted_value ? 9 : 0);
}

std::size_t constraint_size(const Constraint& c) {
  return kFieldOverhead + 2 * kScalarField + function_size(c.function) + map_size(c.parameters) +
         text_size(c.name) + text_size(c.description) + ids_size(c.subscripts);
}

}  // namespace

std::size_t size_hint(const Instance& message) {
  std::size_t size = 256 + function_size(message.objective);
  if (message.description) {
    size += text_size(message.description->name) + text_size(message.description->description) +
            text_size(message.description->created_by);
    for (const auto& author : message.description->authors) size += kFieldOverhead + author.size();
  }
  for (const auto& variable : message.decision_variables) size += variable_size(variable);
  for (const auto& constraint : message.constraints) size += constraint_size(constraint);
  if (message.parameters) size += message.parameters->entries.size() * (kFieldOverhead + 20);
  if (message.constraint_hints) {
    for (const auto& hint : message.constraint_hints->one_hot_constraints)
      size += kFieldOverhead + kScalarField + ids_size(hint.decision_variables);
    for (const auto& hint : message.constraint_hints->sos1_constraints)
      size += kFieldOverhead + kScalarField + ids_size(hint.big_m_constraint_ids) +
              ids_size(hint.decision_variables);
  }
  for (const auto& removed : message.removed_constraints)
    size += kFieldOverhead + constraint_size(removed.constraint) + kFieldOverhead +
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
