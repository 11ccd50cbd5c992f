// The getters and setter of `Problem` as the type stubs show them, shared with
// `DecoratedProblem`, which declares the same attributes (each class's own registered attribute
// gives the docstring).
#pragma once

#include "binding/api_records.h"
#include "python/api_hints.h"

namespace bq::python::problem_records {

// The docstring of the `used_placeholders` getter states the same version in its own words, so a
// change here needs one there.
inline constexpr binding::Deprecation kUsedPlaceholdersDeprecation{
    "2.4.0",
    "Since Brevanquist 2, compiler requires ALL the placeholders to be defined and hence it "
    "doesn't make sense to provide this method anymore. Use `placeholders` instead."};
inline constexpr binding::Deprecation kDependentVarsDeprecation{"2.3.1", "use named_exprs instead"};

inline constexpr binding::ApiMember kScalarGetters[] = {
    {"name", &hints::kStr},
    {"sense", &hints::kProblemSense},
    {"objective", &hints::kExpression},
    {"description", &hints::kStr},
};
// Wider than the getter's hint: assignment converts whatever is expression-like, while reading
// gives back an expression.
inline constexpr binding::ApiMember kObjectiveSetter[] = {{"objective", &hints::kExpressionLike}};

inline constexpr binding::ApiHint kConstraintLists =
    binding::hint_forms::list_of(hints::kConstraint);
// A list under each name, since one name can hold several definitions: two constraints added as
// "c" show as one key with a list of two.
inline constexpr binding::ApiHint kConstraintsByName =
    binding::hint_forms::dictionary(hints::kStr, kConstraintLists);
inline constexpr binding::ApiHint kPlaceholderList =
    binding::hint_forms::list_of(hints::kPlaceholder);
inline constexpr binding::ApiHint kDecisionVarsByName =
    binding::hint_forms::dictionary(hints::kStr, hints::kDecisionVar);
inline constexpr binding::ApiHint kPlaceholdersByName =
    binding::hint_forms::dictionary(hints::kStr, hints::kPlaceholder);
inline constexpr binding::ApiHint kNamedExprsByName =
    binding::hint_forms::dictionary(hints::kStr, hints::kNamedExpr);
inline constexpr binding::ApiHint kCategoryLabelsByName =
    binding::hint_forms::dictionary(hints::kStr, hints::kCategoryLabel);

// The third field is left out where nothing is deprecated. `dependent_vars` has the hint of
// `named_exprs` because one getter serves both. The entries keep addresses, which is why the hints
// above are named constants with static storage and not temporaries.
inline constexpr binding::ApiMember kCollectionGetters[] = {
    {"constraints", &kConstraintsByName},
    {"used_placeholders", &kPlaceholderList, &kUsedPlaceholdersDeprecation},
    {"decision_vars", &kDecisionVarsByName},
    {"placeholders", &kPlaceholdersByName},
    {"named_exprs", &kNamedExprsByName},
    {"dependent_vars", &kNamedExprsByName, &kDependentVarsDeprecation},
    {"category_labels", &kCategoryLabelsByName},
};

}  // namespace bq::python::problem_records
