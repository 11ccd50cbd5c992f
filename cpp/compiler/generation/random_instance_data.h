// Random instance data for a problem: a label list for every category label and a value for
// every placeholder, drawn within per-parameter hints from one seeded generator. Generation runs
// on the compiler's own construction state: items are visited in dependency order, decision
// variables registered and named expressions bound as they come, and each placeholder's value
// stored as soon as it is drawn, so that later shapes, lengths and key bounds are evaluated
// against it. The order of draws is fixed (labels in declaration order, then the items in the
// dependency order), so one seed gives one data set.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/generation/draw_context.h"
#include "model/generation/hints.h"
#include "model/instance_data/placeholder_value.h"
#include "model/namespace.h"

namespace bq::compiler {

// What generation reads each placeholder's form from, by name; a placeholder missing here is
// the internal error MissingPlaceholderSchema.
using PlaceholderSchemas = std::unordered_map<support::Symbol, const model::Placeholder*>;
// The declared placeholders of the namespace.
PlaceholderSchemas namespace_placeholder_schemas(const model::Namespace& ns);

// Options naming nothing the problem declares are ignored.
using model::GenerationOptionsMap;

struct GeneratedInstanceData {
  // In declaration order.
  std::vector<std::pair<support::Symbol, std::vector<std::string>>> labels;
  std::vector<std::pair<support::Symbol, model::PlaceholderValue>> placeholders;
};

struct GenerationRequest {
  std::optional<std::uint64_t> seed;  // none: seeded from the operating system
  model::GenerationOptions defaults = model::default_generation_options();
  GenerationOptionsMap options;
  StopCheck stop;  // may be empty
  // The bytes drawn data may take, with what the caller builds of it (every collection by the
  // bytes it is expected to take before anything is allocated, jagged data also by the bytes
  // it makes); none: what this process may still allocate (memory_budget_bytes).
  std::optional<std::uint64_t> memory_bytes;
  RepresentationCost representation;
};

GenerationResult<GeneratedInstanceData> draw_random_instance_data(const PlaceholderSchemas& schemas,
                                                                  const model::Namespace& ns,
                                                                  GenerationRequest request);

}  // namespace bq::compiler
