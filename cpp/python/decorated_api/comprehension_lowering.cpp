/*
 * Turns parsed Python comprehensions into nested calls that take lambdas: `filter`, `map` and
 * `flat_map` for general comprehensions, and the parts of a `genarray` or `gendict` call for the
 * two generators. A node is first read into records that own its parts, then its clauses are
 * checked, and then the calls are built from the innermost iterable outwards. The list of bound
 * names travels along with the chain and supplies the parameters of each lambda, so it has to
 * match the shape of the items the chain yields at that point. Parts are moved from the records
 * into the new nodes, so ranges are read before the move. A failed step gives an empty Ref or
 * nullopt, which ends the lowering.
 */
#include "python/decorated_api/comprehension_lowering.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "binding/extract.h"
#include "binding/panic.h"

namespace bq::python {
namespace {

using binding::Ref;
using diagnostics::SyntaxErrorMessage;

// The names bound so far, in order; binding a present name keeps its place and takes the new
// range.
using BinderNames = std::vector<BoundName>;

// For the target `a, b, a` the list becomes a, b, with the range of the second `a`. Keeping names
// unique matters because they become lambda parameters, and Python rejects a repeated parameter
// name.
void bind_name(BinderNames& names, BoundName entry) {
  auto found = std::find_if(names.begin(), names.end(),
                            [&](const BoundName& bound) { return bound.id == entry.id; });
  if (found != names.end()) {
    found->range = entry.range;
  } else {
    names.push_back(std::move(entry));
  }
}

std::optional<FileRange> location_of(PyObject* node) { return read_node_location(node); }

// One for clause of a comprehension, read from its `comprehension` record.
struct ForClause {
  Ref target, iterable;
  // In source order, which is also the order in which the filters are applied.
  std::vector<Ref> conditions;
  bool is_async = false;
};

std::optional<ForClause> read_clause(PyObject* record) {
  ForClause clause;
  clause.target = node_field(record, "target");
  clause.iterable = node_field(record, "iter");
  Ref conditions = node_field(record, "ifs");
  Ref is_async = node_field(record, "is_async");
  if (!clause.target || !clause.iterable || !conditions || !is_async) return std::nullopt;
  // PyObject_IsTrue has three results: 1, 0, and -1 when the truth test itself fails. The failure
  // is split off first so that it is not taken for a synchronous clause.
  const int flag = PyObject_IsTrue(is_async.get());
  if (flag < 0) return std::nullopt;
  clause.is_async = flag == 1;
  Ref items = Ref::steal(PySequence_Fast(conditions.get(), "the conditions are not a sequence"));
  if (!items) return std::nullopt;
  for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(items.get()); ++k) {
    // The item is borrowed from `items`, which goes away on return, so the clause takes a
    // reference of its own.
    clause.conditions.push_back(Ref::new_ref(PySequence_Fast_GET_ITEM(items.get(), k)));
  }
  return clause;
}

// The element and the for clauses of a list comprehension or generator expression.
struct Comprehension {
  Ref element;
  // At least one clause is expected: the lowering takes the first and comprehension_range the last
  // without testing for an empty list. Python's grammar ensures this for parsed comprehensions.
  std::vector<ForClause> clauses;
  FileRange range;
};

// Relies on the node having `elt` and `generators`. A dict comprehension, which has `key` and
// `value` in place of `elt`, does not fit.
std::optional<Comprehension> read_comprehension(PyObject* node, const FileRange& range) {
  Comprehension comprehension;
  comprehension.element = node_field(node, "elt");
  Ref generators = node_field(node, "generators");
  if (!comprehension.element || !generators) return std::nullopt;
  comprehension.range = range;
  Ref items = Ref::steal(PySequence_Fast(generators.get(), "the clauses are not a sequence"));
  if (!items) return std::nullopt;
  for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(items.get()); ++k) {
    std::optional<ForClause> clause = read_clause(PySequence_Fast_GET_ITEM(items.get(), k));
    if (!clause) return std::nullopt;
    comprehension.clauses.push_back(std::move(*clause));
  }
  return comprehension;
}

// A clause runs from its `for` (or `async`) keyword to the end of its last condition, else of
// its iterable.
std::optional<FileRange> clause_range(const DesugarState& state, const ForClause& clause) {
  // Python's `comprehension` records carry no position of their own, so the range is put together
  // from the parts. `for x in xs if a if b` ends after `b`, and `for x in xs` ends after `xs`.
  std::optional<FileRange> target = location_of(clause.target.get());
  std::optional<FileRange> last = location_of(
      clause.conditions.empty() ? clause.iterable.get() : clause.conditions.back().get());
  if (!target || !last) return std::nullopt;
  // When the keyword's position is not found, the clause is taken to start at its target.
  const FilePosition start =
      state.clauses.clause_start(target->start, clause.is_async).value_or(target->start);
  return FileRange{start, last->end};
}

