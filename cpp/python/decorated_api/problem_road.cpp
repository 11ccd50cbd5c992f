/*
 * Turns a decorated function into a rewritten one and runs it against a problem.
 * `desugar_problem_function` drives the steps in sequence: it gathers source, scopes, parameter
 * names and type hints, matches parameters to model items, rewrites the syntax tree, then
 * compiles, executes and calls the result. Helpers signal failure with an empty `Ref`, `nullopt`
 * or `false` and a pending Python error, and the driver stops at the first one. The caller's scope
 * dicts are used twice: copies feed the rewrite through `ClosureEnv`, while `exec` runs in the
 * live ones.
 */
#include "python/decorated_api/problem_road.h"

#include <array>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "binding/dict_walk.h"
#include "binding/extract.h"
#include "binding/panic.h"
#include "binding/ref.h"
#include "binding/text_objects.h"
#include "diagnostics/records/syntax_error.h"
#include "python/decorated_api/desugar_state.h"
#include "python/decorated_api/desugar_visitor.h"
#include "python/decorated_problem_class.h"
#include "python/items/item_objects.h"
#include "python_runtime/decorated_source/source_tokens.h"
#include "python_runtime/diagnostics/raise.h"

namespace bq::python {
namespace {

using binding::Ref;
using diagnostics::SyntaxErrorMessage;

// Raises a road error, which carries no source span; returns nullopt-compatible failure.
bool raise_road_error(SyntaxErrorMessage error) {
  raise_syntax_error({ast::SrcSpan{}, std::move(error)});
  // The constant `false` lets a function returning bool end with `return raise_road_error(...)`;
  // the others return their own empty value after the call.
  return false;
}

// The format "O" would spread a tuple into separate arguments, so `argument` must not be one;
// callers here pass the decorated function or a str.
Ref call_module_function(const char* module, const char* function, PyObject* argument) {
  Ref imported = Ref::steal(PyImport_ImportModule(module));
  if (!imported) return {};
  return Ref::steal(PyObject_CallMethod(imported.get(), function, "O", argument));
}

std::optional<std::string> decorated_text_attribute(PyObject* object, const char* name) {
  Ref value = Ref::steal(PyObject_GetAttrString(object, name));
  if (!value) return std::nullopt;
  return binding::extract_text(value.get());
}

// Some callables have no `__name__`: a `functools.partial` object, for one, gives `nullopt` with
// the AttributeError pending.
std::optional<std::string> decorated_function_name(PyObject* function) {
  return decorated_text_attribute(function, "__name__");
}

// --- The source

struct DecoratedSource {
  std::string given_text;  // as `inspect` handed it over
  // Read from `given_text`, so they describe the text before dedenting.
  std::vector<SourceToken> tokens;
  // Built from the given text, its first line number and its tokens; its `text()` is what the
  // parser gets.
  PythonSource source;
  Ref module;  // the parsed `ast.Module`
};

// "<message> (line <n>, column <m>)", positions within the dedented text.
std::string syntax_error_text(PyObject* error) {
  Ref message = Ref::steal(PyObject_GetAttrString(error, "msg"));
  Ref line = Ref::steal(PyObject_GetAttrString(error, "lineno"));
  Ref column = Ref::steal(PyObject_GetAttrString(error, "offset"));
  // A missing attribute leaves an AttributeError behind, which has to go before further
  // interpreter calls; the empty `Ref` still records the gap.
  PyErr_Clear();
  Ref message_text = Ref::steal(message ? PyObject_Str(message.get()) : PyObject_Str(error));
  std::optional<std::string> text =
      message_text ? binding::extract_text(message_text.get()) : std::nullopt;
  PyErr_Clear();
  std::string result = text.value_or("invalid syntax");
  // Both positions must be ints for the suffix to be added; a `lineno` or `offset` of None leaves
  // the message as it is.
  if (line && PyLong_Check(line.get()) && column && PyLong_Check(column.get())) {
    result += " (line " + std::to_string(PyLong_AsLongLong(line.get())) + ", column " +
              std::to_string(PyLong_AsLongLong(column.get())) + ")";
    PyErr_Clear();
  }
  return result;
}

// The parsed module, or an empty Ref with the SyntaxError of the parse pending.
Ref parse_module(const std::string& text) {
  // Invalid UTF-8 raises UnicodeDecodeError, which is not a SyntaxError, so
  // `read_decorated_source` passes it on instead of reporting a parse failure.
  Ref source =
      Ref::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict"));
  if (!source) return {};
  return call_module_function("ast", "parse", source.get());
}

std::optional<DecoratedSource> read_decorated_source(PyObject* function) {
  Ref source_text = call_module_function("inspect", "getsource", function);
  if (!source_text) return std::nullopt;
  std::optional<std::string> text = binding::extract_text(source_text.get());
  if (!text) return std::nullopt;
  Ref code = Ref::steal(PyObject_GetAttrString(function, "__code__"));
  Ref first_line_object =
      code ? Ref::steal(PyObject_GetAttrString(code.get(), "co_firstlineno")) : Ref();
  if (!first_line_object) return std::nullopt;
  const unsigned long long first_line = PyLong_AsUnsignedLongLong(first_line_object.get());
  // The largest unsigned value is both the error marker and a possible result, so the pending
  // error decides.
  if (first_line == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
  std::optional<std::vector<SourceToken>> tokens = read_source_tokens(*text);
  if (!tokens) return std::nullopt;
  PythonSource source = python_source_new(*text, first_line, *tokens);
  Ref module = parse_module(source.text());
  Ref syntax_error;
  if (!module) {
    if (!PyErr_ExceptionMatches(PyExc_SyntaxError)) return std::nullopt;
    PyObject *type, *value, *traceback;
    // Fetching takes the error out of the interpreter, so the `__name__` lookup below runs with
    // none pending. Normalizing makes `value` an exception instance, whose attributes
    // `syntax_error_text` reads.
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    // `PyErr_Fetch` hands over owned references and the traceback may be null, hence the X form;
    // `value` goes on living in `syntax_error`.
    Py_XDECREF(type);
    Py_XDECREF(traceback);
    syntax_error = Ref::steal(value);
  }
  std::optional<std::string> name = decorated_function_name(function);
  if (!name) return std::nullopt;
  if (syntax_error) {
    raise_road_error({SyntaxErrorMessage::CannotParseDecoratedFunction{
        std::move(*name), syntax_error_text(syntax_error.get())}});
    return std::nullopt;
  }
  return DecoratedSource{std::move(*text), std::move(*tokens), std::move(source),
                         std::move(module)};
}

// --- Scopes

// A copy of a dict whose keys are all str: the mismatch naming 'dict' or 'str' otherwise.
Ref copy_text_keyed_dict(PyObject* object) {
  if (!PyDict_Check(object)) {
    binding::set_type_mismatch(object, "dict");
    return {};
  }
  // The callback stops the walk at the first key that is not a str, with the mismatch set for that
  // key.
  const bool keys_are_text = binding::walk_dict(object, [](PyObject* key, PyObject*) {
    if (PyUnicode_Check(key)) return true;
    binding::set_type_mismatch(key, "str");
    return false;
  });
  if (!keys_are_text) return {};
  // The copy is shallow: later insertions into the caller's dict do not show in it, but the values
  // are the same objects.
  return Ref::steal(PyDict_Copy(object));
}

// The names of a set or frozenset of str.
std::optional<std::unordered_set<std::string>> extract_string_set(PyObject* object) {
  if (!PyAnySet_Check(object)) {
    binding::set_type_mismatch(object, "set");
    return std::nullopt;
  }
  std::unordered_set<std::string> names;
  Ref iterator = Ref::steal(PyObject_GetIter(object));  // a subclass may make this fail
  if (!iterator) return std::nullopt;
  while (Ref item = Ref::steal(PyIter_Next(iterator.get()))) {
    if (!PyUnicode_Check(item.get())) {
      binding::set_type_mismatch(item.get(), "str");
      return std::nullopt;
    }
    std::optional<std::string> text = binding::extract_text(item.get());
    if (!text) return std::nullopt;
    names.insert(std::move(*text));
  }
  // `PyIter_Next` returns null both at the end and on an error, so this check tells a finished set
  // from a failed iteration.
  if (PyErr_Occurred()) return std::nullopt;
  return names;
}

// Fills the closure fields of `env`. After a failure some of them may already be set, so the
// caller has to give up `env`, as `desugar_problem_function` does by returning.
bool read_closure_variables(PyObject* function, ClosureEnv& env) {
  Ref variables = call_module_function("inspect", "getclosurevars", function);
  if (!variables) {
    // `inspect` refuses a free variable whose cell is still empty.
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) return false;
    // The ValueError gives way to a road error naming the function; other exceptions were passed
    // on unchanged above.
    PyErr_Clear();
    std::optional<std::string> name = decorated_function_name(function);
    if (!name) return false;
    return raise_road_error({SyntaxErrorMessage::InvalidDecoratedFunction{std::move(*name)}});
  }
  const std::array<std::pair<const char*, Ref*>, 3> tables{{
      {"globals", &env.closure_globals},
      {"nonlocals", &env.closure_nonlocals},
      {"builtins", &env.closure_builtins},
  }};
  for (const auto& [name, table] : tables) {
    Ref value = Ref::steal(PyObject_GetAttrString(variables.get(), name));
    if (!value) return false;
    *table = copy_text_keyed_dict(value.get());
    if (!*table) return false;
  }
  // `unbound` is a set of names rather than a dict, so it takes its own extraction instead of a
  // row in the table above.
  Ref unbound = Ref::steal(PyObject_GetAttrString(variables.get(), "unbound"));
  if (!unbound) return false;
  std::optional<std::unordered_set<std::string>> names = extract_string_set(unbound.get());
  if (!names) return false;
  env.closure_unbound = std::move(*names);
  return true;
}

// builtins.globals() or builtins.locals(): the scopes of the frame applying the decorator.
Ref caller_scope(const char* which) {
  // C++ code has no Python frame of its own, so these builtins see the running Python frame. At
  // module level `globals` and `locals` give the same dict; inside a function they give two
  // different ones.
  Ref builtins = Ref::steal(PyImport_ImportModule("builtins"));
  if (!builtins) return {};
  Ref scope = Ref::steal(PyObject_CallMethod(builtins.get(), which, nullptr));
  if (scope && !PyDict_Check(scope.get())) {
    binding::set_type_mismatch(scope.get(), "dict");
    return {};
  }
  return scope;
}

// --- Parameters

std::optional<std::vector<std::string>> decorated_parameter_names(PyObject* function) {
  // The order of the names matters, because the first one stands for the problem: `def f(p, x, y)`
  // yields `p`, `x`, `y`.
  Ref signature = call_module_function("inspect", "signature", function);
  if (!signature) return std::nullopt;
  Ref parameters = Ref::steal(PyObject_GetAttrString(signature.get(), "parameters"));
  if (!parameters) return std::nullopt;
  // `parameters` is a read-only mapping proxy, which a dict check would refuse.
  if (!PyMapping_Check(parameters.get())) {
    binding::set_type_mismatch(parameters.get(), "Mapping");
    return std::nullopt;
  }
  Ref keys = Ref::steal(PyMapping_Keys(parameters.get()));
  if (!keys) return std::nullopt;
  std::vector<std::string> names;
  for (Py_ssize_t k = 0; k < PyList_GET_SIZE(keys.get()); ++k) {
    std::optional<std::string> name = binding::extract_text(PyList_GET_ITEM(keys.get(), k));
    if (!name) return std::nullopt;
    names.push_back(std::move(*name));
  }
  return names;
}

// What each argument of the function is: the problem, or an item of one of four kinds.
enum class ItemKind { kProblem, kDecisionVar, kPlaceholder, kCategoryLabel, kNamedExpr };

// The switch has no default label, so a compiler with switch warnings can report a kind added
// without a class. The abort is reached for a value outside the enumerators.
binding::ClassDescription& annotation_class(ItemKind kind) {
  switch (kind) {
    case ItemKind::kProblem:
      return decorated_problem_class;
    case ItemKind::kDecisionVar:
      return decision_var_class;
    case ItemKind::kPlaceholder:
      return placeholder_class;
    case ItemKind::kCategoryLabel:
      return category_label_class;
    case ItemKind::kNamedExpr:
      return named_expr_class;
  }
  binding::abort_call("an item kind without a class");
}

// An argument on its way into the call tuple: `object` is owned here until
// `bind_decorated_parameters` releases it, and `kind` selects the class that its annotation must
// be.
struct MatchedArgument {
  std::string name;
  Ref object;
  ItemKind kind;
};

// The item of the problem named `name` as a new Python object: decision variables first, then
// placeholders, category labels and named expressions. g++ 12 takes the inactive vector
// alternative in the inlined copy of a placeholder's key set for uninitialized (a false
// -Wmaybe-uninitialized); nothing else is excused.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::optional<MatchedArgument> match_item(const std::string& name, const model::Namespace& ns) {
  const support::Symbol symbol = support::Symbol::find(name);
  const auto matched = [&](PyObject* object, ItemKind kind) -> std::optional<MatchedArgument> {
    // A null object means that building it failed. Returning here keeps that error pending instead
    // of replacing it with the unknown-variable one.
    if (object == nullptr) return std::nullopt;
    return MatchedArgument{name, Ref::steal(object), kind};
  };
  // A name without a valid symbol skips the four lookups and ends in the unknown-variable error.
  if (symbol.valid()) {
    if (const auto* var = ns.decision_vars().find(symbol))
      return matched(new_decision_var_object(var->inner, var->src_span), ItemKind::kDecisionVar);
    if (const auto* placeholder = ns.placeholders().find(symbol))
      return matched(new_placeholder_object(placeholder->inner, placeholder->src_span),
                     ItemKind::kPlaceholder);
    if (const auto* label = ns.category_labels().find(symbol))
      return matched(new_category_label_object(*label), ItemKind::kCategoryLabel);
    if (const auto* named = ns.named_exprs().find(symbol))
      return matched(new_named_expr_object(named->inner, named->src_span), ItemKind::kNamedExpr);
  }
  raise_road_error({SyntaxErrorMessage::DecoratedFunctionUnknownVariable{name}});
  return std::nullopt;
}
#pragma GCC diagnostic pop

// The annotation of a parameter, when present, must be the very class of its argument's kind.
bool check_annotation(PyObject* hints, const std::string& name, ItemKind kind) {
  Ref key =
      Ref::steal(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
  if (!key) return false;
  PyObject* hint = PyDict_GetItemWithError(hints, key.get());
  // Null without a pending error means that the parameter has no annotation, which is accepted.
  if (hint == nullptr) return !PyErr_Occurred();
  PyTypeObject* expected = binding::class_object(annotation_class(kind));
  if (expected == nullptr) return false;
  // The comparison is by identity, so a subclass or an `Optional[...]` of the right class does not
  // pass.
  if (hint == reinterpret_cast<PyObject*>(expected)) return true;
  // `hint` is borrowed from the dict and `PyObject_Str` can run Python code, so a reference is
  // held across that call.
  const Ref held = Ref::new_ref(hint);
  Ref actual = Ref::steal(PyObject_Str(held.get()));
  std::optional<std::string> actual_text =
      actual ? binding::extract_text(actual.get()) : std::nullopt;
  if (!actual_text) return false;
  Ref expected_name =
      Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(expected), "__name__"));
  Ref expected_str = expected_name ? Ref::steal(PyObject_Str(expected_name.get())) : Ref();
  std::optional<std::string> expected_text =
      expected_str ? binding::extract_text(expected_str.get()) : std::nullopt;
  if (!expected_text) return false;
  // For a placeholder `x` annotated as `int`, the error carries `x`, the `__name__` of the
  // placeholder class and "<class 'int'>".
  return raise_road_error({SyntaxErrorMessage::DecoratedFunctionParameterKindMismatch{
      name, std::move(*expected_text), std::move(*actual_text)}});
}

