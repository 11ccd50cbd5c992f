/*
 * Turns a description of a set of constraint instances into the ids of compiled constraints. The
 * description is typed, closed over the given names and lowered into one IR module, and the result
 * can then be evaluated again for other values of those names. Evaluation walks the lowered tree
 * with a frame of bound values, looks each instance up among the compiler's constraints and hands
 * its id or its error to a sink. The order of these steps matters, because closing fixes the
 * binder positions that lowering records and the frames must match. A lookup cursor is shared
 * across one whole walk.
 */
#include "compiler/hints/constraint_instance_sets.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "ast/binders.h"
#include "ast/pattern_ops.h"
#include "compiler/hints/source_instances.h"
#include "compiler/hints/union_chains.h"
#include "compiler/hints/variable_description.h"
#include "compiler/namespace/constraint/value_subscript.h"
#include "compiler/problem/compiler_record.h"
#include "diagnostics/records/compiler_error.h"
#include "evaluation/eval_ir.h"
#include "support/interrupt.h"
#include "typing/evidence/pattern_dict.h"
#include "values/integer_runs.h"
#include "values/pattern_binding.h"
#include "values/value_conversion.h"

namespace bq::compiler {

namespace {

using diagnostics::CompilerErrorMessage;
using values::EvalResult;
using values::Value;
using Plain = ConstraintInstancesExpr;
using Typed = TypedConstraintInstancesExpr;
using Lowered = LoweredConstraintInstances;

// The environment is restored on every way out, so the names opened by the binder are visible to
// this family's body and not to the operand typed next.
EvalResult<Typed> type_instance_family(const Plain::Family& family, typing::TypingEnv& env) {
  typing::EnvRestore restore(env);
  auto opened = open_hint_binder(*family.binder, env);
  if (!opened) return std::unexpected(std::move(opened.error()));
  auto body = type_constraint_instances(*family.body, env);
  if (!body) return std::unexpected(std::move(body.error()));
  return Typed{
      Typed::Family{std::make_unique<HintBinder<ast::TypedPhase>>(HintBinder<ast::TypedPhase>{
                        std::move(opened->domain), std::move(opened->pattern.pattern),
                        family.binder->names, std::move(opened->pattern.destructuring)}),
                    std::make_unique<Typed>(std::move(*body))}};
}

// A union is not expected here, since type_constraint_instances hands over the operands one at a
// time; whatever is neither an instance nor a family becomes the empty set.
EvalResult<Typed> type_instance_operand(const Plain& operand, typing::TypingEnv& env) {
  if (const auto* instance = std::get_if<Plain::Instance>(&operand.node)) {
    std::vector<typing::ExprRef> subscripts;
    for (const auto& subscript : instance->subscripts) {
      auto typed = typed_or_error(typing::infer_type(env, subscript));
      if (!typed) return std::unexpected(std::move(typed.error()));
      subscripts.push_back(std::move(*typed));
    }
    return Typed{Typed::Instance{std::move(subscripts), instance->name}};
  }
  if (const auto* family = std::get_if<Plain::Family>(&operand.node))
    return type_instance_family(*family, env);
  return Typed{Typed::Empty{}};
}

// The pattern positions of an instance whose subscripts are all variables of the innermost
// binder, as most big-M families name their instances (c[i] for i in ...).
std::optional<std::vector<std::uint64_t>> binder_slots(const Typed::Instance& instance) {
  // For c[j, i] for (i, j) in ..., the offsets give {1, 0}. One subscript that is an expression,
  // or a variable of an outer binder, makes the whole answer nullopt. An instance without
  // subscripts gives an empty list, which still counts as an answer.
  std::vector<std::uint64_t> slots;
  for (const typing::ExprRef& s : instance.subscripts) {
    const auto* bound = s->inner.get_if<ast::TypedExpr::BVar>();
    if (bound == nullptr || bound->index.binder_index != 0) return std::nullopt;
    slots.push_back(bound->index.var_offset);
  }
  return slots;
}

EvalResult<SubscriptItem> subscript_item(const evaluation::EvalContextRef& ctx,
                                         const compiler_ir::LoweredRoot& root,
                                         const evaluation::EvalEnv& frame) {
  auto value = evaluation::eval_ir_node(ctx, root.node, root.occurrence, frame);
  if (!value) return std::unexpected(std::move(value.error()));
  return value_into_constraint_subscript_item(std::move(*value));
}

// Where the entries of a resolution go, one per instance met, in order.
class InstanceSink {
 public:
  // An entry may be an error; the sink decides whether it is kept beside the ids or ends the
  // collection.
  virtual void push_back(EvalResult<std::uint64_t> entry) = 0;
  // The ids first, ..., first + count - 1.
  virtual void push_run(std::uint64_t first, std::uint64_t count) = 0;

