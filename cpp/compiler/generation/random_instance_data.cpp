/*
 * Draws label lists and placeholder values from one random generator, turning per-name options
 * into finished instance data or a failure. The entry function orders the namespace's items, fails
 * at once on a cycle, and hands the order to a single run. The run works in two stages: it first
 * builds the label lists, because the construction environment takes the label table when it is
 * created, and then walks the ordered items. Both stages share the generator, the options map that
 * is used up entry by entry, and the remaining memory budget. A failure at an item ends the run
 * without partial data.
 */
#include "compiler/generation/random_instance_data.h"

#include <algorithm>

#include "compiler/construction/category_labels.h"
#include "compiler/construction/construction_state.h"
#include "compiler/construction/placeholder_schema.h"
#include "compiler/generation/generation_errors.h"
#include "compiler/generation/memory_budget.h"
#include "compiler/generation/plan_draws.h"
#include "containers/subscript.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/instance_generation_error.h"
#include "model/instance_data/category_label_data.h"
#include "model/item_reprs.h"
#include "model/namespace_graph.h"

namespace bq::compiler {
namespace {

using CE = diagnostics::CompilerErrorMessage;
using model::GenerationOptions;
using Labels = std::vector<std::string>;

// For the kind "placeholder" and the name n the text is "placeholder `n`", backquotes included.
std::string item_owner(const char* kind, support::Symbol name) {
  return std::string(kind) + " `" + std::string(name.text()) + "`";
}

// The options of a parameter, taken out of the map; nothing when it has none.
std::optional<GenerationOptions> take_options(GenerationOptionsMap& options, support::Symbol name) {
  auto entry = options.find(std::string(name.text()));
  if (entry == options.end()) return std::nullopt;
  // Extracting the map node moves the options out and removes the entry, so a second call for the
  // same name returns nothing.
  return std::move(options.extract(entry).mapped());
}

// The labels named after the label: C_0, C_1, ... Each is held four times while the run goes
// on (the list drawn, the label set, the lists that keys and the result read) and handed over.
GenerationResult<Labels> indexed_labels(DrawContext& context, support::Symbol name,
                                        std::uint64_t count) {
  // An underscore and the at most 20 digits of a 64-bit index need 21 bytes beyond the name, which
  // the 24 covers.
  const std::uint64_t text_bytes = sizeof(std::string) + name.text().size() + 24;
  const std::uint64_t label_bytes =
      4 * text_bytes + context.representation.label + context.representation.slot;
  // The budget is tested before the first allocation, so a huge size hint ends in an error instead
  // of being attempted.
  if (!context.fits(count, label_bytes))
    return std::unexpected(context.too_large_for_budget(count, label_bytes));
  Labels labels;
  if (auto refused = allocate_or_refuse(context, count, [&] { labels.reserve(count); }))
    return std::unexpected(std::move(*refused));
  for (std::uint64_t start = 0; start < count; start += DrawContext::kPollInterval) {
    // Adding the smaller of the interval and what remains keeps end at or below count: with an
    // interval of 4 and a count of 10 the chunks would be [0, 4), [4, 8) and [8, 10).
    const std::uint64_t end = start + std::min(DrawContext::kPollInterval, count - start);
    for (std::string& label : containers::format_indexed_names(name.text(), start, end))
      labels.push_back(std::move(label));
    // The stop check is given the number of labels just made; a stop drops the partial list before
    // anything is charged to the budget.
    if (context.should_stop(end - start)) return std::unexpected(GenerationStopped{});
  }
  context.spend(count * label_bytes);
  return labels;
}

// A label's list: the keys given, or that many labels named after it as the size hint draws.
// Only an entry of the label's own counts: the defaults never apply to labels.
GenerationResult<Labels> draw_label_list(DrawContext& context, support::Symbol name,
                                         GenerationOptionsMap& options) {
  std::optional<GenerationOptions> own = take_options(options, name);
  if (!own)
    return std::unexpected(
        values::eval_error(CE{CE::MissingCategoryLabel{std::string(name.text())}}));
  // Given keys win over a size hint and consume no random draw, so supplying them changes which
  // draws the later items receive.
  if (own->keys) return std::move(*own->keys);
  const std::optional<std::uint64_t> count = sample_size_in_range(context.generator, own->size);
  if (!count) {
    // Without a size range the draw always yields a count, so reaching this point means own->size
    // holds a range and can be dereferenced.
    return std::unexpected(
        generation_eval_error(empty_size_range_error(*own->size))
            .push(generation_step(
                GenerationItem{GenerationItem::GenerateCategoryLabel{std::string(name.text())}})));
  }
  return indexed_labels(context, name, *count);
}

// One run: the generator, the label records and the state under construction.
class GenerationRun {
 public:
  // The generator is seeded here once for the whole run, and the process is asked for a memory
  // budget only when the request sets none.
  GenerationRun(const PlaceholderSchemas& schemas, const model::Namespace& ns,
                GenerationRequest request)
      : schemas_(schemas),
        ns_(ns),
        generator_(request.seed ? RandomGenerator::from_seed(*request.seed)
                                : RandomGenerator::from_entropy()),
        defaults_(std::move(request.defaults)),
        options_(std::move(request.options)),
        stop_(std::move(request.stop)),
        memory_bytes_(request.memory_bytes ? *request.memory_bytes : memory_budget_bytes()),
        representation_(request.representation) {}