struct ParameterBinding {
  std::string problem_parameter;
  Ref arguments;  // a tuple: the problem, then one item per further parameter
};

// Matches every further parameter to an item, hands the problem's borrow back, then checks
// the annotations.
std::optional<ParameterBinding> bind_decorated_parameters(PyObject* problem, PyObject* hints,
                                                          const std::vector<std::string>& names,
                                                          BorrowedPayload<ProblemPayload> borrow) {
  if (names.empty()) {
    raise_road_error({SyntaxErrorMessage::DecoratedFunctionMissingProblemArgument{}});
    return std::nullopt;
  }
  std::vector<MatchedArgument> chain;
  // With the names `p` and `x`, slot 0 is the problem itself, whatever `p` is called, and slot 1
  // is the model item `x`.
  chain.push_back({names.front(), Ref::new_ref(problem), ItemKind::kProblem});
  // Matching reads the problem's namespace through `borrow`, so it has to finish before the borrow
  // is returned. It also means that an unknown name is reported ahead of a wrong annotation.
  for (std::size_t k = 1; k < names.size(); ++k) {
    std::optional<MatchedArgument> item = match_item(names[k], borrow->problem.namespace_);
    if (!item) return std::nullopt;
    chain.push_back(std::move(*item));
  }
  borrow = {};  // the body may use the problem
  Ref arguments = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(chain.size())));
  if (!arguments) return std::nullopt;
  for (std::size_t k = 0; k < chain.size(); ++k) {
    if (!check_annotation(hints, chain[k].name, chain[k].kind)) return std::nullopt;
    // The macro steals the reference, so `release` gives up the one held by the chain. If a later
    // annotation fails, the remaining slots are still null, which tuple destruction accepts.
    PyTuple_SET_ITEM(arguments.get(), static_cast<Py_ssize_t>(k), chain[k].object.release());
  }
  return ParameterBinding{names.front(), std::move(arguments)};
}