 protected:
  // Protected and not virtual: a sink is not deleted through this interface, its owner holds the
  // concrete type.
  ~InstanceSink() = default;
};

// Every entry kept.
class ResultList final : public InstanceSink {
 public:
  explicit ResultList(ConstraintInstanceResults& results) : results_(&results) {}
  void push_back(EvalResult<std::uint64_t> entry) override {
    results_->push_back(std::move(entry));
  }
  void push_run(std::uint64_t first, std::uint64_t count) override {
    for (std::uint64_t id = first; id < first + count; ++id) results_->push_back(id);
  }

 private:
  ConstraintInstanceResults* results_;
};

// The ids, up to the first failing entry, which is kept.
class IdsUntilFailure final : public InstanceSink {
 public:
  // The walk is not stopped by a failure. Later entries are merely ignored, so the error kept is
  // the first one in the order of the walk.
  void push_back(EvalResult<std::uint64_t> entry) override {
    if (failure) return;
    if (entry)
      ids.push_back(*entry);
    else
      failure = std::move(entry.error());
  }
  void push_run(std::uint64_t first, std::uint64_t count) override {
    if (!failure) ids.append_run(first, count);
  }
  ommx::IdList ids;
  std::optional<values::EvalError> failure;
};

// Borrows everything it works with for the length of one walk; the changing state is in the sink
// and the cursor. Errors leave in two ways: a failing family element becomes an entry of the sink,
// while a failing domain, or an instance outside a family, is returned to the caller.
struct Resolve {
  const Compiler& compiler;
  const evaluation::EvalContextRef& ctx;
  InstanceSink& results;
  // The instances of a family come mostly in the order they were registered in.
  ConstraintLookupCursor& lookups;

  // CE 301 for an instance never compiled.
  EvalResult<std::uint64_t> id_of_compiled(std::string_view constraint,
                                           const ConstraintSubscript& subscript) const {
    if (std::optional<std::uint64_t> id =
            compiler.constraints.id_of(constraint, subscript, lookups))
      return *id;
    using N = diagnostics::ConstraintNamespaceErrorMessage;
    return std::unexpected(
        values::eval_error(CompilerErrorMessage{CompilerErrorMessage::ConstraintNamespaceError{
            N{N::UnknownName{std::string(constraint)}}}}));
  }

  // Subscripts are evaluated from left to right, and the first failure ends the instance before
  // any lookup is made.
  EvalResult<std::uint64_t> compiled_instance_id(const Lowered::Instance& instance,
                                                 const evaluation::EvalEnv& frame) const {
    ConstraintSubscript subscript;
    for (const compiler_ir::LoweredRoot& root : instance.subscripts) {
      auto item = subscript_item(ctx, root, frame);
      if (!item) return std::unexpected(std::move(item.error()));
      subscript.push_back(std::move(*item));
    }
    return id_of_compiled(instance.name.text(), subscript);
  }

  // The same for an instance named by the innermost binder's variables, from their values.
  EvalResult<std::uint64_t> compiled_instance_id_of_slots(const Lowered::Instance& instance,
                                                          const std::vector<Value>& slots) const {
    // Requires binder_slots to be set, which family checks before it takes this path. The values
    // are read and not moved out, because one variable may stand in several subscripts, as in c[i,
    // i].
    ConstraintSubscript subscript;
    for (std::uint64_t k : *instance.binder_slots) {
      auto item = value_into_constraint_subscript_item(slots[k]);
      if (!item) return std::unexpected(std::move(item.error()));
      subscript.push_back(std::move(*item));
    }
    return id_of_compiled(instance.name.text(), subscript);
  }

