// The collection getters of `Problem`: its constraints and its declared items as
// dictionaries keyed by name, and the placeholders its objective and constraints depend on.
// Every read builds new objects holding copies; the dictionaries list names in byte order.
#include <algorithm>
#include <deque>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "binding/builders.h"
#include "binding/ref.h"
#include "diagnostics/records/namespace_error.h"
#include "model/namespace_graph.h"
#include "python/items/item_objects.h"
#include "python/problem/constraint_object.h"
#include "python/problem/problem_api_records.h"
#include "python/problem/problem_object.h"
#include "python_runtime/diagnostics/raise.h"
#include "python_runtime/diagnostics/raise_with_trace.h"
#include "support/symbol_order.h"

namespace bq::python {
namespace {

using binding::Ref;

// Sets dict[key] = value, consuming the new reference `value`; false with the error set.
bool set_entry(PyObject* dict, std::string_view key, PyObject* value) {
  // Ownership is taken before anything can fail, so the value is released on every path. A null
  // value means its maker failed, and the error it set is left pending.
  Ref owned = Ref::steal(value);
  if (!owned) return false;
  Ref text =
      Ref::steal(PyUnicode_FromStringAndSize(key.data(), static_cast<Py_ssize_t>(key.size())));
  // PyDict_SetItem takes references of its own to key and value, so both Refs still release theirs
  // on return.
  return text && PyDict_SetItem(dict, text.get(), owned.get()) == 0;
}

// The entries of a namespace table ordered by the text of their names.
template <class Map>
auto by_name(const Map& map) {
  // Pointers into the map, so no item is copied for the sort; they hold only while the map is
  // unchanged, which the caller's borrow covers.
  std::vector<const std::remove_cvref_t<decltype(*map.begin())>*> entries;
  entries.reserve(map.size());
  for (const auto& entry : map) entries.push_back(&entry);
  // Compares the characters of the names, not numbers within them: "x10" comes before "x2", as '1'
  // is below '2'.
  std::sort(entries.begin(), entries.end(), [](const auto* a, const auto* b) {
    return support::symbol_text_less(a->first, b->first);
  });
  return entries;
}

// `table` picks the namespace accessor to read, and `make_object` returns a new reference, or
// nullptr with the error set.
template <class Map, class MakeObject>
PyObject* items_dict(PyObject* self, const Map& (model::Namespace::*table)() const,
                     MakeObject make_object) {
  // Held until the dictionary is complete, because the loop reads items in place while it creates
  // Python objects.
  auto problem = borrow_problem_shared(self);
  if (!problem) return nullptr;
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return nullptr;
  for (const auto* entry : by_name((problem->problem.namespace_.*table)())) {
    // On failure the Ref drops the partly filled dictionary, so the caller sees either all entries
    // or an exception.
    if (!set_entry(dict.get(), entry->first.text(), make_object(entry->second))) return nullptr;
  }
  return dict.release();
}

PyObject* get_placeholders(PyObject* self) {
  return items_dict(self, &model::Namespace::placeholders, [](const auto& item) {
    return new_placeholder_object(item.inner, item.src_span);
  });
}
PyObject* get_decision_vars(PyObject* self) {
  return items_dict(self, &model::Namespace::decision_vars, [](const auto& item) {
    return new_decision_var_object(item.inner, item.src_span);
  });
}
PyObject* get_named_exprs(PyObject* self) {
  return items_dict(self, &model::Namespace::named_exprs, [](const auto& item) {
    return new_named_expr_object(item.inner, item.src_span);
  });
}
// A label is passed on whole, without the separate span that the other three kinds hand over.
PyObject* get_category_labels(PyObject* self) {
  return items_dict(
      self, &model::Namespace::category_labels,
      [](const model::CategoryLabel& label) { return new_category_label_object(label); });
}

PyObject* get_constraints(PyObject* self) {
  auto problem = borrow_problem_shared(self);
  if (!problem) return nullptr;
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return nullptr;
  // No sorting here, unlike the namespace tables: the dictionary takes its order from the
  // iteration of `constraint_map`.
  for (const auto& [name, definitions] : problem->problem.constraint_map) {
    // The list starts with empty slots, and each must be filled before Python code sees it. If an
    // object fails midway, releasing the list copes with the slots still empty.
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(definitions.size())));
    if (!list) return nullptr;
    for (std::size_t k = 0; k < definitions.size(); ++k) {
      PyObject* constraint = new_constraint_object(definitions.shared(k));
      if (constraint == nullptr) return nullptr;
      // Steals the reference to `constraint`, so it must not be released here as well.
      PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), constraint);
    }
    // `release` gives the list up to `set_entry`, which consumes it even when it fails.
    if (!set_entry(dict.get(), name, list.release())) return nullptr;
  }
  return dict.release();
}

