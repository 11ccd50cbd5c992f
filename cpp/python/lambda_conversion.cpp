// Python callables as lambda expressions: the callable is called once with one fresh free
// variable per parameter, and its result, converted, is closed over those variables.
#include <string>
#include <vector>

#include "ast/binders.h"
#include "ast/build.h"
#include "binding/ref.h"
#include "diagnostics/records/argument_error.h"
#include "python/expression_like.h"
#include "python/expression_object.h"
#include "python_runtime/diagnostics/raise.h"
#include "support/interner.h"
#include "support/random.h"

namespace bq::python {
namespace {

using ast::LatexPhase;
using binding::Ref;
using Pattern = ast::Pattern<LatexPhase>;

bool is_mapping(PyObject* object) {
  if (PyDict_Check(object)) return true;
  Ref abc = Ref::steal(PyImport_ImportModule("collections.abc"));
  if (!abc) return false;
  Ref mapping = Ref::steal(PyObject_GetAttrString(abc.get(), "Mapping"));
  if (!mapping) return false;
  const int is_instance = PyObject_IsInstance(object, mapping.get());
  if (is_instance < 0) PyErr_Clear();
  return is_instance == 1;
}

// The parameters of a plain function that takes positional ones only, straight from its code
// (what its signature lists, without building the signature); nothing for any other callable,
// and for a function that says its signature or wraps another.
std::optional<std::vector<support::Symbol>> plain_parameter_names(PyObject* callable) {
  if (!PyFunction_Check(callable)) return std::nullopt;
  PyObject* attributes = reinterpret_cast<PyFunctionObject*>(callable)->func_dict;
  if (attributes != nullptr && PyDict_GET_SIZE(attributes) > 0) return std::nullopt;
  auto* code = reinterpret_cast<PyCodeObject*>(PyFunction_GetCode(callable));
  if (code->co_argcount == 0 || code->co_kwonlyargcount != 0 ||
      (code->co_flags & (CO_VARARGS | CO_VARKEYWORDS)) != 0)
    return std::nullopt;
  Ref variables = Ref::steal(PyCode_GetVarnames(code));
  if (!variables || !PyTuple_Check(variables.get()) ||
      PyTuple_GET_SIZE(variables.get()) < code->co_argcount) {
    PyErr_Clear();
    return std::nullopt;
  }
  std::vector<support::Symbol> names;
  for (int k = 0; k < code->co_argcount; ++k) {
    const char* text = PyUnicode_AsUTF8(PyTuple_GET_ITEM(variables.get(), k));
    if (text == nullptr) {
      PyErr_Clear();
      return std::nullopt;
    }
    names.push_back(support::Symbol::intern(text));
  }
  return names;
}

// The names of the callable's parameters in signature order; nullopt with the error set.
std::optional<std::vector<support::Symbol>> parameter_names(PyObject* callable) {
  if (auto plain = plain_parameter_names(callable)) return plain;
  Ref inspect = Ref::steal(PyImport_ImportModule("inspect"));
  if (!inspect) return std::nullopt;
  Ref signature = Ref::steal(PyObject_CallMethod(inspect.get(), "signature", "O", callable));
  if (!signature) return std::nullopt;
  Ref parameters = Ref::steal(PyObject_GetAttrString(signature.get(), "parameters"));
  if (!parameters) return std::nullopt;
  if (!is_mapping(parameters.get())) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of 'Mapping'",
                 _PyType_Name(Py_TYPE(parameters.get())));
    return std::nullopt;
  }
  const Py_ssize_t count = PyMapping_Size(parameters.get());
  if (count < 0) return std::nullopt;
  if (count == 0) {
    raise_argument_error({diagnostics::ArgumentErrorMessage::CallableWithoutArguments{}});
    return std::nullopt;
  }
  Ref keys = Ref::steal(PyMapping_Keys(parameters.get()));
  if (!keys) return std::nullopt;
  std::vector<support::Symbol> names;
  for (Py_ssize_t k = 0; k < PyList_GET_SIZE(keys.get()); ++k) {
    PyObject* key = PyList_GET_ITEM(keys.get(), k);
    if (!PyUnicode_Check(key)) {
      PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of 'str'",
                   _PyType_Name(Py_TYPE(key)));
      return std::nullopt;
    }
    const char* text = PyUnicode_AsUTF8(key);
    if (text == nullptr) return std::nullopt;
    names.push_back(support::Symbol::intern(text));
  }
  return names;
}

ast::PatternRef<LatexPhase> variable_pattern(support::Symbol name, std::uint64_t position) {
  Pattern::BVar variable{position, ast::located(ast::IrrelevantName{name}), {}};
  return ast::PatternRef<LatexPhase>(ast::located(Pattern(std::move(variable))));
}

}  // namespace

std::optional<ExpressionTree> lambda_from_callable(PyObject* callable, CallSite& site) {
  std::optional<std::vector<support::Symbol>> names = parameter_names(callable);
  if (!names) return std::nullopt;
  // Seeded once: a family defined in a loop converts a lambda per definition, and reading the
  // system's entropy each time cost a system call (the names are checked fresh below anyway).
  thread_local support::Xoshiro256StarStar generator = support::Xoshiro256StarStar::from_entropy();
  std::vector<support::Symbol> fresh;
  // The fresh names live while an expression names them: once the body is closed over them,
  // only what the callable kept of its arguments does.
  std::vector<support::SymbolLease> leases;
  Ref arguments = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(names->size())));
  if (!arguments) return std::nullopt;
  for (std::size_t k = 0; k < names->size(); ++k) {
    std::optional<support::SymbolLease> lease;
    while (!lease) {
      std::string text(names->at(k).text());
      text += '_';
      text += std::to_string(generator.next64());
      lease = support::Symbol::intern_leased(text);
    }
    fresh.push_back(lease->symbol());
    leases.push_back(*lease);
    PyObject* argument = wrap_expression(
        ast::located_expr<LatexPhase>(ast::LatexExpr::FVar{fresh.back(), {}, std::move(*lease)}));
    if (argument == nullptr) return std::nullopt;
    PyTuple_SET_ITEM(arguments.get(), static_cast<Py_ssize_t>(k), argument);
  }
  Ref result = Ref::steal(names->size() == 1
                              ? PyObject_CallOneArg(callable, PyTuple_GET_ITEM(arguments.get(), 0))
                              : PyObject_Call(callable, arguments.get(), nullptr));
  if (!result) return std::nullopt;
  std::optional<ExpressionTree> body = extract_expression_like(result.get(), site);
  if (!body) return std::nullopt;
  ExpressionTree closed = ast::abstract_free_vars_located<LatexPhase>(**body, 0, fresh);
  ast::PatternRef<LatexPhase> pattern = [&] {
    if (names->size() == 1) return variable_pattern(names->front(), 0);
    std::vector<ast::PatternRef<LatexPhase>> members;
    for (std::size_t k = 0; k < names->size(); ++k)
      members.push_back(variable_pattern(names->at(k), k));
    return ast::PatternRef<LatexPhase>(
        ast::located(Pattern(Pattern::Tuple{std::move(members), {}})));
  }();
  return ast::located_expr(ast::build::lam(std::move(pattern), std::nullopt, std::move(closed)),
                           site.span());
}

}  // namespace bq::python
