// Making the interpreter's syntax-tree nodes for the rewrite of a decorated function: the
// classes of the `ast` module it reads and builds, and constructors that place every new node
// at a given range of the user's file. Each constructor returns the new node, or an empty Ref
// with the Python error set. Call with the interpreter lock held.
#pragma once

#include <Python.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "binding/ref.h"
#include "python_runtime/decorated_source/python_source.h"

namespace bq::python {

// A name bound by a loop target, with the range of its occurrence there.
struct BoundName {
  std::string id;
  FileRange range;
};

class SyntaxBuilder {
 public:
  // The classes of the running interpreter's `ast` module; nullopt with the Python error set
  // when one is missing.
  static std::optional<SyntaxBuilder> create(PyObject* ast_module, std::string package_alias);

  bool is(PyObject* node, PyObject* cls) const {
    return Py_TYPE(node) == reinterpret_cast<PyTypeObject*>(cls);
  }
  PyObject* name_class() const { return name_.get(); }
  PyObject* attribute_class() const { return attribute_.get(); }
  PyObject* call_class() const { return call_.get(); }
  PyObject* tuple_class() const { return tuple_.get(); }
  PyObject* list_comp_class() const { return list_comp_.get(); }
  PyObject* generator_class() const { return generator_.get(); }
  PyObject* assign_class() const { return assign_.get(); }
  PyObject* ann_assign_class() const { return ann_assign_.get(); }
  PyObject* function_def_class() const { return function_def_.get(); }
  const std::string& package_alias() const { return package_alias_; }

  binding::Ref name(std::string_view id, const FileRange& range) const;
  binding::Ref attribute(binding::Ref value, std::string_view attr, const FileRange& range) const;
  binding::Ref call(binding::Ref func, binding::Ref args, binding::Ref keywords,
                    const FileRange& range) const;
  // A call of the package function `function` through the alias; name, attribute and call all
  // at `range`.
  binding::Ref module_call(std::string_view function, std::vector<binding::Ref> args,
                           const FileRange& range) const;
  // A lambda with one positional parameter per name (each at its name's range) and `body`.
  binding::Ref lambda(const std::vector<BoundName>& parameters, binding::Ref body,
                      const FileRange& range) const;
  // A tuple of name nodes in load context.
  binding::Ref name_tuple(const std::vector<BoundName>& names, const FileRange& range) const;
  binding::Ref keyword(std::string_view arg, binding::Ref value, const FileRange& range) const;
  binding::Ref string_constant(std::string_view value, const FileRange& range) const;
  // `import brevanquist as <alias>`, the statement and its alias at `range`.
  binding::Ref package_import(const FileRange& range) const;

 private:
  SyntaxBuilder() = default;
  binding::Ref located(binding::Ref node, const FileRange& range) const;
  binding::Ref load() const;

  binding::Ref name_, attribute_, call_, tuple_, list_comp_, generator_, assign_, ann_assign_,
      function_def_, lambda_, arguments_, arg_, keyword_, constant_, import_, alias_, load_;
  std::string package_alias_;
};

// A new list holding the given objects, or an empty Ref with the Python error set.
binding::Ref list_of(std::vector<binding::Ref> items);
// The text of a str object (an identifier); nullopt with the Python error set.
std::optional<std::string> identifier_text(PyObject* object);

}  // namespace bq::python
