// The description of the module's Python API for its type stubs: eight kinds of static records,
// each pushed onto a load list of its kind when the shared object loads (binding/load_list.h).
// Nothing in the module walks these lists; the description of the API
// (binding/api_description.h) does, for the stub generator outside the module.
//
// A record describes a registered entry by what the entry itself is made of: a function or
// method by its `Signature` (name, parameters, each parameter's hint and default on its
// declaration, binding/arguments.h) and its docstring by the registered definition, so a record
// cannot name a parameter the entry does not read. What the stubs show apart from the run-time
// signature (overloads, operator slots, entries whose code is not built yet) is written apart,
// with a signature of its own that nothing binds with.
//
//   RegisterApiFunction stream_api(kMainModulePath, describe(kStream, hints::kExpression));
//   RegisterApiMethods problem_api(problem_class, kProblemGetters, {}, kProblemMethods);
//
// Records live in the module's own sources (cpp/python/), beside what they describe.
#pragma once

#include <Python.h>

#include <cstdint>
#include <source_location>
#include <span>
#include <string>

#include "binding/api_hint.h"
#include "binding/arguments.h"
#include "binding/load_list.h"

namespace bq::binding {

struct ClassDescription;

// Where a record is defined, for a stable order of the stubs.
struct SourcePlace {
  const char* file = nullptr;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};
constexpr SourcePlace place_of(const std::source_location& location) {
  return {location.file_name(), location.line(), location.column()};
}

struct Deprecation {
  const char* since = nullptr;  // the version that deprecated the entry
  const char* note = nullptr;
};

// The default a stub shows for a parameter: a fixed text, or a value rendered by the rule of
// binding/default_text.h. `qualifier`, when set, is the result-form hint of the value's type,
// whose module qualifies the text (`ProblemSense.MINIMIZE` from `_core`).
struct StubDefault {
  const char* text = nullptr;
  PyObject* (*value)() = nullptr;  // a new reference, or nullptr with the Python error set
  const ApiHint* qualifier = nullptr;
  // What is missing before the value can be built; the stub shows "..." meanwhile and the
  // description lists the parameter as unfinished.
  const char* unfinished = nullptr;
};

enum class ApiCallableKind : unsigned char {
  kInstanceMethod = 0,
  kStaticMethod = 1,
  kConstructor = 3,  // the `__new__` entry
};

// One function, method or overload variant as the stubs show it.
struct ApiCallable {
  const Signature* shown = nullptr;  // the name (after its last dot) and the parameters
  const ApiHint* result = nullptr;
  // The registered entry that `shown` describes, whose docstring is the stub's; nullptr for an
  // entry described apart (an operator slot, or one whose code is not built yet).
  const Signature* registered = nullptr;
  const char* doc = nullptr;  // the docstring of an entry described apart
  ApiCallableKind kind = ApiCallableKind::kInstanceMethod;
  bool is_overload = false;
  const Deprecation* deprecation = nullptr;
  const char* ignore = nullptr;  // the type-checker rule the stub line suppresses
};

// The registered entry with signature `sig`, shown as it binds.
constexpr ApiCallable describe(const Signature& sig, const ApiHint& result,
                               ApiCallableKind kind = ApiCallableKind::kInstanceMethod) {
  return {&sig, &result, &sig, nullptr, kind};
}
// An entry described apart from any registered definition.
constexpr ApiCallable describe_apart(const Signature& shown, const ApiHint& result, const char* doc,
                                     ApiCallableKind kind = ApiCallableKind::kInstanceMethod) {
  return {&shown, &result, nullptr, doc, kind};
}
// One call form of the registered entry `registered`; its docstring is the entry's unless
// `doc` is given.
constexpr ApiCallable overload_of(const Signature& registered, const Signature& shown,
                                  const ApiHint& result, const char* doc = nullptr) {
  return {&shown, &result, &registered, doc, ApiCallableKind::kInstanceMethod, true};
}
// An overload variant of an entry described apart.
constexpr ApiCallable overload_apart(const Signature& shown, const ApiHint& result,
                                     const char* doc) {
  return {&shown, &result, nullptr, doc, ApiCallableKind::kInstanceMethod, true};
}
constexpr ApiCallable deprecated(ApiCallable callable, const Deprecation& deprecation) {
  callable.deprecation = &deprecation;
  return callable;
}
constexpr ApiCallable ignoring(ApiCallable callable, const char* rule) {
  callable.ignore = rule;
  return callable;
}

// A getter or setter; its docstring is the registered attribute's of the same name.
struct ApiMember {
  const char* name = nullptr;
  const ApiHint* hint = nullptr;  // result form for a getter, argument form for a setter
  const Deprecation* deprecation = nullptr;
};

struct ApiClassRecord {
  enum Flag : unsigned { kDefinesStr = 1u << 0, kException = 1u << 4 };
  const char* module = nullptr;
  ClassDescription* type_id = nullptr;  // the described class: its name and docstring
  const char* name = nullptr;           // a class without a description (the exceptions)
  std::span<const ApiHint* const> bases;
  unsigned flags = 0;
  SourcePlace place;
  ApiClassRecord* next = nullptr;
};

struct ApiEnumRecord {
  ClassDescription* type_id = nullptr;  // its name, docstring and members
  const char* module = nullptr;
  std::span<const char* const> member_docs;  // by member, in order; empty: none has one
  SourcePlace place;
  ApiEnumRecord* next = nullptr;
};

// One block of a class's methods, getters and setters.
struct ApiMethodsRecord {
  ClassDescription* type_id = nullptr;
  std::span<const ApiMember> getters;
  std::span<const ApiMember> setters;
  std::span<const ApiCallable> methods;
  SourcePlace place;
  ApiMethodsRecord* next = nullptr;
};

struct ApiFunctionRecord {
  const char* module = nullptr;  // nullptr for an overload variant
  ApiCallable callable;
  SourcePlace place;
  ApiFunctionRecord* next = nullptr;
};

struct ApiTypeAliasRecord {
  const char* name = nullptr;
  const char* module = nullptr;
  const ApiHint* hint = nullptr;  // the definition
  const char* doc = nullptr;
  SourcePlace place;
  ApiTypeAliasRecord* next = nullptr;
};

struct ApiVariableRecord {
  const char* name = nullptr;
  const char* module = nullptr;
  const ApiHint* hint = nullptr;
  SourcePlace place;
  ApiVariableRecord* next = nullptr;
};

// Members of `source_module` made visible in `target_module`: all public ones when `members` is
// empty.
struct ApiReexportRecord {
  const char* target_module = nullptr;
  const char* source_module = nullptr;
  std::span<const char* const> members;
  SourcePlace place;
  ApiReexportRecord* next = nullptr;
};

struct ApiModuleDocRecord {
  const char* module = nullptr;
  std::string (*doc)() = nullptr;
  SourcePlace place;
  ApiModuleDocRecord* next = nullptr;
};

LoadList<ApiClassRecord>& api_class_records();
LoadList<ApiEnumRecord>& api_enum_records();
LoadList<ApiMethodsRecord>& api_methods_records();
LoadList<ApiFunctionRecord>& api_function_records();
LoadList<ApiTypeAliasRecord>& api_type_alias_records();
LoadList<ApiVariableRecord>& api_variable_records();
LoadList<ApiReexportRecord>& api_reexport_records();
LoadList<ApiModuleDocRecord>& api_module_doc_records();

// The registrations: namespace-scope statics whose constructors push their record.
class RegisterApiClass {
 public:
  RegisterApiClass(const char* module, ClassDescription& cls,
                   std::span<const ApiHint* const> bases = {}, unsigned flags = 0,
                   std::source_location at = std::source_location::current());
  // A class without a description (an exception class).
  RegisterApiClass(const char* module, const char* name, std::span<const ApiHint* const> bases,
                   unsigned flags, std::source_location at = std::source_location::current());

