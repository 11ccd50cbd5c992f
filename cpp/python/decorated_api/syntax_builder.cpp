/*
 * Builds the `ast` nodes that the rewrite inserts into a decorated function's tree.
 * `SyntaxBuilder::create` looks up the node classes once, and the methods then construct nodes
 * from them and stamp locations through `located`. Failures travel as empty `Ref`s:
 * `construct_node`, `list_of` and `located` pass an empty input on, so nested calls need no checks
 * in between and the caller tests the final result.
 */
#include "python/decorated_api/syntax_builder.h"

#include <array>
#include <utility>

#include "binding/extract.h"
#include "python_runtime/decorated_source/syntax_tree.h"

namespace bq::python {
namespace {

using binding::Ref;

// The length is passed explicitly because a `string_view` need not end in a null byte. Bytes that
// are not valid UTF-8 give an empty `Ref`.
Ref text_object(std::string_view text) {
  return Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// Calls `cls` with the given positional arguments (the fields in grammar order).
template <class... Args>
Ref construct_node(const Ref& cls, Args&&... args) {
  // The pointers are borrowed: the caller's `Ref`s stay alive through the call, and the new node
  // takes references of its own. With no arguments, as in `load`, the array is empty.
  const std::array<PyObject*, sizeof...(Args)> values{args.get()...};
  for (PyObject* value : values) {
    if (value == nullptr) return {};  // a field failed to build: its error is pending
  }
  return Ref::steal(PyObject_Vectorcall(cls.get(), values.data(), values.size(), nullptr));
}

Ref none_object() { return Ref::new_ref(Py_None); }
// Makes a new list per call, so that no two nodes share one that a later edit could change.
Ref empty_list() { return Ref::steal(PyList_New(0)); }

}  // namespace

// An empty vector gives an empty list. If an item is empty, the partly filled list is destroyed
// along with the references already moved into it.
Ref list_of(std::vector<Ref> items) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return {};
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (!items[k]) return {};
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), items[k].release());
  }
  return list;
}

std::optional<std::string> identifier_text(PyObject* object) {
  return binding::extract_text(object);
}

std::optional<SyntaxBuilder> SyntaxBuilder::create(PyObject* ast_module,
                                                   std::string package_alias) {
  SyntaxBuilder builder;
  builder.package_alias_ = std::move(package_alias);
  const std::array<std::pair<const char*, Ref*>, 17> classes{{
      {"Name", &builder.name_},
      {"Attribute", &builder.attribute_},
      {"Call", &builder.call_},
      {"Tuple", &builder.tuple_},
      {"ListComp", &builder.list_comp_},
      {"GeneratorExp", &builder.generator_},
      {"Assign", &builder.assign_},
      {"AnnAssign", &builder.ann_assign_},
      {"FunctionDef", &builder.function_def_},
      {"Lambda", &builder.lambda_},
      {"arguments", &builder.arguments_},
      {"arg", &builder.arg_},
      {"keyword", &builder.keyword_},
      {"Constant", &builder.constant_},
      {"Import", &builder.import_},
      {"alias", &builder.alias_},
      {"Load", &builder.load_},
  }};
  // The slots point into the local `builder`, so they are filled before it is returned; one
  // missing class abandons the whole builder.
  for (const auto& [name, slot] : classes) {
    *slot = Ref::steal(PyObject_GetAttrString(ast_module, name));
    if (!*slot) return std::nullopt;
  }
  return builder;
}

Ref SyntaxBuilder::located(Ref node, const FileRange& range) const {
  if (!node || !write_node_location(node.get(), range)) return {};
  return node;
}

// Names, attributes and tuples built here are values being read, never assignment targets, hence
// the `Load` context.
Ref SyntaxBuilder::load() const { return construct_node(load_); }

Ref SyntaxBuilder::name(std::string_view id, const FileRange& range) const {
  return located(construct_node(name_, text_object(id), load()), range);
}

Ref SyntaxBuilder::attribute(Ref value, std::string_view attr, const FileRange& range) const {
  return located(construct_node(attribute_, value, text_object(attr), load()), range);
}

Ref SyntaxBuilder::call(Ref func, Ref args, Ref keywords, const FileRange& range) const {
  return located(construct_node(call_, func, args, keywords), range);
}

// With the alias `m`, the function `f` and one argument `a`, this builds `m.f(a)`, with the new
// name, attribute and call nodes placed at `range`.
Ref SyntaxBuilder::module_call(std::string_view function, std::vector<Ref> args,
                               const FileRange& range) const {
  return call(attribute(name(package_alias_, range), function, range), list_of(std::move(args)),
              empty_list(), range);
}

// Parameters `i` and `j` give `lambda i, j: body`. They are ordinary positional parameters without
// annotations or defaults, and each keeps its own range.
Ref SyntaxBuilder::lambda(const std::vector<BoundName>& parameters, Ref body,
                          const FileRange& range) const {
  std::vector<Ref> args;
  args.reserve(parameters.size());
  for (const BoundName& parameter : parameters) {
    args.push_back(
        located(construct_node(arg_, text_object(parameter.id), none_object()), parameter.range));
  }
  // `arguments` carries no location in the interpreter's grammar.
  Ref arguments = construct_node(arguments_, empty_list(), list_of(std::move(args)), none_object(),
                                 empty_list(), empty_list(), none_object(), empty_list());
  return located(construct_node(lambda_, arguments, body), range);
}

// A single name still gives a tuple: `i` becomes `(i,)`, not `i`.
Ref SyntaxBuilder::name_tuple(const std::vector<BoundName>& names, const FileRange& range) const {
  std::vector<Ref> elements;
  elements.reserve(names.size());
  for (const BoundName& entry : names) elements.push_back(name(entry.id, entry.range));
  return located(construct_node(tuple_, list_of(std::move(elements)), load()), range);
}

Ref SyntaxBuilder::keyword(std::string_view arg, Ref value, const FileRange& range) const {
  return located(construct_node(keyword_, text_object(arg), value), range);
}

Ref SyntaxBuilder::string_constant(std::string_view value, const FileRange& range) const {
  return located(construct_node(constant_, text_object(value)), range);
}

// Binds the package to `package_alias_`, the name that `module_call` reads, so the import has to
// run before the calls built there.
Ref SyntaxBuilder::package_import(const FileRange& range) const {
  std::vector<Ref> aliases;
  aliases.push_back(located(
      construct_node(alias_, text_object("brevanquist"), text_object(package_alias_)), range));
  return located(construct_node(import_, list_of(std::move(aliases))), range);
}

}  // namespace bq::python