// A nullopt means that the node is not a Name, and callers use it to try another form of target. A
// Name whose text or range cannot be read does not come back as nullopt but ends the call below.
std::optional<BoundName> plain_name(const DesugarState& state, PyObject* node) {
  if (!state.build.is(node, state.build.name_class())) return std::nullopt;
  Ref id = node_field(node, "id");
  std::optional<std::string> text = id ? identifier_text(id.get()) : std::nullopt;
  std::optional<FileRange> range = text ? location_of(node) : std::nullopt;
  if (!range) binding::abort_call_with_pending_error();  // a parsed name always has both
  return BoundName{std::move(*text), *range};
}

// The names a loop target binds, in order: a plain name, or a tuple of plain names.
std::optional<BinderNames> binding_pattern(const DesugarState& state, PyObject* target) {
  // The error points at the node passed in: for `for x, (y, z) in items` that is the inner `(y,
  // z)`, not the whole target. The result is nullopt either way, so callers can return it
  // directly.
  const auto refuse = [](PyObject* node) -> std::optional<BinderNames> {
    std::optional<FileRange> range = location_of(node);
    if (range) raise_rewrite_error({SyntaxErrorMessage::InvalidComprehensionLoopTarget{}}, *range);
    return std::nullopt;
  };
  if (std::optional<BoundName> name = plain_name(state, target)) {
    return BinderNames{std::move(*name)};
  }
  // A list target such as `[a, b]` is refused here, although Python itself would accept it.
  if (!state.build.is(target, state.build.tuple_class())) return refuse(target);
  Ref elements = node_field(target, "elts");
  if (!elements) return std::nullopt;
  // An empty tuple target leaves this list empty, which is returned as a valid pattern and not as
  // a refusal.
  BinderNames names;
  for (Py_ssize_t k = 0; k < PyList_GET_SIZE(elements.get()); ++k) {
    PyObject* element = PyList_GET_ITEM(elements.get(), k);
    std::optional<BoundName> name = plain_name(state, element);
    if (!name) return refuse(element);
    bind_name(names, std::move(*name));
  }
  return names;
}

bool refuse_async(const FileRange& range) {
  return raise_rewrite_error({SyntaxErrorMessage::AsyncComprehension{}}, range);
}

// filter(λ(names): c, current), the call and the lambda at the condition's range.
Ref filter_step(const DesugarState& state, const BinderNames& names, Ref condition, Ref current) {
  // The range has to be read while `condition` still owns the node; the lambda takes it over
  // below. With names {x}, the condition `x > 0` over `xs` becomes filter(lambda x: x > 0, xs).
  std::optional<FileRange> range = location_of(condition.get());
  if (!range) return {};
  std::vector<Ref> args;
  args.push_back(state.build.lambda(names, std::move(condition), *range));
  args.push_back(std::move(current));
  return state.build.module_call("filter", std::move(args), *range);
}

// flat_map(λ(names): map(λ(new): (combined), iterable), current) for a later for clause.
Ref for_step(const DesugarState& state, BinderNames& names, const BinderNames& bound, Ref iterable,
             const FileRange& clause, const FileRange& comprehension, Ref current) {
  // For `for x in xs for y in f(x)`, names {x} and bound {y} give flat_map(lambda x: map(lambda y:
  // (x, y), f(x)), xs), and `names` becomes {x, y} for the steps that follow.
  std::optional<FileRange> iterable_range = location_of(iterable.get());
  if (!iterable_range) return {};
  BinderNames combined;
  for (const BoundName& name : names) {
    const bool rebound = std::any_of(bound.begin(), bound.end(),
                                     [&](const BoundName& other) { return other.id == name.id; });
    // A name bound again drops its old place and is appended with the new ones: {x, y} followed by
    // a clause binding x gives (y, x). Keeping both would repeat a parameter in later lambdas.
    if (!rebound) combined.push_back(name);
  }
  combined.insert(combined.end(), bound.begin(), bound.end());
  std::vector<Ref> map_args;
  // In the body of this inner lambda a rebound name means the new value, since the parameter hides
  // the outer one. The iterable stands outside this lambda, so in `for x in xs for x in f(x)` the
  // argument of `f` is the earlier x.
  map_args.push_back(state.build.lambda(bound, state.build.name_tuple(combined, *iterable_range),
                                        *iterable_range));
  map_args.push_back(std::move(iterable));
  Ref map = state.build.module_call("map", std::move(map_args), comprehension);
  std::vector<Ref> args;
  // Wrapping the whole `map` in a lambda over the old names is what lets the later iterable use
  // variables of earlier clauses.
  args.push_back(state.build.lambda(names, std::move(map), comprehension));
  args.push_back(std::move(current));
  // Replaced after the outer lambda has been built from the old names. From here on the items are
  // tuples in the order of `combined`, and later lambdas have to take their parameters in that
  // order.
  names = std::move(combined);
  return state.build.module_call("flat_map", std::move(args), clause);
}

