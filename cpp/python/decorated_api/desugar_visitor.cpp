/*
 * Edits a Python function's syntax tree in place through the C API. `rewrite_decorated_function`
 * empties the decorator list and walks the tree with `visit_node`, which relocates a node and then
 * picks a handler by its class: calls go to `desugar_call`, assignments to `name_builder_call`.
 * Both handlers classify the callee by its dotted path, and a callee or argument shape they don't
 * handle leaves the node as it is and counts as success. A false result stops the walk with a
 * Python error pending. Children are visited before their parents, so an assigned call has already
 * been through `desugar_call` when its assignment is reached.
 */
#include "python/decorated_api/desugar_visitor.h"

#include <deque>
#include <string>
#include <utility>

#include "python/decorated_api/comprehension_lowering.h"
#include "python_runtime/diagnostics/call_site.h"
#include "python_runtime/diagnostics/raise.h"

namespace bq::python {
namespace {

using binding::Ref;

// The dotted path of a name or attribute chain on a name (`bq.sum` is {"bq", "sum"}); nullopt
// for any other callee (a call, a subscript, a literal anywhere in the chain).
std::optional<std::vector<std::string>> dotted_path(const SyntaxBuilder& build, PyObject* callee) {
  // The outermost attribute is met first, so parts are pushed to the front: for `a.b.c` the loop
  // meets `c`, then `b`, and the name `a` is added last, giving {"a", "b", "c"}.
  std::deque<std::string> path;
  Ref node = Ref::new_ref(callee);
  while (build.is(node.get(), build.attribute_class())) {
    Ref attr = node_field(node.get(), "attr");
    std::optional<std::string> text = attr ? identifier_text(attr.get()) : std::nullopt;
    if (!text) {
      // An unreadable name makes the callee unrecognised and not an error, so the exception must
      // be cleared. Left pending, it would surface later from a rewrite that reported success.
      PyErr_Clear();
      return std::nullopt;
    }
    path.push_front(std::move(*text));
    node = node_field(node.get(), "value");
    if (!node) {
      PyErr_Clear();
      return std::nullopt;
    }
  }
  // The loop stops at the first node that isn't an attribute. For `f().sum` that is a call, so
  // there is no path.
  if (!build.is(node.get(), build.name_class())) return std::nullopt;
  Ref id = node_field(node.get(), "id");
  std::optional<std::string> text = id ? identifier_text(id.get()) : std::nullopt;
  if (!text) {
    PyErr_Clear();
    return std::nullopt;
  }
  path.push_front(std::move(*text));
  return std::vector<std::string>(path.begin(), path.end());
}

// Empty both when the callee is no dotted path and when `classify_callee` doesn't know the path.
// Callers treat the two alike and leave the call alone, and no error is pending in either case.
std::optional<CalleeClass> callee_class(const DesugarState& state, PyObject* call) {
  Ref callee = node_field(call, "func");
  if (!callee) {
    PyErr_Clear();
    return std::nullopt;
  }
  std::optional<std::vector<std::string>> path = dotted_path(state.build, callee.get());
  if (!path) return std::nullopt;
  return classify_callee(state.env, *path);
}

// Set and dict comprehensions don't count, so a call given one of those keeps it as written.
bool is_comprehension(const DesugarState& state, PyObject* node) {
  return state.build.is(node, state.build.list_comp_class()) ||
         state.build.is(node, state.build.generator_class());
}

// An empty `value` fails before the attribute is touched. This lets callers pass the result of a
// node constructor unchecked and rely on the error it has set.
bool set_field(PyObject* node, const char* field, const Ref& value) {
  return value && PyObject_SetAttrString(node, field, value.get()) == 0;
}

// Whether a keyword argument of the call is named `domain` (double-star arguments are not).
std::optional<bool> has_domain_keyword(PyObject* keywords) {
  for (Py_ssize_t k = 0; k < PyList_GET_SIZE(keywords); ++k) {
    Ref arg = node_field(PyList_GET_ITEM(keywords, k), "arg");
    if (!arg) return std::nullopt;
    // The type is tested first because a double-star argument has None in `arg`, and the
    // comparison is defined only for str objects.
    if (PyUnicode_Check(arg.get()) && PyUnicode_CompareWithASCIIString(arg.get(), "domain") == 0)
      return true;
  }
  return false;
}

// sum(<comprehension>) becomes sum(map(L, stream(D))).
bool desugar_reduction(DesugarState& state, PyObject* call, PyObject* args) {
  // Borrowed from `args`: it stays valid until the `PyList_SetItem` at the end replaces it, and it
  // must not be used after that.
  PyObject* comprehension = PyList_GET_ITEM(args, 0);
  std::optional<FileRange> range = comprehension_range(state, call, comprehension);
  if (!range) return false;
  std::optional<LoweredComprehension> lowered = lower_comprehension(state, comprehension, *range);
  if (!lowered) return false;
  // Both locations are read before the nodes are moved into the argument lists below. The `stream`
  // call is then placed at the domain's range and the `map` call at the element's.
  std::optional<FileRange> domain_range = read_node_location(lowered->domain.get());
  std::optional<FileRange> element_range = read_node_location(lowered->element.get());
  if (!domain_range || !element_range) return false;
  std::vector<Ref> stream_args;
  stream_args.push_back(std::move(lowered->domain));
  std::vector<Ref> map_args;
  map_args.push_back(std::move(lowered->element));
  map_args.push_back(state.build.module_call("stream", std::move(stream_args), *domain_range));
  Ref argument = state.build.module_call("map", std::move(map_args), *element_range);
  // `PyList_SetItem` takes over the reference even when it fails, so `release` is right on both
  // paths.
  return argument && PyList_SetItem(args, 0, argument.release()) == 0;
}

// problem.Constraint(name, <comprehension>) becomes Constraint(name, L, domain=D).
bool desugar_constraint(DesugarState& state, PyObject* call, PyObject* args, PyObject* keywords) {
  PyObject* comprehension = PyList_GET_ITEM(args, 1);
  std::optional<FileRange> range = comprehension_range(state, call, comprehension);
  if (!range) return false;
  std::optional<LoweredComprehension> lowered = lower_comprehension(state, comprehension, *range);
  if (!lowered) return false;
  // The keyword is built before the argument list changes, so a failure here leaves the call
  // whole. `PyList_Append` below adds a reference of its own, unlike `PyList_SetItem`, so `domain`
  // is not released.
  Ref domain = state.build.keyword("domain", std::move(lowered->domain), *range);
  if (!domain || PyList_SetItem(args, 1, lowered->element.release()) != 0) return false;
  return PyList_Append(keywords, domain.get()) == 0;
}

// genarray(<comprehension>) and gendict(<comprehension>): the whole call is replaced, at the
// comprehension's range.
bool desugar_generator(DesugarState& state, PyObject* call, PyObject* comprehension,
                       CalleeClass callee) {
  std::optional<FileRange> range = comprehension_range(state, call, comprehension);
  if (!range) return false;
  std::optional<GeneratorCall> replacement =
      callee == CalleeClass::kArrayGenerator ? lower_array_generator(state, comprehension, *range)
                                             : lower_dict_generator(state, comprehension, *range);
  if (!replacement) return false;
  Ref no_keywords = Ref::steal(PyList_New(0));
  // The call node itself is kept and only its fields change, so the parent that holds it needs no
  // update. The old argument list goes with the second assignment, and `comprehension` may go with
  // it.
  return set_field(call, "func", replacement->callee) &&
         set_field(call, "args", replacement->arguments) &&
         set_field(call, "keywords", no_keywords) && write_node_location(call, *range);
}

bool desugar_call(DesugarState& state, PyObject* call) {
  std::optional<CalleeClass> callee = callee_class(state, call);
  if (!callee) return true;
  Ref args = node_field(call, "args");
  Ref keywords = node_field(call, "keywords");
  if (!args || !keywords) return false;
  // The `PyList_GET_SIZE` and `PyList_GET_ITEM` macros don't check their argument's type, so
  // anything other than a list must be turned away here.
  if (!PyList_Check(args.get()) || !PyList_Check(keywords.get())) return true;
  const Py_ssize_t positional = PyList_GET_SIZE(args.get());
  const Py_ssize_t keyword_count = PyList_GET_SIZE(keywords.get());
  switch (*callee) {
    case CalleeClass::kReduction:
      // `sum(x[i] for i in N)` qualifies. `min(a, b)`, with two positional arguments, and a
      // reduction with any keyword stay ordinary calls.
      if (positional == 1 && keyword_count == 0 &&
          is_comprehension(state, PyList_GET_ITEM(args.get(), 0))) {
        return desugar_reduction(state, call, args.get());
      }
      return true;
    case CalleeClass::kConstraintBuilder: {
      if (positional != 2 || !is_comprehension(state, PyList_GET_ITEM(args.get(), 1))) return true;
      std::optional<bool> has_domain = has_domain_keyword(keywords.get());
      if (!has_domain) return false;
      // A `domain` the user wrote is kept, and the call stays as it is. Lowering would add a
      // second keyword of the same name.
      if (*has_domain) return true;
      return desugar_constraint(state, call, args.get(), keywords.get());
    }
    case CalleeClass::kArrayGenerator:
    case CalleeClass::kDictionaryGenerator:
      if (positional == 1 && is_comprehension(state, PyList_GET_ITEM(args.get(), 0))) {
        return desugar_generator(state, call, PyList_GET_ITEM(args.get(), 0), *callee);
      }
      return true;
    // Builders are not touched here, because a call node doesn't know what it is assigned to.
    // `name_builder_call` handles them when the walk reaches the assignment.
    case CalleeClass::kParameterBuilder:
    case CalleeClass::kDecisionVarBuilder:
    case CalleeClass::kNamedExprBuilder:
    case CalleeClass::kDependentVarBuilder:
    case CalleeClass::kCategoryLabelBuilder:
    case CalleeClass::kTotalDictBuilder:
    case CalleeClass::kPartialDictBuilder:
    case CalleeClass::kPackageModule:
    case CalleeClass::kProblemParameter:
      break;
  }
  return true;
}

// x = problem.BinaryVar(...) runs as problem.BinaryVar('x', ...): a builder call without
// positional arguments (or a named builder's with only its definition) assigned to one name.
bool name_builder_call(DesugarState& state, PyObject* target, PyObject* value,
                       bool definition_allowed) {
  // Targets such as `x.y`, `x[0]` or `a, b` give no single name to insert. The value is None for
  // an annotation without assignment, as in `x: T`.
  if (!state.build.is(target, state.build.name_class()) || value == Py_None ||
      !state.build.is(value, state.build.call_class())) {
    return true;
  }
  std::optional<CalleeClass> callee = callee_class(state, value);
  if (!callee || !is_builder(*callee)) return true;
  Ref args = node_field(value, "args");
  if (!args) return false;
  if (!PyList_Check(args.get())) return true;
  // With no positional argument, `x = problem.BinaryVar()` gets 'x'. `x = problem.BinaryVar("y")`
  // has one and keeps its own name. A named builder's single positional argument is taken as its
  // definition, so `t = problem.NamedExpr(e)` becomes `NamedExpr('t', e)`.
  const Py_ssize_t positional = PyList_GET_SIZE(args.get());
  if (positional != 0 && !(definition_allowed && positional == 1 && is_named_builder(*callee)))
    return true;
  Ref id = node_field(target, "id");
  std::optional<std::string> text = id ? identifier_text(id.get()) : std::nullopt;
  std::optional<FileRange> range = text ? read_node_location(target) : std::nullopt;
  if (!range) return false;
  // The inserted string takes the location of the target name, the place in the user's file it
  // comes from.
  Ref name = state.build.string_constant(*text, *range);
  return name && PyList_Insert(args.get(), 0, name.get()) == 0;
}

bool desugar_assignment(DesugarState& state, PyObject* statement) {
  Ref targets = node_field(statement, "targets");
  Ref value = node_field(statement, "value");
  if (!targets || !value) return false;
  // `a = b = problem.BinaryVar()` has two targets and so no one name to use; it is left alone.
  if (!PyList_Check(targets.get()) || PyList_GET_SIZE(targets.get()) != 1) return true;
  return name_builder_call(state, PyList_GET_ITEM(targets.get(), 0), value.get(), true);
}

// Passes false for `definition_allowed`, so under an annotation even a named builder gets its name
// only when it has no positional argument.
bool desugar_annotated_assignment(DesugarState& state, PyObject* statement) {
  Ref target = node_field(statement, "target");
  Ref value = node_field(statement, "value");
  if (!target || !value) return false;
  return name_builder_call(state, target.get(), value.get(), false);
}

// Relocation must come first: the handlers read node locations and build new nodes from them, and
// those must already be positions in the user's file.
bool visit_node(DesugarState& state, PyObject* node) {
  if (!relocate_node(state.reader, node, state.source)) return false;
  const SyntaxBuilder& build = state.build;
  if (build.is(node, build.call_class())) return desugar_call(state, node);
  if (build.is(node, build.assign_class())) return desugar_assignment(state, node);
  if (build.is(node, build.ann_assign_class())) return desugar_annotated_assignment(state, node);
  return true;
}

}  // namespace

Ref node_field(PyObject* node, const char* field) {
  return Ref::steal(PyObject_GetAttrString(node, field));
}

// If "__bq" is taken, "__bq_" is tried, then "__bq__", and so on. The lookup in the tables returns
// a borrowed reference and suppresses its errors, so a miss leaves no exception pending.
std::string choose_package_alias(const ClosureEnv& env) {
  const auto used = [&](const std::string& name) {
    if (name == env.problem_parameter || env.closure_unbound.contains(name)) return true;
    for (const Ref* table : {&env.caller_globals, &env.caller_locals, &env.closure_globals,
                             &env.closure_nonlocals, &env.closure_builtins}) {
      if (PyDict_GetItemString(table->get(), name.c_str()) != nullptr) return true;
    }
    return false;
  };
  std::string alias = "__bq";
  while (used(alias)) alias += '_';
  return alias;
}

bool raise_rewrite_error(diagnostics::SyntaxErrorMessage error, const FileRange& range) {
  std::optional<std::string> filename = caller_frame_filename();
  if (!filename) return false;
  ast::RealSrcSpan span{std::move(*filename),
                        {range.start.line, range.start.column},
                        {range.end.line, range.end.column}};
  raise_syntax_error({ast::SrcSpan::real(std::move(span)), std::move(error)});
  return false;
}

bool rewrite_decorated_function(DesugarState& state, PyObject* function_def) {
  // Emptied before the walk, so the decorator expressions are neither visited nor relocated, and
  // running the rewritten definition doesn't apply the decorators again.
  Ref no_decorators = Ref::steal(PyList_New(0));
  if (!set_field(function_def, "decorator_list", no_decorators)) return false;
  const bool rewritten = walk_syntax_tree(state.reader, function_def,
                                          [&](PyObject* node) { return visit_node(state, node); });
  if (!rewritten) return false;
  // Inserted after the walk, at the start of the function's first line: it has nothing to
  // rewrite, and its location is the user's already.
  const FilePosition start = state.source.file_position_of_offset(0);
  Ref import = state.build.package_import({start, start});
  Ref body = node_field(function_def, "body");
  if (!import || !body) return false;
  // Goes in at index 0 so that the alias is bound before any statement that uses it runs.
  return PyList_Insert(body.get(), 0, import.get()) == 0;
}

}  // namespace bq::python
