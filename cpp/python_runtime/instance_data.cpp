/*
 * Collects the caller's instance data as name and object pairs, then moves them into a map keyed
 * by interned name, with the span of the call beside each object.
 */
#include "python_runtime/instance_data.h"

#include "binding/arguments.h"
#include "binding/dict_walk.h"

namespace bq::python {

std::optional<ExtractedInstanceData> extract_instance_data_dict(PyObject* object) {
  // An owned reference keeps the object alive even if the caller's dict is changed or freed later.
  return binding::extract_text_keyed_dict<binding::Ref>(
      object, [](PyObject* value) { return std::optional(binding::Ref::new_ref(value)); });
}

std::optional<ExtractedInstanceData> extract_instance_data_argument(binding::Argument argument) {
  std::optional<ExtractedInstanceData> entries = extract_instance_data_dict(argument.object());
  if (!entries) binding::note_while_processing(argument);
  return entries;
}

InstanceDataMap instance_data_to_map(ExtractedInstanceData entries, const ast::SrcSpan& source) {
  InstanceDataMap map;
  map.reserve(entries.size());
  for (auto& [name, value] : entries) {
    // A repeated name replaces the earlier entry and releases its object, which can run Python
    // code.
    map.insert_or_assign(support::Symbol::intern(name),
                         InstanceDataEntry{std::move(value), source});
  }
  return map;
}

}  // namespace bq::python
