// The members every item class reads the same way from its declared record: `name`,
// `description`, `custom_latex` and the representation, each under a shared borrow of `self`.
#pragma once

#include <Python.h>

#include "binding/text_objects.h"
#include "python/items/item_layouts.h"
#include "python/shown_text_scope.h"

namespace bq::python {

// The declared record of an item object's payload (a label is its own record).
inline const model::DecisionVar& item_record(const DecisionVarItem& item) { return item.record; }
inline const model::Placeholder& item_record(const PlaceholderItem& item) { return item.record; }
inline const model::NamedExpr& item_record(const NamedExprItem& item) { return item.record; }
inline const model::CategoryLabel& item_record(const model::CategoryLabel& label) { return label; }

template <class Object, binding::ClassDescription& Class>
struct ItemRecordReader {
  // `read(record)` under a shared borrow of `self`; nullptr with the borrow error when refused.
  template <class Read>
  static PyObject* read(PyObject* self, Read read) {
    return with_item<Object, Class>(self,
                                    [&](const auto& item) { return read(item_record(item)); });
  }

  static PyObject* name(PyObject* self) {
    return read(self, [](const auto& record) { return binding::new_text(record.name.text()); });
  }
  static PyObject* description(PyObject* self) {
    return read(self,
                [](const auto& record) { return binding::new_optional_text(record.description); });
  }
  static PyObject* custom_latex(PyObject* self) {
    return read(self,
                [](const auto& record) { return binding::new_optional_text(record.custom_latex); });
  }
  // The `repr()` slot, from the record's own representation function.
  template <auto Repr>
  static PyObject* repr(PyObject* self) {
    const ShownTextScope shown(ShownText::Printed, Class.name);
    return read(self, [](const auto& record) { return binding::new_text(Repr(record)); });
  }
};

}  // namespace bq::python