  // Meant to be called once per object: it uses up options_, lowers memory_bytes_ and leaves its
  // entries in label_lists_.
  GenerationResult<GeneratedInstanceData> run(std::vector<model::ItemRef> order) {
    GeneratedInstanceData data;
    model::CategoryLabelTable label_sets;
    {
      // The resolver is null in this stage because the construction environment cannot be built
      // until the labels are known.
      DrawContext context(generator_, label_lists_, nullptr, stop_);
      context.memory_bytes = memory_bytes_;
      context.representation = representation_;
      for (const auto& entry : ns_.category_labels()) {
        const support::Symbol name = entry.first;
        context.owner = item_owner("category label", name);
        context.owner_name = name;
        auto labels = draw_label_list(context, name, options_);
        if (!labels) return std::unexpected(std::move(labels.error()));
        std::vector<model::CategoryLabelValue> values;
        values.reserve(labels->size());
        for (const std::string& label : *labels)
          values.push_back(model::CategoryLabelValue::string(label));
        label_sets.insert(name, model::category_label_values(std::move(values)));
        // The list is copied here before the next line moves it into the result; in the other
        // order an emptied list would be kept for later draws.
        label_lists_.emplace(name, *labels);
        data.labels.emplace_back(name, std::move(*labels));
      }
      memory_bytes_ = context.memory_bytes;  // what the labels left
    }
    Construction environment(ns_, std::move(label_sets));
    DrawContext context(generator_, label_lists_, environment.resolver, stop_);
    context.memory_bytes = memory_bytes_;
    context.representation = representation_;
    // Counts the placeholders still without a value. At zero the walk ends, so an error in an item
    // ordered after the last placeholder does not surface.
    std::size_t missing = ns_.placeholders().size();
    FixedVariables none;
    for (const model::ItemRef& item : order) {
      if (missing == 0) break;  // later items are never evaluated
      std::optional<GenerationFailure> failure;
      switch (item.kind) {
        case model::ItemRef::Kind::DecisionVar:
          if (auto error = environment.add_decision_var(item.name, none))
            failure = std::move(*error);
          break;
        case model::ItemRef::Kind::NamedExpr:
          if (auto error = environment.add_named_expr(item.name)) failure = std::move(*error);
          break;
        case model::ItemRef::Kind::Placeholder:
          failure = generate_placeholder(environment, context, item.name);
          --missing;
          break;
      }
      if (failure) return std::unexpected(std::move(*failure));
    }
    // The result follows declaration order, whereas the values were stored in dependency order, so
    // each is looked up by name.
    for (const auto& entry : ns_.placeholders()) {
      const StoredPlaceholderValue* stored = nullptr;
      if (auto it = environment.placeholder_values->find(entry.first);
          it != environment.placeholder_values->end())
        stored = &it->second;
      support::check_invariant(stored != nullptr, "a placeholder generation did not reach");
      data.placeholders.emplace_back(entry.first, stored->value);
    }
    return data;
  }

