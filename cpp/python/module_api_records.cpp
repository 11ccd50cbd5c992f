// The API records of what the module holds besides its classes and functions: `__version__`,
// the four exception classes and the warning category (created in
// python_runtime/exceptions.cpp, which registers nothing), the package's docstring and the members
// each module of the package re-exports.
#include "binding/api_records.h"
#include "python/api_hints.h"
#include "python_runtime/assembly.h"

namespace bq::python {
namespace {

using binding::ApiClassRecord;
using binding::ApiHint;
using binding::RegisterApiClass;
using binding::RegisterApiReexport;
using hints::kCoreModulePath;
using hints::kMainModulePath;

binding::RegisterApiVariable version_api(kMainModulePath, "__version__", hints::kStr);
// The former name of `NamedExpr`, which the module assembly adds after the classes.
binding::RegisterApiTypeAlias dependent_var_api(
    kMainModulePath, "DependentVar", hints::kNamedExpr,
    "\n    Deprecated alias for {py:class}`~brevanquist.NamedExpr`.\n    ");

constexpr const ApiHint* kExceptionBases[] = {&hints::kException};
constexpr unsigned kExceptionFlags = ApiClassRecord::kException;
RegisterApiClass modeling_error_api(kMainModulePath, "ModelingError", kExceptionBases,
                                    kExceptionFlags);
RegisterApiClass compile_error_api(kMainModulePath, "CompileError", kExceptionBases,
                                   kExceptionFlags);
RegisterApiClass protobuf_error_api(kMainModulePath, "ProtobufError", kExceptionBases,
                                    kExceptionFlags);
RegisterApiClass type_error_api(kMainModulePath, "TypeError", kExceptionBases, kExceptionFlags);
constexpr const ApiHint* kWarningBases[] = {&hints::kUserWarning};
RegisterApiClass constraint_hint_warning_api(kMainModulePath, "ConstraintHintWarning",
                                             kWarningBases, kExceptionFlags);

binding::RegisterApiModuleDoc package_doc_api("brevanquist", &package_docstring_text);

constexpr const char* kVersionOnly[] = {"__version__"};
RegisterApiReexport package_core_api("brevanquist", kCoreModulePath);
RegisterApiReexport generation_api("brevanquist.generation", hints::kGenerationModulePath);
RegisterApiReexport size_api("brevanquist.generation.size", hints::kSizeModulePath);
RegisterApiReexport value_api("brevanquist.generation.value", hints::kValueModulePath);
RegisterApiReexport main_core_api(kMainModulePath, kCoreModulePath);
RegisterApiReexport package_version_api("brevanquist", kMainModulePath, kVersionOnly);
// Outside the extension's `__all__`, so the package's star import does not bring it.
constexpr const char* kWarningOnly[] = {"ConstraintHintWarning"};
RegisterApiReexport package_warning_api("brevanquist", kMainModulePath, kWarningOnly);

}  // namespace
}  // namespace bq::python
