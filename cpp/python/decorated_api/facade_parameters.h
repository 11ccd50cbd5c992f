// The parameters of `DecoratedProblem`'s members, each declared once (inline: one address for
// every file that lists it) and converted as the `Problem` member of the same name converts it.
// The members never run: they bind, borrow the receiver, convert what was given and abort.
#pragma once

#include <Python.h>

#include "binding/arguments.h"
#include "binding/borrow.h"
#include "python/call_site_once.h"

namespace bq::python {

using binding::kKeywordOnly;
using binding::kOptional;
using binding::Parameter;

// Builders: `name` is optional, since the rewrite inserts the assigned variable's name.
inline constexpr Parameter kFacadeName{"name", binding::kPositionalOrKeyword, kOptional};
inline constexpr Parameter kFacadeLessThan{"less_than", kKeywordOnly, kOptional};
inline constexpr Parameter kFacadeNdim{"ndim", kKeywordOnly, kOptional};
inline constexpr Parameter kFacadeScalarNdim{"ndim", kKeywordOnly, kOptional, "..."};
inline constexpr Parameter kFacadeShape{"shape", kKeywordOnly, kOptional};
inline constexpr Parameter kFacadeSequenceShape{"shape", kKeywordOnly, kOptional};
inline constexpr Parameter kFacadeVarShape{"shape", kKeywordOnly, kOptional};
inline constexpr Parameter kFacadeJagged{"jagged", kKeywordOnly, kOptional, "False"};
inline constexpr Parameter kFacadeDictKeys{"dict_keys", kKeywordOnly, kOptional};
inline constexpr Parameter kFacadeRequiredDictKeys{"dict_keys", kKeywordOnly};
inline constexpr Parameter kFacadeVarDictKeys{"dict_keys", kKeywordOnly, kOptional};
inline constexpr Parameter kFacadePartialDict{"partial_dict", kKeywordOnly, kOptional};
inline constexpr Parameter kFacadeLatex{"latex", kKeywordOnly, kOptional};
inline constexpr Parameter kFacadeDescription{"description", kKeywordOnly, kOptional};
inline constexpr Parameter kFacadeDtype{"dtype", kKeywordOnly};
inline constexpr Parameter kFacadeGraphDtype{"dtype", kKeywordOnly, kOptional, "..."};
inline constexpr Parameter kFacadeKind{"kind", kKeywordOnly};
inline constexpr Parameter kFacadeLowerBound{"lower_bound", kKeywordOnly};
inline constexpr Parameter kFacadeUpperBound{"upper_bound", kKeywordOnly};
inline constexpr Parameter kFacadeDefinition{"definition", kKeywordOnly};
inline constexpr Parameter kFacadeSaveInOmmx{"save_in_ommx", kKeywordOnly, kOptional, "False"};

// The other methods.
inline constexpr Parameter kFacadeExpr{"expr"};
inline constexpr Parameter kFacadeTypeName{"name"};
inline constexpr Parameter kFacadeDefault{"_default"};
inline constexpr Parameter kFacadeOptions{"_options"};
inline constexpr Parameter kFacadeSeed{"_seed"};
inline constexpr Parameter kFacadeHints{"_hints"};
inline constexpr Parameter kFacadeInstanceData{"instance_data"};
inline constexpr Parameter kFacadeFixedVariables{"fixed_variables", kKeywordOnly, kOptional};
inline constexpr Parameter kFacadeConstraintDetection{"constraint_detection", kKeywordOnly,
                                                      kOptional};
inline constexpr Parameter kFacadeConstraintName{"name"};
inline constexpr Parameter kFacadeExpression{"expression"};
inline constexpr Parameter kFacadeDomain{"domain", kKeywordOnly, kOptional};

// Converts one given argument that is not None as its parameter is converted by `Problem`;
// false with the error and the note naming the parameter set.
bool convert_facade_argument(binding::Argument argument, CallSite& site);

// Aborts the call: no member of `DecoratedProblem` may ever run.
[[noreturn]] void abort_facade_member();

enum class FacadeBorrow : bool { kShared, kExclusive };

// The receiver's borrow; empty with the borrow error set when refused.
binding::Borrow borrow_facade_receiver(PyObject* self, FacadeBorrow kind);

// A member: binds (the binder), borrows the receiver, converts the given arguments in order,
// then aborts.
template <const auto& List, FacadeBorrow Kind>
PyObject* facade_method(PyObject* self, const binding::Arguments<List>& bound) {
  binding::Borrow borrow = borrow_facade_receiver(self, Kind);
  if (!borrow) return nullptr;
  CallSite site;
  for (binding::Argument argument : bound.all()) {
    if (!convert_facade_argument(argument, site)) return nullptr;
  }
  abort_facade_member();
}

}  // namespace bq::python
