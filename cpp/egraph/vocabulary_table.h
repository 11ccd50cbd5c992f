// The detection universe's declaration steps as constant data, written from the steps the item
// definitions make (universe.h): making those parses every field's type, resolves its sort and
// builds a command of strings for each constructor, some two million instructions that the
// first detection run of every process paid for the same 61 steps. The table holds each
// command's kind, name, container, input sorts, output sort and cost, and each step's count of
// commands and universe rules, which is all those steps are made of; a test holds the steps
// made from it to those made from the item definitions, command by command, and prints the
// table to write again when the definitions change. Behind the fast road `vocabulary_table`.
#pragma once

#include <vector>

#include "egraph/declarations.h"

namespace bq::egraph {

// The steps of the detection universe made from the table.
std::vector<DeclarationStep> detection_steps_from_table();

}  // namespace bq::egraph
