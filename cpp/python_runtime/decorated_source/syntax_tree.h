// Generic reading of the interpreter's syntax-tree objects (nodes of the `ast` module): the
// child nodes a node holds in its fields, in a fixed visiting order, the walk that visits every
// node after its children (iterative: parsed expressions nest thousands of levels deep), and
// the four location attributes. Call with the interpreter lock held.
#pragma once

#include <Python.h>

#include <array>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "binding/ref.h"
#include "python_runtime/decorated_source/python_source.h"

namespace bq::python {

class SyntaxTreeReader {
 public:
  // A reader over the running interpreter's `ast` module; nullopt with the Python error set
  // when it cannot be imported.
  static std::optional<SyntaxTreeReader> create();

  // Whether `object` is a syntax-tree node.
  bool is_node(PyObject* object) const;
  // Whether nodes of `node`'s class carry the four location attributes.
  bool has_location(PyObject* node);
  // Appends the nodes that `node` holds, directly or in lists, in visiting order: decorators
  // and type parameters first, a definition's return annotation before its body, and a
  // comprehension's clauses before its element; otherwise the class's field order. Returns
  // false with the Python error set.
  bool append_children(PyObject* node, std::vector<binding::Ref>& children);

  PyObject* ast_module() const { return ast_module_.get(); }
  // The names `lineno`, `col_offset`, `end_lineno` and `end_col_offset`, as str objects.
  const std::array<binding::Ref, 4>& location_names() const { return location_names_; }

 private:
  struct ClassFields {
    std::vector<binding::Ref> fields;  // field names (str), in visiting order
    bool located = false;
  };
  explicit SyntaxTreeReader(binding::Ref ast_module, binding::Ref node_class)
      : ast_module_(std::move(ast_module)), node_class_(std::move(node_class)) {}
  const ClassFields* fields_of(PyObject* node);

  binding::Ref ast_module_;
  binding::Ref node_class_;  // ast.AST
  std::array<binding::Ref, 4> location_names_;
  std::unordered_map<PyTypeObject*, ClassFields> classes_;
};

// Calls `visit(node)` for `root` and every node below it, each after all the nodes it holds;
// `visit` returns false (with the Python error set) to stop the walk. Returns whether the walk
// completed.
template <class Visit>
bool walk_syntax_tree(SyntaxTreeReader& reader, PyObject* root, Visit&& visit) {
  struct Pending {
    binding::Ref node;
    bool children_done;
  };
  std::vector<Pending> stack;
  stack.push_back({binding::Ref::new_ref(root), false});
  std::vector<binding::Ref> children;
  while (!stack.empty()) {
    Pending top = std::move(stack.back());
    stack.pop_back();
    if (top.children_done) {
      if (!visit(top.node.get())) return false;
      continue;
    }
    children.clear();
    if (!reader.append_children(top.node.get(), children)) return false;
    stack.push_back({std::move(top.node), true});
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      stack.push_back({std::move(*child), false});
    }
  }
  return true;
}

// The location attributes of a node: nullopt with the Python error set when one is missing or
// not a non-negative int.
std::optional<FileRange> read_node_location(PyObject* node);
// Sets `lineno`, `col_offset`, `end_lineno` and `end_col_offset`, in this order; false with the
// Python error set at the first that fails.
bool write_node_location(PyObject* node, const FileRange& range);

// Moves a node's location from the parsed text of `source` (lines of the text, byte columns)
// to the user's file. A node without location attributes is left as it is.
bool relocate_node(SyntaxTreeReader& reader, PyObject* node, const PythonSource& source);
// The same for every node of the tree under `root`.
bool relocate_to_user_file(PyObject* root, const PythonSource& source);

}  // namespace bq::python