  // c[i] for i over a range, the common big-M family: the integers go into the subscript as
  // they come, without a value, a pattern binding or a subscript made per element.
  static bool names_range_elements(const Lowered::Family& f, const Lowered::Instance* direct,
                                   const typing::PatternDict& pattern) {
    // The null test on the instance has to come before its slots are read. With a pattern that is
    // a single variable taking the whole element, c[i] has slots {0} and qualifies; c[i, i] with
    // {0, 0} and a bare c with {} do not.
    const auto* whole = std::get_if<typing::PatternDict::WriteTo>(&pattern.node);
    return direct != nullptr && f.arity == 1 && whole != nullptr && whole->var_offset == 0 &&
           *direct->binder_slots == std::vector<std::uint64_t>{0};
  }
  void resolve_range(const Lowered::Instance& direct, values::IntegerRuns& runs) const {
    // Bounds the work between two interrupt polls to 16384 elements.
    constexpr std::size_t kRun = std::size_t{1} << 14;
    const std::string_view name = direct.name.text();
    ConstraintSubscript subscript{SubscriptItem::integer(0)};
    std::int64_t first = 0;
    while (const std::size_t n = runs.next_integer_run(kRun, first)) {
      support::poll_interrupt();
      // The instances in the order they were registered come a run at a time; any other one
      // is looked up by its subscript.
      for (std::size_t k = 0; k < n;) {
        // Say the run is 0 to 9 and the lookup finds ids for the first 4 elements: these are
        // pushed together, element 4 is looked up alone, and the next round starts at 5. Even when
        // nothing is found, k grows by one, so the loop ends.
        const std::int64_t at = first + static_cast<std::int64_t>(k);
        std::uint64_t first_id = 0;
        const std::size_t found =
            compiler.constraints.ids_of_integer_run(name, at, n - k, lookups, first_id);
        results.push_run(first_id, found);
        k += found;
        // Without this the single lookup below would ask for an element past the end of the run.
        if (k == n) break;
        // The one-item subscript is reused, so only its integer changes between lookups.
        subscript.front() = SubscriptItem::integer(first + static_cast<std::int64_t>(k));
        results.push_back(id_of_compiled(name, subscript));
        ++k;
      }
    }
  }

  EvalResult<void> family(const Lowered::Family& f, const evaluation::EvalEnv& env) const {
    // The domain is evaluated in the enclosing frame, as the binder's own variables do not exist
    // yet. Its failure is returned, for there are no elements to hold it.
    auto domain = evaluation::eval_ir_node(ctx, f.domain.node, f.domain.occurrence, env);
    if (!domain) return std::unexpected(std::move(domain.error()));
    auto form = values::value_into_stream(std::move(*domain));
    if (!form) return std::unexpected(std::move(form.error()));
    const auto* pattern = ast::dictionary_record<typing::PatternDict>(f.pattern);
    const auto* direct = std::get_if<Lowered::Instance>(&f.body->node);
    // From here on, a non-null direct means that the body is one instance whose subscripts can be
    // read straight from the bound slots.
    if (direct != nullptr && !direct->binder_slots) direct = nullptr;
    values::ValueStreamBox items = values::iterate_stream(*form);
    if (values::IntegerRuns* runs = values::integer_runs(*items);
        runs != nullptr && names_range_elements(f, direct, *pattern)) {
      resolve_range(*direct, *runs);
      return {};
    }
    support::InterruptCountdown countdown;
    while (std::optional<Value> element = items->next()) {
      countdown.tick();
      if (element->is<values::Error>()) {
        // An error element costs one entry and the walk goes on with the next element; the error
        // is cloned because the element still holds it.
        results.push_back(
            std::unexpected(values::clone_eval_error(*element->as<values::Error>().error)));
        continue;
      }
      auto slots = values::bind_value_to_pattern(std::move(*element), f.arity, *pattern);
      if (!slots) {
        results.push_back(std::unexpected(std::move(slots.error())));
        continue;
      }
      // Skips the frame and the IR evaluation, which the body does not need when its subscripts
      // are plain slots.
      if (direct != nullptr) {
        auto id = compiled_instance_id_of_slots(*direct, *slots);
        results.push_back(std::move(id));
        continue;
      }
      // The new frame puts this element's slots innermost and the enclosing frame one level out,
      // which is the nesting that close_over_names counts with depth + 1.
      const auto frame = std::make_shared<const evaluation::EvalFrame>(
          evaluation::EvalFrame{std::move(*slots), env});
      // A failure ends the body for this element only. With a body that is the union of c[i] and
      // d[i], a failing c[i] leaves d[i] unresolved, but the next i is still tried.
      if (auto r = resolve(*f.body, frame); !r)
        results.push_back(std::unexpected(std::move(r.error())));
    }
    return {};
  }

