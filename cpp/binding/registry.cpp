/*
 * Holds the three load-time lists and looks names up in them. Registrar constructors push records
 * through the accessors, and each finder walks its list from the head, comparing text rather than
 * pointers. A finder doesn't stop at its first match: it scans to the end so that a second
 * registration is noticed, and then leaves by an exception instead of returning.
 */
#include "binding/registry.h"

#include <string>

#include "binding/class_description.h"
#include "binding/panic.h"
#include "binding/signature_text.h"

namespace bq::binding {

// Constant-initialised, so registrations from static constructors in any order find them.
namespace {
constinit LoadList<FunctionRecord> function_list;
constinit LoadList<ClassRecord> class_list;
constinit LoadList<ObjectRecord> object_list;

[[noreturn]] void abort_duplicate(std::string_view kind, std::string_view module,
                                  std::string_view name) {
  // An empty module adds no suffix: a clash in `core` ends with " in `core`", one in the main
  // module ends after the name.
  std::string where = module.empty() ? std::string() : " in `" + std::string(module) + "`";
  abort_call("two registrations of the " + std::string(kind) + " `" + std::string(name) + "`" +
             where);
}
}  // namespace

LoadList<FunctionRecord>& function_records() { return function_list; }
LoadList<ClassRecord>& class_records() { return class_list; }
LoadList<ObjectRecord>& object_records() { return object_list; }

const FunctionDef* find_function(std::string_view module, std::string_view name) {
  const FunctionDef* found = nullptr;
  for (FunctionRecord* record = function_list.head(); record != nullptr; record = record->next) {
    if (module != record->module || name != member_name(record->def.signature())) continue;
    if (found != nullptr) abort_duplicate("function", module, name);
    found = &record->def;
  }
  return found;
}

ClassDescription* find_class(std::string_view name) {
  ClassDescription* found = nullptr;
  for (ClassRecord* record = class_list.head(); record != nullptr; record = record->next) {
    if (name != record->cls->name) continue;
    // The same description registered twice is accepted; only two different descriptions sharing a
    // name abort.
    if (found != nullptr && found != record->cls) abort_duplicate("class", "", name);
    found = record->cls;
  }
  return found;
}

const ObjectRecord* find_object(std::string_view module, std::string_view name) {
  const ObjectRecord* found = nullptr;
  for (ObjectRecord* record = object_list.head(); record != nullptr; record = record->next) {
    if (module != record->module || name != record->name) continue;
    if (found != nullptr) abort_duplicate("object", module, name);
    // The record is returned without consulting `available`, so that check is left to the caller.
    found = record;
  }
  return found;
}

}  // namespace bq::binding
