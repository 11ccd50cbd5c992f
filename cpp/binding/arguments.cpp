/*
 * Matches the arguments of a Python call to the parameters of a Signature. Both bind_arguments
 * overloads bring their calling convention to one layout, positional values plus parallel keyword
 * names and values, and hand it to bind_core, which fills the slots and checks them. A failed
 * binding returns false with a Python error set. Bound values are borrowed, so the caller's
 * arguments must outlive the BoundArguments.
 */
#include "binding/arguments.h"

#include <string>
#include <vector>

#include "binding/ref.h"

namespace bq::binding {
namespace {

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'"
std::string quoted_name_list(const std::vector<const char*>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      if (names.size() == 2) {
        text += " and ";
      } else {
        text += i + 1 == names.size() ? ", and " : ", ";
      }
    }
    text += '\'';
    text += names[i];
    text += '\'';
  }
  return text;
}

bool report_missing(const Signature& signature, const std::vector<const char*>& names,
                    const char* kind) {
  const std::string list = quoted_name_list(names);
  PyErr_Format(PyExc_TypeError, "%s() missing %zu required %s %s: %s", signature.function_name,
               names.size(), kind, names.size() == 1 ? "argument" : "arguments", list.c_str());
  return false;
}

bool report_surplus(const Signature& signature, std::size_t positional, Py_ssize_t given) {
  // Counts the leading required parameters. With a and b required, c optional and four values
  // given, required is 2 and positional is 3, so the text reads "takes from 2 to 3 positional
  // arguments but 4 were given".
  std::size_t required = 0;
  while (required < positional && signature.parameters[required]->requirement == kRequired)
    ++required;
  const char* verb = given == 1 ? "was" : "were";
  if (required == positional) {
    PyErr_Format(PyExc_TypeError, "%s() takes %zu positional arguments but %zd %s given",
                 signature.function_name, positional, given, verb);
  } else {
    PyErr_Format(PyExc_TypeError,
                 "%s() takes from %zu to %zu positional arguments but %zd %s given",
                 signature.function_name, required, positional, given, verb);
  }
  return false;
}

// The index of the parameter named `keyword`, or -1.
Py_ssize_t find_parameter(const Signature& signature, PyObject* keyword) {
  Py_ssize_t length = 0;
  const char* text = PyUnicode_AsUTF8AndSize(keyword, &length);
  // A keyword without a UTF-8 form, such as one with a lone surrogate, cannot match a name; the
  // error is cleared so that the caller treats it as any unknown keyword.
  if (text == nullptr) {
    PyErr_Clear();
    return -1;
  }
  const std::string_view name(text, static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < signature.parameters.size(); ++i) {
    if (name == signature.parameters[i]->name) return static_cast<Py_ssize_t>(i);
  }
  return -1;
}

}  // namespace

// For the vectorcall layout, where keyword values follow the positional ones in the same array.
// `nargs` must be the plain count, without the offset flag, or `args + nargs` points past the
// values.
bool bind_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
                    PyObject* kwnames, BoundArguments& bound) {
  return bind_core(signature, args, nargs, kwnames, args + nargs, bound);
}

bool bind_arguments(const Signature& signature, PyObject* args, PyObject* kwargs,
                    BoundArguments& bound) {
  PyObject* const* positional = &PyTuple_GET_ITEM(args, 0);
  const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
  // Without keywords, neither the tuple nor the vector is allocated.
  if (kwargs == nullptr || PyDict_GET_SIZE(kwargs) == 0) {
    return bind_core(signature, positional, nargs, nullptr, nullptr, bound);
  }
  Ref kwnames = Ref::steal(PyTuple_New(PyDict_GET_SIZE(kwargs)));
  if (!kwnames) return false;
  std::vector<PyObject*> kwvalues;
  kwvalues.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(kwargs)));
  Py_ssize_t position = 0, index = 0;
  PyObject *key, *value;
  while (PyDict_Next(kwargs, &position, &key, &value)) {
    // PyTuple_SET_ITEM takes over a reference, hence the new one for the key. The values stay
    // borrowed from kwargs, and index k must mean the same keyword in both containers.
    PyTuple_SET_ITEM(kwnames.get(), index++, Py_NewRef(key));
    kwvalues.push_back(value);
  }
  return bind_core(signature, positional, nargs, kwnames.get(), kwvalues.data(), bound);
}

