/*
 * Reads and rewrites `ast` nodes without knowing their classes, using the `_fields` and
 * `_attributes` that each class declares. The reader works these out once per class and caches
 * them, with the fields already in visiting order. Child collection and the location check both
 * draw on that cache. Relocation walks a tree with the reader and overwrites each located node's
 * positions in place, so it must run once per tree.
 */
#include "python_runtime/decorated_source/syntax_tree.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace bq::python {
namespace {

using binding::Ref;

// Line and column alternate, start before end. The range built in read_node_location and the steps
// of two in relocate_node depend on this order.
constexpr std::array<const char*, 4> kLocationAttributes{"lineno", "col_offset", "end_lineno",
                                                         "end_col_offset"};

bool field_is(PyObject* name, const char* text) {
  return PyUnicode_CompareWithASCIIString(name, text) == 0;
}

// Puts the fields into visiting order: decorators and type parameters first, a return
// annotation right before the body, comprehension clauses before the element.
void order_fields(std::vector<Ref>& fields) {
  // A function definition with the fields name, args, body, decorator_list, returns, type_comment,
  // type_params sorts to decorator_list, type_params, name, args, body, returns, type_comment. The
  // step after the sort then gives args, returns, body.
  auto rank = [](PyObject* name) {
    if (field_is(name, "decorator_list") || field_is(name, "type_params")) return 0;
    if (field_is(name, "generators")) return 0;
    return 1;
  };
  // The sort must be stable, so that fields of equal rank keep the class's own order.
  std::stable_sort(fields.begin(), fields.end(),
                   [&](const Ref& a, const Ref& b) { return rank(a.get()) < rank(b.get()); });
  auto returns = std::find_if(fields.begin(), fields.end(),
                              [](const Ref& name) { return field_is(name.get(), "returns"); });
  auto body = std::find_if(fields.begin(), fields.end(),
                           [](const Ref& name) { return field_is(name.get(), "body"); });
  // The rotation puts `returns` in the place of `body` and shifts `body`, and whatever lay between
  // them, one place right. Classes with just one of the two fields, such as Lambda, are left
  // alone.
  if (returns != fields.end() && body != fields.end() && body < returns) {
    std::rotate(body, returns, returns + 1);
  }
}

std::optional<std::uint64_t> read_position_value(PyObject* node, const char* name) {
  Ref value = Ref::steal(PyObject_GetAttrString(node, name));
  if (!value) return std::nullopt;
  const unsigned long long number = PyLong_AsUnsignedLongLong(value.get());
  // The largest unsigned value doubles as the error marker, so the pending error decides. None or
  // another non-int raises TypeError, a negative int OverflowError.
  if (number == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
  return number;
}

bool write_position_value(PyObject* node, const char* name, std::uint64_t value) {
  Ref number = Ref::steal(PyLong_FromUnsignedLongLong(value));
  return number && PyObject_SetAttrString(node, name, number.get()) == 0;
}

}  // namespace

std::optional<SyntaxTreeReader> SyntaxTreeReader::create() {
  Ref ast = Ref::steal(PyImport_ImportModule("ast"));
  if (!ast) return std::nullopt;
  Ref node_class = Ref::steal(PyObject_GetAttrString(ast.get(), "AST"));
  if (!node_class) return std::nullopt;
  // is_node casts this object to a PyTypeObject, which is valid only for a real class.
  if (!PyType_Check(node_class.get())) {
    PyErr_SetString(PyExc_TypeError, "ast.AST is not a class");
    return std::nullopt;
  }
  SyntaxTreeReader reader(std::move(ast), std::move(node_class));
  for (std::size_t k = 0; k < kLocationAttributes.size(); ++k) {
    // The names are made once here, so that relocating a large tree does not build new str objects
    // for every attribute access.
    reader.location_names_[k] = Ref::steal(PyUnicode_InternFromString(kLocationAttributes[k]));
    if (!reader.location_names_[k]) return std::nullopt;
  }
  return reader;
}

bool SyntaxTreeReader::is_node(PyObject* object) const {
  // Instances of subclasses count too. The check runs no Python code and cannot raise.
  return PyObject_TypeCheck(object, reinterpret_cast<PyTypeObject*>(node_class_.get()));
}

// Returns the cached entry of the node's class, or nullptr with the Python error set. An entry is
// stored only once it is complete, so a failed reading is tried again next time. The pointer stays
// valid as the cache grows, because an unordered_map does not move its elements when it rehashes.
const SyntaxTreeReader::ClassFields* SyntaxTreeReader::fields_of(PyObject* node) {
  PyTypeObject* type = Py_TYPE(node);
  if (auto found = classes_.find(type); found != classes_.end()) return &found->second;
  ClassFields info;
  Ref names = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "_fields"));
  if (!names) return nullptr;
  Ref sequence = Ref::steal(PySequence_Fast(names.get(), "_fields is not a sequence"));
  if (!sequence) return nullptr;
  for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(sequence.get()); ++k) {
    PyObject* name = PySequence_Fast_GET_ITEM(sequence.get(), k);
    if (!PyUnicode_Check(name)) {
      PyErr_SetString(PyExc_TypeError, "a syntax-tree field name is not a str");
      return nullptr;
    }
    // The name is borrowed from the sequence, so the cache takes its own reference.
    info.fields.push_back(Ref::new_ref(name));
  }
  order_fields(info.fields);
  Ref attributes =
      Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "_attributes"));
  if (!attributes) {
    // A class without `_attributes` counts as having no location.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return nullptr;
    PyErr_Clear();
  } else {
    Ref lineno = Ref::steal(PyUnicode_FromString("lineno"));
    if (!lineno) return nullptr;
    const int contains = PySequence_Contains(attributes.get(), lineno.get());
    if (contains < 0) return nullptr;
    // Statement and expression classes list `lineno`; others, such as `arguments` and `Load`, do
    // not.
    info.located = contains == 1;
  }
  return &classes_.emplace(type, std::move(info)).first->second;
}