 private:
  ApiClassRecord record_;
};

class RegisterApiEnum {
 public:
  RegisterApiEnum(const char* module, ClassDescription& cls,
                  std::span<const char* const> member_docs = {},
                  std::source_location at = std::source_location::current());

 private:
  ApiEnumRecord record_;
};

class RegisterApiMethods {
 public:
  RegisterApiMethods(ClassDescription& cls, std::span<const ApiMember> getters,
                     std::span<const ApiMember> setters, std::span<const ApiCallable> methods,
                     std::source_location at = std::source_location::current());

 private:
  ApiMethodsRecord record_;
};

class RegisterApiFunction {
 public:
  // `module` is nullptr for an overload variant.
  RegisterApiFunction(const char* module, const ApiCallable& callable,
                      std::source_location at = std::source_location::current());

 private:
  ApiFunctionRecord record_;
};

class RegisterApiTypeAlias {
 public:
  RegisterApiTypeAlias(const char* module, const char* name, const ApiHint& definition,
                       const char* doc, std::source_location at = std::source_location::current());

 private:
  ApiTypeAliasRecord record_;
};

class RegisterApiVariable {
 public:
  RegisterApiVariable(const char* module, const char* name, const ApiHint& hint,
                      std::source_location at = std::source_location::current());

 private:
  ApiVariableRecord record_;
};

class RegisterApiReexport {
 public:
  RegisterApiReexport(const char* target_module, const char* source_module,
                      std::span<const char* const> members = {},
                      std::source_location at = std::source_location::current());

 private:
  ApiReexportRecord record_;
};

class RegisterApiModuleDoc {
 public:
  RegisterApiModuleDoc(const char* module, std::string (*doc)(),
                       std::source_location at = std::source_location::current());

 private:
  ApiModuleDocRecord record_;
};

}  // namespace bq::binding