bool bind_core(const Signature& signature, PyObject* const* args, Py_ssize_t nargs,
               PyObject* kwnames, PyObject* const* kwvalues, BoundArguments& bound) {
  // A null slot means "not given" in the duplicate and missing checks below, so values from an
  // earlier binding must be cleared first.
  bound.values_.fill(nullptr);
  bound.rest_ = {};
  const std::size_t positional = signature.positional_count();
  const auto given = static_cast<std::size_t>(nargs);
  if (given > positional) {
    if (!signature.variadic()) return report_surplus(signature, positional, nargs);
    bound.rest_ = std::span<PyObject* const>(args + positional, given - positional);
  }
  const std::size_t taken = given < positional ? given : positional;
  for (std::size_t i = 0; i < taken; ++i) bound.values_[i] = args[i];

  const Py_ssize_t keyword_count = kwnames != nullptr ? PyTuple_GET_SIZE(kwnames) : 0;
  for (Py_ssize_t k = 0; k < keyword_count; ++k) {
    PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
    const Py_ssize_t index = find_parameter(signature, keyword);
    if (index < 0) {
      // A signature with dropped_keywords set ignores unknown keywords instead of failing.
      if (signature.dropped_keywords != nullptr) continue;
      PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'",
                   signature.function_name, keyword);
      return false;
    }
    // Tested before the duplicate check, so passing a positional-only parameter both ways reports
    // this error.
    if (static_cast<std::size_t>(index) < signature.positional_only_count()) {
      PyErr_Format(PyExc_TypeError,
                   "%s() got some positional-only arguments passed as keyword arguments: '%s'",
                   signature.function_name, signature.parameters[index]->name);
      return false;
    }
    // Catches f(1, a=2) when a is the first parameter, since the positional pass has already
    // filled slot 0.
    if (bound.values_[index] != nullptr) {
      PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%s'",
                   signature.function_name, signature.parameters[index]->name);
      return false;
    }
    bound.values_[index] = kwvalues[k];
  }

  // Missing names are gathered so that one error lists them all. Positional parameters are
  // reported before keyword-only ones, and an optional parameter that was not given stays null on
  // success.
  std::vector<const char*> missing;
  for (std::size_t i = 0; i < positional; ++i) {
    if (bound.values_[i] == nullptr && signature.parameters[i]->requirement == kRequired) {
      missing.push_back(signature.parameters[i]->name);
    }
  }
  if (!missing.empty()) return report_missing(signature, missing, "positional");
  for (std::size_t i = positional; i < signature.parameters.size(); ++i) {
    if (bound.values_[i] == nullptr && signature.parameters[i]->requirement == kRequired) {
      missing.push_back(signature.parameters[i]->name);
    }
  }
  if (!missing.empty()) return report_missing(signature, missing, "keyword");
  return true;
}

// Returns a new tuple with its own reference to each surplus value, or nullptr with the error set;
// without surplus values the tuple is empty.
PyObject* rest_as_tuple(const BoundArguments& bound) {
  const auto rest = bound.rest();
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(rest.size()));
  if (tuple == nullptr) return nullptr;
  for (std::size_t i = 0; i < rest.size(); ++i)
    PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), Py_NewRef(rest[i]));
  return tuple;
}

void note_while_processing(const char* parameter) {
  PyObject *type, *value, *traceback;
  // The pending error is taken out first because the calls below must not run with one set.
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) return;
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr) {
    Ref note = Ref::steal(PyUnicode_FromFormat("while processing '%s'", parameter));
    Ref result = note ? Ref::steal(PyObject_CallMethod(value, "add_note", "O", note.get())) : Ref();
    // If the note cannot be added, as before Python 3.11 where add_note does not exist, that
    // failure is discarded and the original error is restored without it.
    if (!result) PyErr_Clear();
  }
  PyErr_Restore(type, value, traceback);
}

}  // namespace bq::binding