// λ(names): element at the element's range.
Ref element_lambda(const DesugarState& state, const BinderNames& names, Ref element) {
  std::optional<FileRange> range = location_of(element.get());
  if (!range) return {};
  return state.build.lambda(names, std::move(element), *range);
}

// The checks and the element lambda shared by genarray and gendict: one for clause, not async.
struct SingleClause {
  Comprehension comprehension;
  FileRange clause_range;
  BinderNames names;
};

// The checks run in a fixed order, number of clauses, async, conditions, then target, and the
// first that fails decides the error. A wrong number of clauses is reported over the whole
// comprehension, async and conditions over the clause, and a bad target at the offending node.
std::optional<SingleClause> single_clause(DesugarState& state, PyObject* node,
                                          const FileRange& node_range, const char* construct,
                                          bool conditions_allowed) {
  std::optional<Comprehension> comprehension = read_comprehension(node, node_range);
  if (!comprehension) return std::nullopt;
  if (comprehension->clauses.size() != 1) {
    raise_rewrite_error({SyntaxErrorMessage::MultipleForClauses{construct}}, comprehension->range);
    return std::nullopt;
  }
  const ForClause& clause = comprehension->clauses.front();
  std::optional<FileRange> range = clause_range(state, clause);
  if (!range) return std::nullopt;
  if (clause.is_async) {
    refuse_async(*range);
    return std::nullopt;
  }
  if (!conditions_allowed && !clause.conditions.empty()) {
    raise_rewrite_error({SyntaxErrorMessage::IfClauseNotSupported{construct}}, *range);
    return std::nullopt;
  }
  std::optional<BinderNames> names = binding_pattern(state, clause.target.get());
  if (!names) return std::nullopt;
  // `clause` refers into the comprehension moved here, so everything needed from it, the range and
  // the names, has been taken out by now.
  return SingleClause{std::move(*comprehension), *range, std::move(*names)};
}

// The call parts of A.<function>(λ(names): element, domain): callee and lambda at the clause.
std::optional<GeneratorCall> generator_call(const DesugarState& state, const char* function,
                                            SingleClause& single, Ref domain) {
  // Takes the element out of `single`, which therefore serves for one call. The callee and the
  // argument list are returned separately and not as a finished call node.
  const FileRange& clause = single.clause_range;
  std::vector<Ref> args;
  args.push_back(state.build.lambda(single.names, std::move(single.comprehension.element), clause));
  args.push_back(std::move(domain));
  GeneratorCall call{state.build.attribute(state.build.name(state.build.package_alias(), clause),
                                           function, clause),
                     list_of(std::move(args))};
  if (!call.callee || !call.arguments) return std::nullopt;
  return call;
}

}  // namespace

std::optional<FileRange> comprehension_range(const DesugarState& state, PyObject* call,
                                             PyObject* comprehension) {
  std::optional<FileRange> range = location_of(comprehension);
  std::optional<FileRange> call_range = range ? location_of(call) : std::nullopt;
  if (!call_range) return std::nullopt;
  // A generator that is the sole argument, as in `sum(x for x in xs)`, is given a range that
  // includes the call's own parentheses, so both end at the same position. In `sum((x for x in
  // xs))` the generator ends one column earlier and keeps its range.
  const bool shares_the_call_parentheses =
      state.build.is(comprehension, state.build.generator_class()) &&
      range->end.line == call_range->end.line && range->end.column == call_range->end.column;
  if (!shares_the_call_parentheses) return range;
  std::optional<Comprehension> parts = read_comprehension(comprehension, *range);
  if (!parts) return std::nullopt;
  const ForClause& last = parts->clauses.back();
  std::optional<FileRange> last_part =
      location_of(last.conditions.empty() ? last.iterable.get() : last.conditions.back().get());
  if (!last_part) return std::nullopt;
  // The element starts at the first text after the call's opening parenthesis.
  const std::optional<std::uint32_t> open = state.source.offset_of_file_position(range->start);
  // If the position does not map to an offset in the source, the range with the parentheses is
  // still returned and not a failure.
  if (!open) return range;
  const std::uint32_t start = next_significant_offset(state.source.text(), *open + 1);
  return FileRange{state.source.file_position_of_offset(start), last_part->end};
}

