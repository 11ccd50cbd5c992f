/*
 * Prints an alternative by its member line: the layout selects a bare name, a record or a tuple,
 * and each of the first `count` writers receives the untyped pointer, which must point to the
 * line's own alternative because the writers cast it back unchecked.
 */
#include "ast/debug/field_table.h"

namespace bq::ast::field_table {

void write_form(DebugWriter& w, const AlternativeForm& form, const void* alternative) {
  switch (form.layout) {
    case AlternativeForm::Layout::Unit:
      w.unit(form.name);
      return;
    case AlternativeForm::Layout::Named: {
      auto record = w.record(form.name);
      for (std::size_t i = 0; i < form.count; ++i) {
        record.field_with(form.names[i],
                          [&](DebugWriter& inner) { form.fields[i].write(inner, alternative); });
      }
      return;
    }
    case AlternativeForm::Layout::Unnamed: {
      auto tuple = w.tuple(form.name);
      for (std::size_t i = 0; i < form.count; ++i) {
        tuple.field_with([&](DebugWriter& inner) { form.fields[i].write(inner, alternative); });
      }
      return;
    }
  }
}

}  // namespace bq::ast::field_table
