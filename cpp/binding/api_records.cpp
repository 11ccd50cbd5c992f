/*
 * Collects the stub descriptions in eight lists, one per record kind. Each registration object
 * fills the record it contains and pushes that record's address onto the matching list from its
 * constructor, so defining a namespace-scope static is all it takes to add an entry. A reader
 * reaches the lists through the accessors. The records keep pointers and spans to what they
 * describe, so both the registration objects and the described data must still exist when a list
 * is walked.
 */
#include "binding/api_records.h"

namespace bq::binding {

// Constant-initialised, so registrations from static constructors in any order find them.
namespace {
// constinit makes the build fail if a list would need run-time initialisation, which could
// otherwise run after another source's constructor had already pushed a record.
constinit LoadList<ApiClassRecord> api_class_list;
constinit LoadList<ApiEnumRecord> api_enum_list;
constinit LoadList<ApiMethodsRecord> api_methods_list;
constinit LoadList<ApiFunctionRecord> api_function_list;
constinit LoadList<ApiTypeAliasRecord> api_type_alias_list;
constinit LoadList<ApiVariableRecord> api_variable_list;
constinit LoadList<ApiReexportRecord> api_reexport_list;
constinit LoadList<ApiModuleDocRecord> api_module_doc_list;
}  // namespace

LoadList<ApiClassRecord>& api_class_records() { return api_class_list; }
LoadList<ApiEnumRecord>& api_enum_records() { return api_enum_list; }
LoadList<ApiMethodsRecord>& api_methods_records() { return api_methods_list; }
LoadList<ApiFunctionRecord>& api_function_records() { return api_function_list; }
LoadList<ApiTypeAliasRecord>& api_type_alias_records() { return api_type_alias_list; }
LoadList<ApiVariableRecord>& api_variable_records() { return api_variable_list; }
LoadList<ApiReexportRecord>& api_reexport_records() { return api_reexport_list; }
LoadList<ApiModuleDocRecord>& api_module_doc_records() { return api_module_doc_list; }

// The default for `at` is evaluated where the registration is written, so it must be passed
// through; calling current() in this body would give every record the same place.
RegisterApiClass::RegisterApiClass(const char* module, ClassDescription& cls,
                                   std::span<const ApiHint* const> bases, unsigned flags,
                                   std::source_location at)
    : record_{module, &cls, nullptr, bases, flags, place_of(at)} {
  api_class_list.push(&record_);
}

// Leaves type_id null and identifies the class by name, the reverse of the constructor above.
RegisterApiClass::RegisterApiClass(const char* module, const char* name,
                                   std::span<const ApiHint* const> bases, unsigned flags,
                                   std::source_location at)
    : record_{module, nullptr, name, bases, flags, place_of(at)} {
  api_class_list.push(&record_);
}

// The record starts with the class and then the module, the opposite of the parameter order.
RegisterApiEnum::RegisterApiEnum(const char* module, ClassDescription& cls,
                                 std::span<const char* const> member_docs, std::source_location at)
    : record_{&cls, module, member_docs, place_of(at)} {
  api_enum_list.push(&record_);
}

RegisterApiMethods::RegisterApiMethods(ClassDescription& cls, std::span<const ApiMember> getters,
                                       std::span<const ApiMember> setters,
                                       std::span<const ApiCallable> methods,
                                       std::source_location at)
    : record_{&cls, getters, setters, methods, place_of(at)} {
  api_methods_list.push(&record_);
}

// The callable is copied, so a temporary from describe() may be passed, but the signatures and
// hints it points to are not.
RegisterApiFunction::RegisterApiFunction(const char* module, const ApiCallable& callable,
                                         std::source_location at)
    : record_{module, callable, place_of(at)} {
  api_function_list.push(&record_);
}

// Keeps the address of `definition`, so it must be a named constant and not a temporary.
RegisterApiTypeAlias::RegisterApiTypeAlias(const char* module, const char* name,
                                           const ApiHint& definition, const char* doc,
                                           std::source_location at)
    : record_{name, module, &definition, doc, place_of(at)} {
  api_type_alias_list.push(&record_);
}

RegisterApiVariable::RegisterApiVariable(const char* module, const char* name, const ApiHint& hint,
                                         std::source_location at)
    : record_{name, module, &hint, place_of(at)} {
  api_variable_list.push(&record_);
}

RegisterApiReexport::RegisterApiReexport(const char* target_module, const char* source_module,
                                         std::span<const char* const> members,
                                         std::source_location at)
    : record_{target_module, source_module, members, place_of(at)} {
  api_reexport_list.push(&record_);
}

// Stores the function without calling it, so no docstring is built during loading.
RegisterApiModuleDoc::RegisterApiModuleDoc(const char* module, std::string (*doc)(),
                                           std::source_location at)
    : record_{module, doc, place_of(at)} {
  api_module_doc_list.push(&record_);
}

}  // namespace bq::binding