// For `g(x, y) for x in xs if p(x) for y in f(x) if q(y)` the chain grows from `xs` to a filter by
// `p`, then a flat_map whose items are (x, y), then a filter by `q` over both names. The result is
// that chain and, apart from it, lambda x, y: g(x, y), which is not applied here.
std::optional<LoweredComprehension> lower_comprehension(DesugarState& state, PyObject* node,
                                                        const FileRange& node_range) {
  std::optional<Comprehension> comprehension = read_comprehension(node, node_range);
  if (!comprehension) return std::nullopt;
  ForClause& first = comprehension->clauses.front();
  // An async first clause is reported over the whole comprehension, whereas a later one is
  // reported over its own clause.
  if (first.is_async) {
    refuse_async(comprehension->range);
    return std::nullopt;
  }
  std::optional<BinderNames> names = binding_pattern(state, first.target.get());
  if (!names) return std::nullopt;
  // Every later clause is checked before any node is built.
  std::vector<BinderNames> later_names;
  std::vector<FileRange> later_ranges;
  for (std::size_t k = 1; k < comprehension->clauses.size(); ++k) {
    const ForClause& clause = comprehension->clauses[k];
    std::optional<FileRange> range = clause_range(state, clause);
    if (!range) return std::nullopt;
    if (clause.is_async) {
      refuse_async(*range);
      return std::nullopt;
    }
    std::optional<BinderNames> bound = binding_pattern(state, clause.target.get());
    if (!bound) return std::nullopt;
    later_names.push_back(std::move(*bound));
    later_ranges.push_back(*range);
  }
  // The first iterable starts the chain without a `map`: its items already have the shape of the
  // first target.
  Ref current = std::move(first.iterable);
  for (Ref& condition : first.conditions) {
    current = filter_step(state, *names, std::move(condition), std::move(current));
    if (!current) return std::nullopt;
  }
  for (std::size_t k = 1; k < comprehension->clauses.size(); ++k) {
    ForClause& clause = comprehension->clauses[k];
    // The lists of later clauses start at clause 1, hence k - 1. The call also widens `names`, so
    // the conditions below see the variables of this clause and of all earlier ones.
    current = for_step(state, *names, later_names[k - 1], std::move(clause.iterable),
                       later_ranges[k - 1], comprehension->range, std::move(current));
    if (!current) return std::nullopt;
    for (Ref& condition : clause.conditions) {
      current = filter_step(state, *names, std::move(condition), std::move(current));
      if (!current) return std::nullopt;
    }
  }
  // Built after the loop because only then does `names` hold the bindings of every clause, in the
  // order of the items.
  Ref element = element_lambda(state, *names, std::move(comprehension->element));
  if (!element) return std::nullopt;
  return LoweredComprehension{std::move(current), std::move(element)};
}

// Conditions are refused here, unlike in lower_dict_generator, so the iterable is passed on
// unchanged as the domain.
std::optional<GeneratorCall> lower_array_generator(DesugarState& state, PyObject* node,
                                                   const FileRange& node_range) {
  std::optional<SingleClause> single = single_clause(state, node, node_range, "genarray", false);
  if (!single) return std::nullopt;
  Ref iterable = std::move(single->comprehension.clauses.front().iterable);
  return generator_call(state, "genarray", *single, std::move(iterable));
}

std::optional<GeneratorCall> lower_dict_generator(DesugarState& state, PyObject* node,
                                                  const FileRange& node_range) {
  std::optional<SingleClause> single = single_clause(state, node, node_range, "gendict", true);
  if (!single) return std::nullopt;
  ForClause& clause = single->comprehension.clauses.front();
  Ref domain = std::move(clause.iterable);
  if (!clause.conditions.empty()) {
    std::optional<FileRange> iterable_range = location_of(domain.get());
    if (!iterable_range) return std::nullopt;
    std::vector<Ref> args;
    args.push_back(std::move(domain));
    domain = state.build.module_call("stream", std::move(args), *iterable_range);
    for (Ref& condition : clause.conditions) {
      domain = filter_step(state, single->names, std::move(condition), std::move(domain));
      if (!domain) return std::nullopt;
    }
  }
  if (!domain) return std::nullopt;
  return generator_call(state, "gendict", *single, std::move(domain));
}

}  // namespace bq::python