// A class that cannot be read counts as having no location, and the error is dropped. During
// walk_syntax_tree, append_children has already cached the node's class before the visit, so this
// is a plain lookup.
bool SyntaxTreeReader::has_location(PyObject* node) {
  const ClassFields* info = fields_of(node);
  if (info == nullptr) {
    PyErr_Clear();
    return false;
  }
  return info->located;
}

// Adds to `children` without clearing it; after a failure it may hold part of the node's children.
// Values that are neither nodes nor lists, such as None, names and constants, are passed over.
bool SyntaxTreeReader::append_children(PyObject* node, std::vector<Ref>& children) {
  const ClassFields* info = fields_of(node);
  if (info == nullptr) return false;
  for (const Ref& field : info->fields) {
    Ref value = Ref::steal(PyObject_GetAttr(node, field.get()));
    if (!value) {
      // A field left unset (an optional child of a node built by hand) holds nothing.
      if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return false;
      PyErr_Clear();
      continue;
    }
    if (is_node(value.get())) {
      children.push_back(std::move(value));
    } else if (PyList_Check(value.get())) {
      for (Py_ssize_t k = 0; k < PyList_GET_SIZE(value.get()); ++k) {
        PyObject* item = PyList_GET_ITEM(value.get(), k);
        // Lists may hold None, as the keys of `{**a}` do, and such items are skipped. The item is
        // borrowed, so a new reference keeps it alive while it waits on the walk's stack, even if
        // a visit changes the list.
        if (is_node(item)) children.push_back(Ref::new_ref(item));
      }
    }
  }
  return true;
}

std::optional<FileRange> read_node_location(PyObject* node) {
  std::array<std::uint64_t, 4> values{};
  for (std::size_t k = 0; k < kLocationAttributes.size(); ++k) {
    std::optional<std::uint64_t> value = read_position_value(node, kLocationAttributes[k]);
    if (!value) return std::nullopt;
    values[k] = *value;
  }
  return FileRange{{values[0], values[1]}, {values[2], values[3]}};
}

// Attributes set before a failure keep their new values.
bool write_node_location(PyObject* node, const FileRange& range) {
  return write_position_value(node, "lineno", range.start.line) &&
         write_position_value(node, "col_offset", range.start.column) &&
         write_position_value(node, "end_lineno", range.end.line) &&
         write_position_value(node, "end_col_offset", range.end.column);
}

// Each call maps the numbers currently stored, so a second call on the same node would shift it
// again.
bool relocate_node(SyntaxTreeReader& reader, PyObject* node, const PythonSource& source) {
  if (!reader.has_location(node)) return true;
  const auto& names = reader.location_names();
  // A parsed node has all four; a missing end (None) stays missing.
  for (std::size_t k = 0; k < names.size(); k += 2) {
    Ref line = Ref::steal(PyObject_GetAttr(node, names[k].get()));
    if (!line) return false;
    Ref column = Ref::steal(PyObject_GetAttr(node, names[k + 1].get()));
    if (!column) return false;
    // A pair is moved as a whole: if either half is not an int, both stay as they are.
    if (!PyLong_Check(line.get()) || !PyLong_Check(column.get())) continue;
    const unsigned long long line_number = PyLong_AsUnsignedLongLong(line.get());
    if (line_number == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
    const unsigned long long column_number = PyLong_AsUnsignedLongLong(column.get());
    if (column_number == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return false;
    // The mapping needs line and column together, so both are read before either is overwritten.
    const FilePosition moved = source.file_position(line_number, column_number);
    Ref moved_line = Ref::steal(PyLong_FromUnsignedLongLong(moved.line));
    Ref moved_column = Ref::steal(PyLong_FromUnsignedLongLong(moved.column));
    if (!moved_line || !moved_column ||
        PyObject_SetAttr(node, names[k].get(), moved_line.get()) < 0 ||
        PyObject_SetAttr(node, names[k + 1].get(), moved_column.get()) < 0) {
      return false;
    }
  }
  return true;
}

// On failure the nodes visited so far keep their new positions, so the tree is then partly moved
// and should not be used.
bool relocate_to_user_file(PyObject* root, const PythonSource& source) {
  std::optional<SyntaxTreeReader> reader = SyntaxTreeReader::create();
  if (!reader) return false;
  return walk_syntax_tree(*reader, root,
                          [&](PyObject* node) { return relocate_node(*reader, node, source); });
}

}  // namespace bq::python