 private:
  std::optional<GenerationFailure> generate_placeholder(Construction& environment,
                                                        DrawContext& context,
                                                        support::Symbol name) {
    // A placeholder's own options replace the defaults as a whole; the two are not merged field by
    // field.
    const GenerationOptions options = take_options(options_, name).value_or(defaults_);
    const ast::Located<model::Placeholder>* declared = ns_.placeholders().find(name);
    if (declared == nullptr) return GenerationFailure{environment.undefined(name)};
    auto schema = schemas_.find(name);
    // The caller passes the schema map separately from the namespace, so a declared placeholder
    // can lack an entry.
    if (schema == schemas_.end()) {
      return GenerationFailure{
          generation_eval_error(GenerationError{GenerationError::MissingPlaceholderSchema{
              name, model::placeholder_record(declared->inner)}})};
    }
    // The plan is compiled at this point of the walk and not up front, because it may depend on
    // values that earlier calls stored.
    auto plan = generation_compile_step(environment, *schema->second);
    if (!plan) return GenerationFailure{std::move(plan.error())};
    context.owner = item_owner("placeholder", name);
    context.owner_name = name;
    auto value = draw_placeholder_value(context, *plan, options);
    if (!value) {
      GenerationFailure failure = std::move(value.error());
      // An evaluation error gets the extra step; another kind of failure, such as a stop, is
      // passed on unchanged.
      if (auto* error = std::get_if<values::EvalError>(&failure))
        error->push_item(
            generation_step(GenerationItem{GenerationItem::GeneratePlaceholderValue{}}));
      return failure;
    }
    // This must happen before the next item is visited, since that item may read the value, and
    // the final loop of run expects to find it.
    environment.store_placeholder(name, StoredPlaceholderValue{std::move(*value), std::nullopt});
    return std::nullopt;
  }

  // Both references are borrowed, so the schemas and the namespace must outlive the run.
  const PlaceholderSchemas& schemas_;
  const model::Namespace& ns_;
  RandomGenerator generator_;
  GenerationOptions defaults_;
  GenerationOptionsMap options_;
  StopCheck stop_;
  std::uint64_t memory_bytes_;
  RepresentationCost representation_;
  // Filled while labels are drawn, then handed to the context that draws placeholder values.
  LabelLists label_lists_;
};

}  // namespace

PlaceholderSchemas namespace_placeholder_schemas(const model::Namespace& ns) {
  PlaceholderSchemas schemas;
  schemas.reserve(ns.placeholders().size());
  // The map holds pointers into the namespace's declarations, so the namespace must outlive it.
  for (const auto& [name, declared] : ns.placeholders()) schemas.emplace(name, &declared.inner);
  return schemas;
}

GenerationResult<GeneratedInstanceData> draw_random_instance_data(const PlaceholderSchemas& schemas,
                                                                  const model::Namespace& ns,
                                                                  GenerationRequest request) {
  auto order = model::namespace_dependency_order(ns);
  // A cycle is reported before a generator is seeded, since no order could give its members their
  // values.
  if (auto* cycle = std::get_if<model::ItemCycle>(&order)) {
    return std::unexpected(GenerationFailure{
        values::eval_error(CE{CE::CyclicParameterDependency{std::move(cycle->members)}})});
  }
  GenerationRun run(schemas, ns, std::move(request));
  return run.run(std::get<std::vector<model::ItemRef>>(std::move(order)));
}

}  // namespace bq::compiler