// --- Compiling and running

// The one statement of the parsed module, when it is a plain (non-async) function definition.
Ref single_function_definition(PyObject* module, const SyntaxBuilder& build) {
  Ref body = node_field(module, "body");
  if (!body) return {};
  // The size test must come before the item access, as `PyList_GET_ITEM` does not check bounds. A
  // lambda assigned to a name fails the class test, since its statement is an assignment.
  if (!PyList_Check(body.get()) || PyList_GET_SIZE(body.get()) != 1 ||
      !build.is(PyList_GET_ITEM(body.get(), 0), build.function_def_class())) {
    raise_road_error({SyntaxErrorMessage::DecoratedObjectNotFunction{}});
    return {};
  }
  // This is the node that the module itself holds, not a copy, so changes made to it reach the
  // tree that gets compiled.
  return Ref::new_ref(PyList_GET_ITEM(body.get(), 0));
}

// Looks the function up in the `builtins` module, so a user's global called `compile` or `exec`
// does not shadow it. The arguments are borrowed and must not be null.
Ref builtin_call(const char* function, std::initializer_list<PyObject*> arguments) {
  Ref builtins = Ref::steal(PyImport_ImportModule("builtins"));
  Ref callable = builtins ? Ref::steal(PyObject_GetAttrString(builtins.get(), function)) : Ref();
  if (!callable) return {};
  return Ref::steal(
      PyObject_Vectorcall(callable.get(), std::data(arguments), arguments.size(), nullptr));
}

