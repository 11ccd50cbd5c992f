/*
 * Turns a model problem into its protobuf form, either as a message tree or as bytes. Both routes
 * first build the head (objective, declarations in dependency order, sorted category labels) and
 * then go through the constraints. The tree route collects a message for each constraint, while
 * the byte route writes each one out at once and keeps only the encoded entries. The objective and
 * the constraints' expressions come from one ExpressionEncodes shared by the whole run, whereas
 * expressions inside declarations are walked on the spot. The first EncodeError ends the run and
 * is passed up unchanged, and guards hand large half-built results to another thread when a run is
 * stopped.
 */
#include "protobuf/encode_problem.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <queue>
#include <string_view>
#include <utility>

#include "model/namespace_graph.h"
#include "protobuf/encode_expression.h"
#include "protobuf/expression_encodes.h"
#include "protobuf/message_codec.h"
#include "support/background_release.h"
#include "support/internal_error.h"
#include "support/interrupt.h"

namespace bq::protobuf {
namespace {

using diagnostics::EncodeError;
template <class T>
using Encoded = std::expected<T, EncodeError>;

// Each call numbers its nodes from 0 again, so the resulting list stands alone and shares no nodes
// with another field's list. `expr` must not be null, as it is dereferenced at once.
Encoded<ExprMsg> encode(const typing::ExprRef& expr) {
  return walk_expression_into_fresh_map(*expr);
}

// The items in an order in which each comes after everything it refers to, choosing the
// smallest name whenever several are ready; none when they refer to each other in a cycle.
std::optional<std::vector<diagnostics::ItemRef>> items_in_dependency_order(
    const model::Namespace& ns) {
  const model::NamespaceGraph graph = model::build_namespace_graph(ns);
  const std::size_t count = graph.items.size();
  std::vector<std::size_t> unmet(count, 0);  // dependencies not yet placed
  std::vector<std::vector<model::NodeIndex>> dependents(count);
  for (model::NodeIndex node = 0; node < count; ++node) {
    // An edge runs from an item to what it refers to, so the node waits for its successors. A
    // target listed twice would raise the count twice and add two dependents entries, so the count
    // would still come down to zero.
    for (const model::NodeIndex target : graph.graph.successors(node)) {
      ++unmet[node];
      dependents[target].push_back(node);
    }
  }
  // std::priority_queue puts the greatest element on top, so the comparison is reversed to bring
  // up the smallest name. With "b" and "a" both ready, "a" is popped first, whatever their node
  // numbers.
  auto later = [&](model::NodeIndex a, model::NodeIndex b) {
    return graph.items[a].name.text() > graph.items[b].name.text();
  };
  std::priority_queue<model::NodeIndex, std::vector<model::NodeIndex>, decltype(later)> ready(
      later);
  for (model::NodeIndex node = 0; node < count; ++node) {
    if (unmet[node] == 0) ready.push(node);
  }
  std::vector<diagnostics::ItemRef> order;
  order.reserve(count);
  // Suppose x refers to N, and y to both N and x. The counts start as N 0, x 1, y 2; placing N
  // lowers them to 0 and 1, so x comes next, and placing x then frees y.
  while (!ready.empty()) {
    const model::NodeIndex node = ready.top();
    ready.pop();
    order.push_back(graph.items[node]);
    for (const model::NodeIndex dependent : dependents[node]) {
      if (--unmet[dependent] == 0) ready.push(dependent);
    }
  }
  // Items in a cycle, and those that depend on one, keep a count above zero and are not placed, so
  // a short order reveals the cycle. An empty namespace gives an empty order, not nullopt.
  if (order.size() != count) return std::nullopt;
  return order;
}

// Of the key kinds, only the natural range holds an expression, so it is the only one that can
// fail here.
Encoded<KeyTypeMsg> key_kind_to_message(const model::DictKeyKind& kind) {
  KeyTypeMsg message;
  using K = model::DictKeyKind;
  if (const auto* range = std::get_if<K::RangeNat>(&kind.node)) {
    auto bound = encode(range->bound.expr());
    if (!bound) return std::unexpected(bound.error());
    message.which = KeyTypeMsg::Case::RangeNat;
    message.range_nat = std::move(*bound);
  } else if (const auto* literal = std::get_if<K::Literal>(&kind.node)) {
    message.which = KeyTypeMsg::Case::Variants;
    support::InterruptCountdown countdown;
    for (const support::Symbol name : literal->variants.names()) {
      countdown.tick();
      message.variants.emplace_back(name.text());
    }
  } else if (const auto* label = std::get_if<K::CategoryLabel>(&kind.node)) {
    message.which = KeyTypeMsg::Case::CatLabel;
    message.cat_label.label = std::string(label->name.text());
  } else if (const auto* scalar = std::get_if<K::Scalar>(&kind.node)) {
    message.which = KeyTypeMsg::Case::Scalar;
    // Enumerators count from 0 and the message's numbers from 1, so the first kind is written as
    // 1. Reordering the enumerators would therefore change what is written.
    message.number = static_cast<std::int32_t>(scalar->kind) + 1;
  } else {
    // Whatever matched no branch above is written as a string key, so a new alternative of
    // DictKeyKind needs a branch of its own.
    message.which = KeyTypeMsg::Case::Str;
  }
  return message;
}

// Rebuilds the same alternative inside the wider variant, so that one converter serves both
// dictionary forms. It compiles only while each alternative of the total kind can also initialize
// a DictKeyKind.
model::DictKeyKind as_dict_key_kind(const model::TotalDictKeyKind& kind) {
  return std::visit([](const auto& k) { return model::DictKeyKind{k}; }, kind.node);
}
// Lets dict_spec_to_message call one name for both kinds. It returns its argument itself, so the
// reference lives only as long as the argument does.
const model::DictKeyKind& as_dict_key_kind(const model::DictKeyKind& kind) { return kind; }

// TotalDict and PartialDict: the key kinds (one, or one per tuple component) or the key set.
template <class Kind>
Encoded<DictSpecMsg> dict_spec_to_message(const model::KeysSpec<Kind>& spec) {
  DictSpecMsg message;
  if (const auto* keys = std::get_if<model::DictKeyExpression>(&spec.node)) {
    // A key set is written as one expression, and `key_types` then stays empty; `which` tells a
    // reader which of the two to look at.
    auto inner = walk_expression_into_fresh_map(stream_operand(keys->inner));
    if (!inner) return std::unexpected(inner.error());
    message.which = DictSpecMsg::Case::DictKeyExpr;
    message.key_expr = std::move(*inner);
    return message;
  }
  message.which = DictSpecMsg::Case::DictType;
  const auto& kinds = std::get<model::KeyKinds<Kind>>(spec.node);
  // Returns the error alone, since a converted kind goes straight into `message`. The callers must
  // test the result, or a failed kind would simply be missing from the list.
  auto add = [&](const Kind& kind) -> std::optional<EncodeError> {
    auto key = key_kind_to_message(as_dict_key_kind(kind));
    if (!key) return key.error();
    message.key_types.push_back(std::move(*key));
    return std::nullopt;
  };
  // A single kind gives one entry; a vector of three gives three, in component order.
  if (const auto* one = std::get_if<Kind>(&kinds.node)) {
    if (auto error = add(*one)) return std::unexpected(*error);
  } else {
    for (const Kind& kind : std::get<std::vector<Kind>>(kinds.node)) {
      if (auto error = add(kind)) return std::unexpected(*error);
    }
  }
  return message;
}

Encoded<DecisionVarMsg> decision_var_to_message(const model::DecisionVar& var) {
  DecisionVarMsg message;
  if (const auto* shape = std::get_if<model::ShapeSpec>(&var.repr.node)) {
    message.repr = DecisionVarMsg::Repr::ArrayRepr;
    // One expression is written per axis, in axis order. A shape without axes leaves `shapes`
    // empty, and `repr` alone still marks the variable as an array.
    for (const typing::StaticNaturalExpression& size : shape->shape.inner) {
      auto axis = encode(size.expr());
      if (!axis) return std::unexpected(axis.error());
      message.shapes.push_back(std::move(*axis));
    }
  } else {
    auto dict =
        dict_spec_to_message(std::get<model::DecisionVarShape::DictKeys>(var.repr.node).spec);
    if (!dict) return std::unexpected(dict.error());
    message.repr = DecisionVarMsg::Repr::TotalDict;
    message.dict = std::move(*dict);
  }
  message.name = std::string(var.name.text());
  message.description = var.description;
  message.custom_latex = var.custom_latex;
  // Shifted by one like the scalar key kinds, so this too depends on the order of the enumerators.
  message.kind = static_cast<std::int32_t>(var.kind) + 1;
  auto lower = encode(var.lower_bound.expr());
  if (!lower) return std::unexpected(lower.error());
  message.lower_bound = std::move(*lower);
  auto upper = encode(var.upper_bound.expr());
  if (!upper) return std::unexpected(upper.error());
  message.upper_bound = std::move(*upper);
  return message;
}

// ScalarKind of the schema for the model's kinds in their order (Binary, Natural, Integer,
// Float).
constexpr std::int32_t kScalarKindNumbers[] = {3, 4, 2, 1};

Encoded<DataTypeMsg> data_type_to_message(const model::PlaceholderDtype& dtype) {
  DataTypeMsg message;
  using D = model::PlaceholderDtype;
  if (const auto* scalar = std::get_if<D::Scalar>(&dtype.node)) {
    message.which = DataTypeMsg::Case::ScalarKind;
    // The table is indexed by the enumerator's position: Integer, at position 2, gives 2, and
    // Float, at position 3, gives 1. A new model kind needs an entry here, or the index would run
    // past the end.
    message.scalar_kind = kScalarKindNumbers[static_cast<std::size_t>(scalar->kind)];
  } else if (const auto* range = std::get_if<D::RangeNat>(&dtype.node)) {
    auto bound = encode(range->bound.expr());
    if (!bound) return std::unexpected(bound.error());
    message.which = DataTypeMsg::Case::Expr;
    message.expr = std::move(*bound);
  } else if (const auto* label = std::get_if<D::CategoryLabel>(&dtype.node)) {
    message.which = DataTypeMsg::Case::CategoryLabel;
    message.category_label.label = std::string(label->name.text());
  } else {
    message.which = DataTypeMsg::Case::Tuple;
    // Components may be tuples themselves, so the function calls itself, one level per level of
    // nesting. Their order is kept, because it is the only thing that tells them apart.
    for (const D& component : std::get<D::Tuple>(dtype.node).components) {
      auto converted = data_type_to_message(component);
      if (!converted) return converted;
      message.tuple.push_back(std::move(*converted));
    }
  }
  return message;
}

Encoded<PlaceholderMsg> placeholder_to_message(const model::Placeholder& placeholder) {
  PlaceholderMsg message;
  using Repr = model::PlaceholderRepr;
  if (const auto* array = std::get_if<Repr::Array>(&placeholder.repr.node)) {
    message.repr = PlaceholderMsg::Repr::ArrayRepr;
    message.ndim = array->ndim.inner;
    message.jagged = array->jagged;
    // Without a shape `shape_exprs` stays empty and only `ndim` tells the number of axes.
    if (array->shape) {
      for (const model::ShapeEntry& entry : array->shape->inner) {
        if (!entry) {
          // The empty message holds the axis's place: a shape of N, unknown, 3 gives three entries
          // with the second empty. Skipping it would shift 3 onto the second axis.
          message.shape_exprs.emplace_back();  // an axis of unknown length
          continue;
        }
        auto axis = encode(entry->expr());
        if (!axis) return std::unexpected(axis.error());
        message.shape_exprs.push_back(std::move(*axis));
      }
    }
  } else if (const auto* total = std::get_if<Repr::TotalDict>(&placeholder.repr.node)) {
    auto dict = dict_spec_to_message(total->spec);
    if (!dict) return std::unexpected(dict.error());
    message.repr = PlaceholderMsg::Repr::TotalDict;
    message.dict = std::move(*dict);
  } else {
    // The last alternative is fetched with std::get, which throws if the variant holds anything
    // else, so a new representation cannot pass as a partial dictionary.
    auto dict = dict_spec_to_message(std::get<Repr::PartialDict>(placeholder.repr.node).spec);
    if (!dict) return std::unexpected(dict.error());
    message.repr = PlaceholderMsg::Repr::PartialDict;
    message.dict = std::move(*dict);
  }
  message.name = std::string(placeholder.name.text());
  message.description = placeholder.description;
  message.custom_latex = placeholder.custom_latex;
  auto dtype = data_type_to_message(placeholder.dtype);
  if (!dtype) return std::unexpected(dtype.error());
  message.dtype = std::move(*dtype);
  return message;
}

Encoded<NamedExprMsg> named_expr_to_message(const model::NamedExpr& item) {
  NamedExprMsg message;
  message.name = std::string(item.name.text());
  auto body = encode(item.definition);
  if (!body) return std::unexpected(body.error());
  message.expr = std::move(*body);
  message.description = item.description;
  message.custom_latex = item.custom_latex;
  message.save_in_ommx = item.save_in_ommx;
  return message;
}

// The names come from a graph built from the same namespace, so a failed lookup is a broken
// internal rule and not an EncodeError for the caller. Being noreturn, it lets the code after a
// null test use the pointer.
[[noreturn]] void missing_item() {
  support::throw_internal_error("a declared item vanished from the namespace while writing it");
}

// The item's kind picks the table to search, and a kind other than the first two is looked up
// among the named expressions. `ns` must be the namespace the item was listed from.
Encoded<ParameterMsg> next_parameter_message(const model::Namespace& ns,
                                             const diagnostics::ItemRef& item) {
  using Kind = diagnostics::ItemRef::Kind;
  ParameterMsg message;
  if (item.kind == Kind::DecisionVar) {
    const auto* var = ns.decision_vars().find(item.name);
    if (var == nullptr) missing_item();
    auto converted = decision_var_to_message(var->inner);
    if (!converted) return std::unexpected(converted.error());
    message.member = std::move(*converted);
  } else if (item.kind == Kind::Placeholder) {
    const auto* placeholder = ns.placeholders().find(item.name);
    if (placeholder == nullptr) missing_item();
    auto converted = placeholder_to_message(placeholder->inner);
    if (!converted) return std::unexpected(converted.error());
    message.member = std::move(*converted);
  } else {
    const auto* named = ns.named_exprs().find(item.name);
    if (named == nullptr) missing_item();
    auto converted = named_expr_to_message(named->inner);
    if (!converted) return std::unexpected(converted.error());
    message.member = std::move(*converted);
  }
  return message;
}

// ComparisonKind of the constraint senses EQUAL, LESS_THAN_EQUAL, GREATER_THAN_EQUAL.
constexpr std::int32_t kSenseKinds[] = {1, 5, 6};

Encoded<ConstraintMsg> constraint_to_message(const model::Constraint& constraint,
                                             ExpressionEncodes& exprs) {
  ConstraintMsg message;
  if (const auto* simple = std::get_if<model::SimpleComparison>(&constraint.body.node)) {
    // Left is taken before right, so if both sides fail, the left one's error is reported.
    auto left = exprs.take(*simple->left());
    if (!left) return std::unexpected(left.error());
    auto right = exprs.take(*simple->right());
    if (!right) return std::unexpected(right.error());
    message.body = ConstraintMsg::Body::SimpleComparison;
    // LESS_THAN_EQUAL, at index 1, is written as 5. The table relies on the order of the sense
    // enumerators.
    message.simple.sense = kSenseKinds[static_cast<std::size_t>(simple->sense.inner)];
    message.simple.left = std::move(*left);
    message.simple.right = std::move(*right);
  } else {
    const auto& family = std::get<model::ComparisonFamily>(constraint.body.node);
    // A family has two expressions of its own, the domain it ranges over and the comparison made
    // for each element, and both go through `exprs` like the sides of a simple comparison.
    auto domain = exprs.take(stream_operand(family.domain));
    if (!domain) return std::unexpected(domain.error());
    auto body = exprs.take(*family.body.expr());
    if (!body) return std::unexpected(body.error());
    message.body = ConstraintMsg::Body::ComparisonFamily;
    message.family.domain = std::move(*domain);
    message.family.body = std::move(*body);
  }
  message.name = constraint.name;
  message.description = constraint.description.to_optional();
  return message;
}

}  // namespace

CategoryLabelMsg category_label_to_message(const model::CategoryLabel& label) {
  // The fields are filled by position, so this order must follow the declaration order of
  // CategoryLabelMsg.
  return CategoryLabelMsg{std::string(label.name.text()), label.description, label.custom_latex};
}

// Gives one entry per name, in the map's own iteration order, with the definitions under that name
// in their order. A name without definitions still gets an entry, with an empty list.
std::expected<std::vector<std::pair<std::string, ConstraintListMsg>>, EncodeError>
encode_constraint_table(const model::ConstraintMap& constraints, ExpressionEncodes& exprs) {
  std::vector<std::pair<std::string, ConstraintListMsg>> table;
  table.reserve(constraints.size());
  // Declared after `table`, so on unwinding it is destroyed first, while the table still exists to
  // be handed over.
  const support::ReleaseInBackgroundOnUnwind abandoned(table);
  for (const auto& [name, definitions] : constraints) {
    ConstraintListMsg list;
    // The list joins `table` only once it is complete, so until then the guard above does not
    // cover it.
    const support::ReleaseInBackgroundOnUnwind abandoned_list(list);
    for (const auto& definition : definitions) {
      // A loop in Python may declare 10^5 constraints, each written in microseconds: polled
      // each (a count of thousands of them was a tenth of a second under load).
      support::poll_interrupt();
      auto message = constraint_to_message(definition.inner, exprs);
      if (!message) return std::unexpected(message.error());
      list.constraints.push_back(std::move(*message));
    }
    table.emplace_back(name, std::move(list));
  }
  return table;
}

namespace {

// Everything of the problem message but its constraints, the objective taken from `exprs`.
Encoded<ProblemMsg> problem_head_to_message(const model::Problem& problem,
                                            ExpressionEncodes& exprs) {
  auto objective = exprs.take(*problem.objective.expr());
  if (!objective) return std::unexpected(objective.error());
  NamespaceMsg ns;
  // Stopped by Ctrl-C, the messages of millions of nodes written so far die on another thread.
  const support::ReleaseInBackgroundOnUnwind abandoned(objective, ns);
  const auto order = items_in_dependency_order(problem.namespace_);
  // The cycle is found before a single declaration is converted, so an error inside a declaration
  // is reported only when the order exists.
  if (!order) return std::unexpected(EncodeError{EncodeError::DependencyCycle{}});
  ns.parameters.reserve(order->size());
  support::InterruptCountdown countdown;  // and 10^5 declarations
  // Since the order puts what an item refers to before it, a reader going through `parameters`
  // from front to back has already met each name it needs.
  for (const diagnostics::ItemRef& item : *order) {
    countdown.tick();
    auto parameter = next_parameter_message(problem.namespace_, item);
    if (!parameter) return std::unexpected(parameter.error());
    ns.parameters.push_back(std::move(*parameter));
  }
  std::vector<const model::CategoryLabel*> labels;
  for (const auto& entry : problem.namespace_.category_labels()) labels.push_back(&entry.second);
  // The labels are sorted by name so that the output does not depend on how the map iterates.
  // Pointers are sorted to avoid copying labels; they stay valid because the problem is not
  // changed here.
  std::sort(labels.begin(), labels.end(),
            [](const auto* a, const auto* b) { return a->name.text() < b->name.text(); });
  for (const model::CategoryLabel* label : labels) {
    ns.cat_labels.push_back(category_label_to_message(*label));
  }
  ProblemMsg message;
  message.name = problem.name;
  message.description = problem.description;
  // Any sense other than MINIMIZE is written as 2.
  message.sense = problem.sense == model::ProblemSense::MINIMIZE ? 1 : 2;
  message.namespace_ = std::move(ns);
  // The constraints are still empty in the returned message; each caller fills them in its own
  // form.
  message.objective = std::move(*objective);
  return message;
}

// The constraint table as encode_constraint_table lists it, each definition's message written
// out and dropped as soon as it is made.
Encoded<EncodedNodes> write_constraint_entries(const model::ConstraintMap& constraints,
                                               ExpressionEncodes& exprs) {
  // For each name the calls must run begin_entry, one add per definition, then end_entry, and
  // `take` comes once after the last name. An early return on an error drops the writer with its
  // unfinished entry.
  ConstraintEntriesWriter entries;
  for (const auto& [name, definitions] : constraints) {
    entries.begin_entry(name);
    for (const auto& definition : definitions) {
      support::poll_interrupt();  // as encode_constraint_table polls
      auto message = constraint_to_message(definition.inner, exprs);
      if (!message) return std::unexpected(message.error());
      // `message` dies at the end of this pass, so only one constraint's nodes are held as a
      // message here at a time, however many constraints there are.
      entries.add(*message);
    }
    entries.end_entry();
  }
  return std::move(entries).take();
}

}  // namespace

std::expected<ProblemMsg, EncodeError> problem_to_message(const model::Problem& problem) {
  // Taken before the encodes are built, so the time spent building them counts towards a long run.
  const auto started = std::chrono::steady_clock::now();
  // Held by pointer so that a stop, or a long encode that ends, hands it to another thread too:
  // it may hold the encoded sides of 10^5 constraints not yet taken, and its tables.
  auto encodes = std::make_unique<ExpressionEncodes>(problem);
  // The guard must be declared after `encodes`: locals are destroyed in reverse, so it acts while
  // the pointer still owns the object.
  const support::ReleaseInBackgroundWhenLong released_encodes(started, encodes);
  auto message = problem_head_to_message(problem, *encodes);
  if (!message) return message;
  // Comes after the test, because dereferencing an expected that holds an error is undefined. From
  // here on it covers the head while the constraints are being converted.
  const support::ReleaseInBackgroundOnUnwind abandoned(*message);
  auto constraints = encode_constraint_table(problem.constraint_map, *encodes);
  if (!constraints) return std::unexpected(constraints.error());
  message->constraints = std::move(*constraints);
  return message;
}

// Returns nullopt on success and the first error otherwise. `room` is first used by the final
// write, so an error while converting the model leaves it untouched.
std::optional<EncodeError> write_problem_protobuf(const model::Problem& problem,
                                                  std::uint64_t remaining, EncodingRoom& room) {
  const auto started = std::chrono::steady_clock::now();
  auto encodes = std::make_unique<ExpressionEncodes>(problem);
  const support::ReleaseInBackgroundWhenLong released_encodes(started, encodes);
  auto converted = problem_head_to_message(problem, *encodes);
  if (!converted) return converted.error();
  const support::ReleaseInBackgroundOnUnwind abandoned(*converted);
  auto entries = write_constraint_entries(problem.constraint_map, *encodes);
  if (!entries) return entries.error();
  // The entries are already encoded, so they go into `constraint_entries`, and `constraints` stays
  // empty on this route.
  converted->constraint_entries = std::move(*entries);
  // The head moves into `message` here, which leaves the guard on `converted` with only an emptied
  // shell; that is why `message` gets its own guard next.
  Message message{kWrittenSchemaVersion, std::move(*converted)};
  // A long write hands what it built (the objective's nodes, the declarations) to another
  // thread, as a stopped one does.
  const support::ReleaseInBackgroundWhenLong released(started, message);
  // `encodes` has to live until this call, since made_ahead() is asked of it only now, after all
  // expressions have been taken.
  return write_message_giving_back_entries(std::move(message), remaining, room,
                                           encodes->made_ahead());
}

// Runs the same write into a string. The local struct keeps a reference to `bytes`, so the string
// is declared first and outlives it.
std::expected<std::string, EncodeError> problem_to_protobuf_bytes(const model::Problem& problem) {
  std::string bytes;
  struct Bytes final : EncodingRoom {
    std::string& bytes;
    explicit Bytes(std::string& to) : bytes(to) {}
    char* room_for(std::size_t size) override {
      // Sizing the string here lets the writer fill it in place, with no second copy. The pointer
      // holds until the string is next resized.
      bytes.resize(size);
      return bytes.data();
    }
  } room{bytes};
  // On an error, whatever the string already holds is dropped and the caller gets the error alone.
  if (auto error = write_problem_protobuf(problem, remaining_capacity(0), room))
    return std::unexpected(*error);
  return bytes;
}

}  // namespace bq::protobuf
