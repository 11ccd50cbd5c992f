// The OMMX named functions of the named expressions a problem saves, one per scalar, array
// element or dictionary entry, grouped by name. An instance keeps its id for the life of the
// compiler: compiling a named expression again under the same subscript keys reuses the id
// (and takes the newly compiled function), new keys take fresh ids, so no two instances ever
// share an id. Each compilation reports exactly the instances it inserted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "containers/subscript.h"
#include "ommx/messages.h"
#include "support/ordered_map.h"

namespace bq::compiler {

using SubscriptKeys = containers::Subscript;

struct NamedFunctionInstance {
  ommx::v1::Function function;
  std::vector<std::int64_t> subscripts;
  SubscriptKeys keys;
  std::uint64_t id = 0;
};

struct NamedFunctionFamily {
  std::vector<NamedFunctionInstance> instances;  // in order of first insertion
  std::optional<std::string> description;        // the first insertion's
  std::unordered_map<SubscriptKeys, std::size_t, containers::SubscriptHash> by_keys;
};

class NamedFunctionNamespace {
 public:
  // The id of the instance of (name, keys): the one it already has, or the next free id. An
  // absent name is "__anon_{n}" with the next anonymous number, which never meets an earlier
  // name. The description of a family is its first insertion's.
  std::uint64_t insert(ommx::v1::Function function, std::optional<std::string> name,
                       std::vector<std::int64_t> subscripts, const SubscriptKeys& keys,
                       std::optional<std::string> description);

  // The OMMX named functions of the given ids (each once), in increasing id order: name
  // (none for a family named "__anon_..."), subscripts, the parameter "subscripts" with the
  // JSON text of the keys, and the family's description.
  std::vector<ommx::v1::NamedFunction> to_ommx(std::span<const std::uint64_t> ids) const;

  // The (keys, id) pairs of a name in insertion order; nothing for a name never inserted.
  std::optional<std::vector<std::pair<SubscriptKeys, std::uint64_t>>> named_function_ids(
      const std::string& name) const;

  std::uint64_t next_id() const { return next_id_; }

 private:
  support::OrderedMap<std::string, NamedFunctionFamily> families_;
  // id -> (family position in insertion order, instance position).
  std::unordered_map<std::uint64_t, std::pair<std::size_t, std::size_t>> by_id_;
  std::uint64_t next_id_ = 0;
  std::uint64_t anonymous_counter_ = 0;
};

// "[" + the keys joined by "," + "]": integers in decimal, texts as JSON strings.
std::string subscript_keys_json(const SubscriptKeys& keys);

}  // namespace bq::compiler