// Compiles the rewritten module under the user's file name, executes it in the caller's
// scopes and returns the function it defines under `defined_name`; the module is dropped.
Ref define_rewritten_function(Ref& module, const std::string& source_file,
                              const std::string& defined_name, PyObject* caller_globals,
                              PyObject* caller_locals) {
  Ref file = Ref::steal(binding::new_text(source_file));
  Ref mode = Ref::steal(PyUnicode_FromString("exec"));
  if (!file || !mode) return {};
  Ref code = builtin_call("compile", {module.get(), file.get(), mode.get()});
  if (!code) return {};
  // `module` refers to the caller's field, so this drops the caller's reference too; the code
  // object no longer needs the tree.
  module.reset();
  // An enclosing function's names reach the function compiled at module level as globals.
  if (PyDict_Update(caller_globals, caller_locals) < 0) return {};
  // With two separate dicts, `exec` binds the `def` in `caller_locals`, while the new function
  // looks up its free names in `caller_globals`. That is why the locals were merged into the
  // globals first, and why the result is read from the locals.
  Ref executed = builtin_call("exec", {code.get(), caller_globals, caller_locals});
  if (!executed) return {};
  Ref key = Ref::steal(binding::new_text(defined_name));
  if (!key) return {};
  // Read back as the scope's own code reads a name: a locals mapping that did not keep the
  // definition fails as its lookup does (KeyError).
  return Ref::steal(PyObject_GetItem(caller_locals, key.get()));
}

}  // namespace

