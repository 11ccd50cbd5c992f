// Declaring items of a test problem the way the Python builders do: the arguments checked
// under the namespace's typing environment, then registered.
// (The bodies are compiled once, in model_builders.cpp.)
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "model/namespace.h"
#include "model_test_support.h"
#include "typing/latex_trees.h"

namespace bq::model::testing {

namespace lt = typing::testing_latex;

PlaceholderArguments placeholder_args(const std::string& name, ast::ScalarKind kind);

std::optional<diagnostics::ModelError> try_declare(Namespace& ns, const PlaceholderArguments& a);
void declare(Namespace& ns, const PlaceholderArguments& a);

DecisionVarArguments var_args(const std::string& name, DecisionVarKind kind);
std::optional<diagnostics::ModelError> try_declare(Namespace& ns, const DecisionVarArguments& a);
void declare(Namespace& ns, const DecisionVarArguments& a);

std::string declared_type_text(const Namespace& ns, const std::string& name);

}  // namespace bq::model::testing