  // The left side is walked before the right, so ids reach the sink in the written order. If the
  // left returns an error the right is not visited, though ids already pushed stay in the sink. An
  // empty set pushes nothing.
  EvalResult<void> resolve(const Lowered& set, const evaluation::EvalEnv& env) const {
    if (const auto* u = std::get_if<Lowered::Union>(&set.node)) {
      if (auto r = resolve(*u->left, env); !r) return r;
      return resolve(*u->right, env);
    }
    if (const auto* instance = std::get_if<Lowered::Instance>(&set.node)) {
      auto id = compiled_instance_id(*instance, env);
      if (!id) return std::unexpected(std::move(id.error()));
      results.push_back(*id);
      return {};
    }
    if (const auto* f = std::get_if<Lowered::Family>(&set.node)) return family(*f, env);
    return {};
  }
};

}  // namespace

EvalResult<Typed> type_constraint_instances(const Plain& set, typing::TypingEnv& env) {
  std::vector<Typed> parts;
  // The union is taken as a flat list of operands and rebuilt balanced, which keeps the recursive
  // passes over the typed and lowered trees shallow for a long chain.
  for (const Plain* operand : union_operands(set)) {
    support::poll_interrupt();
    auto typed = type_instance_operand(*operand, env);
    if (!typed) return std::unexpected(std::move(typed.error()));
    parts.push_back(std::move(*typed));
  }
  if (parts.empty()) return Typed{Typed::Empty{}};
  return balanced_union(std::move(parts));
}

// Replaces free names by bound variables; depth counts the family binders between the place and
// the frame of the names. With names (x, y), y in an instance at the top is variable 1 of binder
// 0, and inside one family it is variable 1 of binder 1.
Typed close_over_names(Typed set, std::size_t depth, std::span<const support::Symbol> names) {
  if (names.empty()) return set;
  if (auto* instance = std::get_if<Typed::Instance>(&set.node)) {
    for (typing::ExprRef& s : instance->subscripts)
      s = ast::abstract_free_vars_located<ast::TypedPhase>(*s, depth, names);
  } else if (auto* u = std::get_if<Typed::Union>(&set.node)) {
    *u->left = close_over_names(std::move(*u->left), depth, names);
    *u->right = close_over_names(std::move(*u->right), depth, names);
  } else if (auto* f = std::get_if<Typed::Family>(&set.node)) {
    // The domain stays at the outer depth because it is evaluated before the family's frame
    // exists; only the body is one level deeper.
    f->binder->domain =
        ast::abstract_free_vars_located<ast::TypedPhase>(*f->binder->domain, depth, names);
    *f->body = close_over_names(std::move(*f->body), depth + 1, names);
  }
  return set;
}

Lowered lower_constraint_instances(compiler_ir::IrModuleBuilder& builder, Typed set) {
  if (auto* instance = std::get_if<Typed::Instance>(&set.node)) {
    // The slots are read from the typed subscripts, which must be closed already: a name still
    // free is no bound variable.
    Lowered::Instance out{instance->name, {}, binder_slots(*instance)};
    for (const typing::ExprRef& s : instance->subscripts)
      out.subscripts.push_back(compiler_ir::lower_in_session(builder, *s));
    return Lowered{std::move(out)};
  }
  if (auto* u = std::get_if<Typed::Union>(&set.node)) {
    auto left = std::make_unique<Lowered>(lower_constraint_instances(builder, std::move(*u->left)));
    auto right =
        std::make_unique<Lowered>(lower_constraint_instances(builder, std::move(*u->right)));
    return Lowered{Lowered::Union{std::move(left), std::move(right)}};
  }
  if (auto* f = std::get_if<Typed::Family>(&set.node)) {
    const compiler_ir::LoweredRoot domain =
        compiler_ir::lower_in_session(builder, *f->binder->domain);
    // The number of values an element binds, and so the size of the frame that the body's
    // variables index.
    const std::uint64_t arity = ast::pattern_var_count(f->binder->pattern->inner);
    auto body = std::make_unique<Lowered>(lower_constraint_instances(builder, std::move(*f->body)));
    return Lowered{
        Lowered::Family{domain, arity, std::move(f->binder->destructuring), std::move(body)}};
  }
  return Lowered{Lowered::Empty{}};
}

// On an error, entries pushed before it remain in results. Success does not mean that each entry
// is an id, since elements of a family may have failed on their own.
EvalResult<void> resolve_constraint_instances(const Compiler& compiler,
                                              const evaluation::EvalContextRef& ctx,
                                              const Lowered& set, const evaluation::EvalEnv& frame,
                                              ConstraintInstanceResults& results) {
  ConstraintLookupCursor lookups;
  ResultList list(results);
  return Resolve{compiler, ctx, list, lookups}.resolve(set, frame);
}

// Takes the environment by value, so typing leaves the caller's untouched. The order of names
// fixes the position of each value in the frame built later.
EvalResult<PreparedConstraintInstances> prepare_constraint_instances(
    const Compiler& compiler, const Plain& set, typing::TypingEnv env,
    std::span<const support::Symbol> names) {
  auto typed = type_constraint_instances(set, env);
  if (!typed) return std::unexpected(std::move(typed.error()));
  compiler_ir::IrModuleBuilder builder;
  Lowered lowered =
      lower_constraint_instances(builder, close_over_names(std::move(*typed), 0, names));
  // Freezing comes after the whole set is lowered, since all its roots go into this one module,
  // which the context then shares.
  auto module = std::make_shared<const compiler_ir::IrModule>(std::move(builder).freeze());
  return PreparedConstraintInstances{
      std::move(lowered),
      evaluation::make_eval_context(compiler.state->resolver, std::move(module))};
}

// Expects the names given to prepare_constraint_instances, in the same order, with one value for
// each. Either all ids are returned, repeats included, or one error.
EvalResult<ommx::IdList> constraint_ids_of_instance(const Compiler& compiler,
                                                    const PreparedConstraintInstances& set,
                                                    std::span<const support::Symbol> names,
                                                    std::span<const values::Value> values) {
  evaluation::EvalEnv frame;
  // Without names the frame stays null, in step with close_over_names, which then adds no outer
  // binder level.
  if (!names.empty()) {
    std::vector<Value> bound;
    for (auto& [name, value] : check_source_bindings(names, values))
      bound.push_back(std::move(value));
    frame = std::make_shared<const evaluation::EvalFrame>(
        evaluation::EvalFrame{std::move(bound), nullptr});
  }
  ConstraintLookupCursor lookups;
  IdsUntilFailure found;
  // A returned error wins over one kept in the sink, even when the kept one was met earlier in the
  // walk.
  if (auto r = Resolve{compiler, set.context, found, lookups}.resolve(set.lowered, frame); !r)
    return std::unexpected(std::move(r.error()));
  if (found.failure) return std::unexpected(std::move(*found.failure));
  return std::move(found.ids);
}

}  // namespace bq::compiler
