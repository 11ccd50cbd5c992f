/*
 * Stores each compiled function under its name and subscript keys and writes chosen ones out as
 * OMMX messages. A name leads to a family, and the keys lead to an instance within it; a separate
 * table leads from an id to both positions, so output needs no search by name. Inserting fills all
 * of these together, and output relies on their agreement.
 */
#include "compiler/namespace/named_function/named_function_namespace.h"

#include <algorithm>

#include "containers/json_text.h"
#include "support/internal_error.h"

namespace bq::compiler {

namespace {

constexpr std::string_view kAnonymousPrefix = "__anon_";

}  // namespace

std::uint64_t NamedFunctionNamespace::insert(ommx::v1::Function function,
                                             std::optional<std::string> name,
                                             std::vector<std::int64_t> subscripts,
                                             const SubscriptKeys& keys,
                                             std::optional<std::string> description) {
  // Each unnamed call takes a new number, so two of them with equal keys land in different
  // families and do not share an id.
  if (!name) name = std::string(kAnonymousPrefix) + std::to_string(anonymous_counter_++);
  std::size_t family_position = families_.index_of(*name);
  if (family_position == support::HashIndex::npos) {
    // The description is used only when the family is created; a later insertion under the name
    // drops its own.
    family_position =
        families_.insert(*name, NamedFunctionFamily{{}, std::move(description), {}}).first;
  }
  NamedFunctionFamily& family = families_.value_at(family_position);
  // Known keys: the function and subscripts are replaced in place, while the id and position stay,
  // so the id table needs no change.
  if (const auto found = family.by_keys.find(keys); found != family.by_keys.end()) {
    NamedFunctionInstance& instance = family.instances[found->second];
    instance.function = std::move(function);
    instance.subscripts = std::move(subscripts);
    return instance.id;
  }
  const std::uint64_t id = next_id_++;
  // The size before the push_back is the position the new instance will take, so both tables must
  // be filled first. Positions, unlike pointers, stay valid when the vector grows.
  family.by_keys.emplace(keys, family.instances.size());
  by_id_.emplace(id, std::pair{family_position, family.instances.size()});
  family.instances.push_back(
      NamedFunctionInstance{std::move(function), std::move(subscripts), keys, id});
  return id;
}

std::vector<ommx::v1::NamedFunction> NamedFunctionNamespace::to_ommx(
    std::span<const std::uint64_t> ids) const {
  std::vector<std::uint64_t> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  // unique drops only adjacent repeats, hence the sort first: ids 5, 2, 5 become 2, 5.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<ommx::v1::NamedFunction> out;
  out.reserve(sorted.size());
  for (const std::uint64_t id : sorted) {
    const auto found = by_id_.find(id);
    support::check_invariant(found != by_id_.end(), "named function id was never handed out");
    const auto [family_position, instance_position] = found->second;
    const std::string& name = families_.key_at(family_position);
    const NamedFunctionFamily& family = families_.value_at(family_position);
    const NamedFunctionInstance& instance = family.instances[instance_position];
    ommx::v1::NamedFunction message;
    message.id = id;
    message.function = instance.function;
    message.subscripts = instance.subscripts;
    message.parameters.emplace("subscripts", subscript_keys_json(instance.keys));
    // The generated name stays internal: the message of an anonymous family carries no name.
    if (!name.starts_with(kAnonymousPrefix)) message.name = name;
    message.description = family.description;
    out.push_back(std::move(message));
  }
  return out;
}

std::optional<std::vector<std::pair<SubscriptKeys, std::uint64_t>>>
NamedFunctionNamespace::named_function_ids(const std::string& name) const {
  const NamedFunctionFamily* family = families_.find(name);
  // A family gains an instance in the same insertion that creates it, so a known name gives at
  // least one pair.
  if (family == nullptr) return std::nullopt;
  std::vector<std::pair<SubscriptKeys, std::uint64_t>> out;
  out.reserve(family->instances.size());
  for (const NamedFunctionInstance& instance : family->instances)
    out.emplace_back(instance.keys, instance.id);
  return out;
}

// Keys 1 and "a" give [1,"a"], and no keys give []. The quotes keep the text "1" distinct from the
// integer 1.
std::string subscript_keys_json(const SubscriptKeys& keys) {
  std::string out = "[";
  for (std::size_t i = 0; i < keys.items.size(); ++i) {
    if (i) out += ',';
    const containers::SubscriptItem& key = keys.items[i];
    if (key.is_integer())
      containers::write_json_integer(out, key.as_integer());
    else
      containers::json_escape_str(out, key.as_string());
  }
  out += ']';
  return out;
}

}  // namespace bq::compiler