std::optional<std::string> desugar_problem_function(PyObject* problem, PyObject* function,
                                                    BorrowedPayload<ProblemPayload> borrow) {
  Ref file_object = call_module_function("inspect", "getsourcefile", function);
  if (!file_object) return std::nullopt;
  std::optional<std::string> source_file = binding::extract_text(file_object.get());
  if (!source_file) return std::nullopt;
  std::optional<DecoratedSource> decorated = read_decorated_source(function);
  if (!decorated) return std::nullopt;
  std::optional<std::string> name = decorated_function_name(function);
  if (!name) return std::nullopt;
  Ref caller_globals = caller_scope("globals");
  if (!caller_globals) return std::nullopt;
  Ref caller_locals = caller_scope("locals");
  if (!caller_locals) return std::nullopt;
  ClosureEnv env;
  if (!read_closure_variables(function, env)) return std::nullopt;
  std::optional<std::vector<std::string>> parameters = decorated_parameter_names(function);
  if (!parameters) return std::nullopt;
  // `get_type_hints` resolves annotations written as strings, so `check_annotation` can compare
  // classes.
  Ref hints = call_module_function("typing", "get_type_hints", function);
  if (!hints) return std::nullopt;
  if (!PyDict_Check(hints.get())) {
    binding::set_type_mismatch(hints.get(), "dict");
    return std::nullopt;
  }
  // Ownership of the borrow moves into this call, so the problem's payload must not be reached
  // through `borrow` afterwards.
  std::optional<ParameterBinding> binding =
      bind_decorated_parameters(problem, hints.get(), *parameters, std::move(borrow));
  if (!binding) return std::nullopt;
  // The copies are taken before `define_rewritten_function` merges and executes in the live dicts,
  // so the rewrite works on the scopes as they were.
  env.caller_globals = copy_text_keyed_dict(caller_globals.get());
  if (!env.caller_globals) return std::nullopt;
  env.caller_locals = copy_text_keyed_dict(caller_locals.get());
  if (!env.caller_locals) return std::nullopt;
  env.problem_parameter = binding->problem_parameter;

  std::optional<SyntaxTreeReader> reader = SyntaxTreeReader::create();
  if (!reader) return std::nullopt;
  // The package alias is chosen from `env`, so the scopes and the problem parameter have to be
  // filled in first.
  std::optional<SyntaxBuilder> build =
      SyntaxBuilder::create(reader->ast_module(), choose_package_alias(env));
  if (!build) return std::nullopt;
  Ref definition = single_function_definition(decorated->module.get(), *build);
  if (!definition) return std::nullopt;
  // The name comes from the `def` statement, because that is what `exec` binds. If `f.__name__`
  // was set to "g", the lookup uses "f" while the caller gets "g" back.
  Ref defined_name_object = node_field(definition.get(), "name");
  std::optional<std::string> defined_name =
      defined_name_object ? binding::extract_text(defined_name_object.get()) : std::nullopt;
  if (!defined_name) return std::nullopt;
  // The text and the tokens belong together: the tokens were read from this text, not from the
  // dedented one.
  const ClauseKeywords clauses(decorated->given_text, decorated->source.first_line(),
                               decorated->tokens);
  DesugarState state{env, *build, clauses, decorated->source, *reader};
  if (!rewrite_decorated_function(state, definition.get())) return std::nullopt;

  Ref rewritten = define_rewritten_function(decorated->module, *source_file, *defined_name,
                                            caller_globals.get(), caller_locals.get());
  if (!rewritten) return std::nullopt;
  // The tuple supplies the positional arguments. The body's return value is dropped; a null result
  // means that it raised.
  Ref result = Ref::steal(PyObject_Call(rewritten.get(), binding->arguments.get(), nullptr));
  if (!result) return std::nullopt;
  return name;
}

}  // namespace bq::python