// Reached when `type_of` has just reported a kind for the name but the lookup for that kind finds
// nothing, so it is raised as an internal error and not as a model error.
PyObject* vanished(const char* kind, support::Symbol id) {
  return raise_frontend_internal_error(std::string("the ") + kind + " `" + std::string(id.text()) +
                                       "` disappeared from the namespace while collecting its "
                                       "dependencies");
}

// Breadth first from what the constraints and the objective name, through named
// expressions, decision-variable shapes and bounds and placeholder declarations.
PyObject* get_used_placeholders(PyObject* self) {
  auto problem = borrow_problem_shared(self);
  if (!problem) return nullptr;
  const model::Namespace& ns = problem->problem.namespace_;
  std::unordered_set<support::Symbol> seen;
  std::deque<support::Symbol> queue;
  auto visit_all = [&](model::PartIdentifiers ids) {
    while (std::optional<support::Symbol> id = ids.next()) {
      // Marked as seen when queued, not when taken out: a name reached by many paths is queued
      // once, so `used` gets no duplicates and the search ends even if definitions refer to each
      // other.
      if (seen.insert(*id).second) queue.push_back(*id);
    }
  };
  for (const auto& [name, definitions] : problem->problem.constraint_map) {
    for (const auto& definition : definitions)
      visit_all(model::placeholder_keys_list(definition.inner));
  }
  visit_all(model::PartIdentifiers().add(problem->problem.objective.expr()));
  // Points at the located placeholders without copying them; the borrow above must outlive the
  // list built at the end.
  std::vector<const ast::Located<model::Placeholder>*> used;
  while (!queue.empty()) {
    const support::Symbol id = queue.front();
    queue.pop_front();
    auto found = ns.type_of(id);
    // A name that cannot be resolved fails the whole read; no partial list is returned.
    if (!found) return raise_model_error_with_trace(std::move(found.error()));
    switch (found->kind) {
      case model::NamespaceItemKind::Placeholder: {
        auto placeholder = ns.lookup(id);
        if (!placeholder) return raise_model_error_with_trace(std::move(placeholder.error()));
        used.push_back(*placeholder);
        // A placeholder's own declaration may name others. If the objective uses only `x`, whose
        // shape is `N`, the queue goes from `x` to `N` and the result is just `N`.
        visit_all(model::item_dependency_iter((*placeholder)->inner));
        break;
      }
      case model::NamespaceItemKind::NamedExpr: {
        auto named = ns.lookup_named_expr(id);
        if (!named) return vanished("named expression", id);
        visit_all(model::PartIdentifiers().add((*named)->inner.definition));
        break;
      }
      // The variable itself is not collected; only what its declaration depends on is followed.
      case model::NamespaceItemKind::DecisionVariable: {
        auto var = ns.lookup_decision_var(id);
        if (!var) return vanished("decision variable", id);
        visit_all(model::item_dependency_iter_2((*var)->inner));
        break;
      }
      // Nothing is followed from a label, so this branch of the search ends here.
      case model::NamespaceItemKind::CategoryLabel:
        break;
    }
  }
  // The search finds placeholders in the order expressions mention them; sorting by name makes the
  // result independent of how the problem was written.
  std::stable_sort(used.begin(), used.end(), [](const auto* a, const auto* b) {
    return support::symbol_text_less(a->inner.name, b->inner.name);
  });
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(used.size())));
  if (!list) return nullptr;
  for (std::size_t k = 0; k < used.size(); ++k) {
    PyObject* object = new_placeholder_object(used[k]->inner, used[k]->src_span);
    if (object == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), object);
  }
  return list.release();
}

// `dependent_vars` runs the same function as `named_exprs`, so the two give equal contents but a
// separate dictionary at each read.
constexpr binding::GetterDef kCollectionsGetters[] = {
    binding::getter<&get_constraints>("constraints"),
    binding::getter<&get_placeholders>("placeholders"),
    binding::getter<&get_decision_vars>("decision_vars"),
    binding::getter<&get_named_exprs>("named_exprs"),
    binding::getter<&get_named_exprs>("dependent_vars",
                                      "Deprecated since 2.3.1: use named_exprs instead."),
    binding::getter<&get_category_labels>("category_labels"),
    binding::getter<&get_used_placeholders>(
        "used_placeholders",
        "The placeholders used in the expressions of the problem (objective and constraints); "
        "placeholders declared and never used are left out.\n\n"
        "Deprecated since 2.4.0: the compiler requires all placeholders to be defined; use "
        "`placeholders` instead."),
};
constexpr binding::MethodBlock kCollectionsBlock{{}, kCollectionsGetters, {}};
// Registration happens in the constructor of this static object. `problem_class` is `constinit`,
// so it is ready by then whatever order the source files are initialised in.
binding::RegisterMethodBlock problem_collections_block(problem_class, kCollectionsBlock);
// Records for the type stubs, kept apart from the getters above: a getter added or renamed there
// needs the same change in `kCollectionGetters`.
binding::RegisterApiMethods problem_collections_api(problem_class,
                                                    problem_records::kCollectionGetters, {}, {});

}  // namespace
}  // namespace bq::python
