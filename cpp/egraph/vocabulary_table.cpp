/*
 * Keeps the detection universe's declaration sequence as constant data and rebuilds the prepared
 * steps from it, without going through the item definitions. One flat array holds the commands of
 * all steps in order, and a second array says how many of them each step takes.
 * detection_steps_from_table walks both together with a single running index, and command_of and
 * sorts_of turn each row into an engine command. The rules of a step cannot be written as constant
 * text, so a row carries only a tag, from which the builder is made at run time. Both arrays have
 * to be changed together.
 */
#include "egraph/vocabulary_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bq::egraph {

namespace {

using Kind = eqsat::Command::Kind;

// A command of a step: its input sorts each followed by a space; a cost below 0 is none.
struct TableCommand {
  // Decides which of the other fields carry something. A Sort row has a name and, for a container,
  // the container and its element; Constructor and Function rows have inputs and an output; a
  // Relation has inputs but no output; a Ruleset has its name alone. Unused text fields are empty
  // and the cost is then -1.
  Kind kind;
  // Some names are derived from others, and the rows have to agree: the cost function of the
  // constructor Let is cost_table_Let, the relation over the sort Expr is universe_Expr, and the
  // vector behind the sort Types is Types_Base. Renaming a constructor or a sort therefore touches
  // several rows.
  std::string_view name;
  // Filled only for container sorts, with "Vec" or "Set"; the element sort then stands in inputs.
  // The row of Strs_Base, for example, reads "Vec" with "String ", while the row of Strs after it
  // leaves both empty, because Strs is an ordinary sort wrapped round the vector by MkStrs.
  std::string_view container;
  // The order is the argument order, and repeats count: "Expr Expr Expr " gives Slice three
  // arguments. The space after the last sort is required, as sorts_of relies on it. An empty text
  // means no arguments, as for Nothing.
  std::string_view inputs;
  // For a constructor, the sort that its terms belong to; for the cost functions, i64. It is empty
  // for sorts, relations and rulesets.
  std::string_view output;
  // Signed so that -1 can stand for no cost, because 0 is a real cost here: BIntersect and BUnion
  // carry 0 and Let carries 100. Writing 0 for a command without a cost would give it one.
  std::int64_t cost;
};

// The type whose universe rules a step adds after its commands, if any.
enum class Rules : std::uint8_t { kNone, kExpr, kCondition };

// A step: its commands, the next ones of the table after the step before's.
struct TableStep {
  // A count, not an offset, so a step's first command depends on the counts of all rows before it.
  // The largest count is 46, for the step of the PrimOp constructors.
  std::uint16_t commands;
  // Set on just two rows, those whose last two commands declare a universe relation and the
  // ruleset universe_rules.
  Rules rules;
};

// Written from detection_steps_from_definitions() (the test prints them when they differ).
// clang-format off
constexpr TableCommand kCommands[] = {
    {Kind::Sort, "Variable", "", "", "", -1},
    {Kind::Sort, "Comprehension", "", "", "", -1},
    {Kind::Sort, "Condition", "", "", "", -1},
    {Kind::Sort, "Conditions", "", "", "", -1},
    {Kind::Sort, "PrimOp", "", "", "", -1},
    {Kind::Sort, "FoldOp", "", "", "", -1},
    {Kind::Sort, "BinOp", "", "", "", -1},
    {Kind::Sort, "Strs_Base", "Vec", "String ", "", -1},
    {Kind::Sort, "Strs", "", "", "", -1},
    {Kind::Sort, "Type", "", "", "", -1},
    {Kind::Sort, "Types_Base", "Vec", "Type ", "", -1},
    {Kind::Sort, "Types", "", "", "", -1},
    {Kind::Sort, "OptionalType", "", "", "", -1},
    {Kind::Sort, "NoExt", "", "", "", -1},
    {Kind::Sort, "Nonce", "", "", "", -1},
    {Kind::Sort, "Idx", "", "", "", -1},
    {Kind::Sort, "VarCantHappen", "", "", "", -1},
    {Kind::Sort, "ConstraintDomain", "", "", "", -1},
    {Kind::Sort, "ConstraintSource", "", "", "", -1},
    {Kind::Sort, "ConstraintSources", "Set", "ConstraintSource ", "", -1},
    {Kind::Sort, "ConstraintInstance", "", "", "", -1},
    {Kind::Sort, "ConstraintInstances", "", "", "", -1},
    {Kind::Sort, "ConstraintHint", "", "", "", -1},
    {Kind::Sort, "Variables", "", "", "", -1},
    {Kind::Sort, "Expr", "", "", "", -1},
    {Kind::Sort, "Exprs", "", "", "", -1},
    {Kind::Sort, "ExprPair", "", "", "", -1},
    {Kind::Sort, "ExprPairs_Base", "Vec", "ExprPair ", "", -1},
    {Kind::Sort, "ExprPairs", "", "", "", -1},
    {Kind::Sort, "ScalarKind", "", "", "", -1},
    {Kind::Sort, "Stage", "", "", "", -1},
    {Kind::Sort, "ArrayDim", "", "", "", -1},
    {Kind::Sort, "ArrayDims_Base", "Vec", "ArrayDim ", "", -1},
    {Kind::Sort, "ArrayDims", "", "", "", -1},
    {Kind::Constructor, "MkVar", "", "String i64 Nonce ", "Variable", -1},
    {Kind::Function, "cost_table_MkVar", "", "String i64 Nonce ", "i64", -1},
    {Kind::Constructor, "MkComprehension", "", "Expr Conditions ", "Comprehension", -1},
    {Kind::Constructor, "Let", "", "Expr Expr ", "Condition", 100},
    {Kind::Constructor, "BelongTo", "", "Expr Expr NoExt ", "Condition", -1},
    {Kind::Constructor, "SuchThat", "", "Expr ", "Condition", -1},
    {Kind::Relation, "universe_Condition", "", "Condition ", "", -1},
    {Kind::Ruleset, "universe_rules", "", "", "", -1},
    {Kind::Function, "cost_table_Let", "", "Expr Expr ", "i64", -1},
    {Kind::Function, "cost_table_BelongTo", "", "Expr Expr NoExt ", "i64", -1},
    {Kind::Function, "cost_table_SuchThat", "", "Expr ", "i64", -1},
    {Kind::Constructor, "NilConditions", "", "", "Conditions", -1},
    {Kind::Constructor, "ConsConditions", "", "Condition Conditions ", "Conditions", -1},
    {Kind::Constructor, "PShape", "", "", "PrimOp", -1},
    {Kind::Constructor, "PLenAt", "", "", "PrimOp", -1},
    {Kind::Constructor, "PSum", "", "", "PrimOp", -1},
    {Kind::Constructor, "PProd", "", "", "PrimOp", -1},
    {Kind::Constructor, "PRoll", "", "", "PrimOp", -1},
    {Kind::Constructor, "PRows", "", "", "PrimOp", -1},
    {Kind::Constructor, "PIndices", "", "", "PrimOp", -1},
    {Kind::Constructor, "PMax", "", "", "PrimOp", -1},
    {Kind::Constructor, "PMin", "", "", "PrimOp", -1},
    {Kind::Constructor, "PNeg", "", "", "PrimOp", -1},
    {Kind::Constructor, "PAbs", "", "", "PrimOp", -1},
    {Kind::Constructor, "PSqrt", "", "", "PrimOp", -1},
    {Kind::Constructor, "PSin", "", "", "PrimOp", -1},
    {Kind::Constructor, "PCos", "", "", "PrimOp", -1},
    {Kind::Constructor, "PTan", "", "", "PrimOp", -1},
    {Kind::Constructor, "PAsin", "", "", "PrimOp", -1},
    {Kind::Constructor, "PAcos", "", "", "PrimOp", -1},
    {Kind::Constructor, "PAtan", "", "", "PrimOp", -1},
    {Kind::Constructor, "PSinh", "", "", "PrimOp", -1},
    {Kind::Constructor, "PCosh", "", "", "PrimOp", -1},
    {Kind::Constructor, "PTanh", "", "", "PrimOp", -1},
    {Kind::Constructor, "PAsinh", "", "", "PrimOp", -1},
    {Kind::Constructor, "PAcosh", "", "", "PrimOp", -1},
    {Kind::Constructor, "PAtanh", "", "", "PrimOp", -1},
    {Kind::Constructor, "PExp", "", "", "PrimOp", -1},
    {Kind::Constructor, "PLn", "", "", "PrimOp", -1},
    {Kind::Constructor, "PLog10", "", "", "PrimOp", -1},
    {Kind::Constructor, "PLog2", "", "", "PrimOp", -1},
    {Kind::Constructor, "PCeil", "", "", "PrimOp", -1},
    {Kind::Constructor, "PFloor", "", "", "PrimOp", -1},
    {Kind::Constructor, "PNot", "", "", "PrimOp", -1},
    {Kind::Constructor, "PIterCategoryLabels", "", "", "PrimOp", -1},
    {Kind::Constructor, "PCategoryLabelCount", "", "", "PrimOp", -1},
    {Kind::Constructor, "PStream", "", "", "PrimOp", -1},
    {Kind::Constructor, "PUnique", "", "", "PrimOp", -1},
    {Kind::Constructor, "PEnumerate", "", "", "PrimOp", -1},
    {Kind::Constructor, "PNDEnumerate", "", "", "PrimOp", -1},
    {Kind::Constructor, "PMap", "", "", "PrimOp", -1},
    {Kind::Constructor, "PFlatMap", "", "", "PrimOp", -1},
    {Kind::Constructor, "PFilter", "", "", "PrimOp", -1},
    {Kind::Constructor, "PGenArray", "", "", "PrimOp", -1},
    {Kind::Constructor, "PGenDict", "", "", "PrimOp", -1},
    {Kind::Constructor, "PRange", "", "", "PrimOp", -1},
    {Kind::Constructor, "PDictKeys", "", "", "PrimOp", -1},
    {Kind::Constructor, "PDictValues", "", "", "PrimOp", -1},
    {Kind::Constructor, "PDictItems", "", "", "PrimOp", -1},
    {Kind::Constructor, "Sum", "", "", "FoldOp", -1},
    {Kind::Constructor, "Prod", "", "", "FoldOp", -1},
    {Kind::Constructor, "Min", "", "", "FoldOp", -1},
    {Kind::Constructor, "Max", "", "", "FoldOp", -1},
    {Kind::Constructor, "BAdd", "", "", "BinOp", -1},
    {Kind::Constructor, "BSub", "", "", "BinOp", -1},
    {Kind::Constructor, "BMul", "", "", "BinOp", -1},
    {Kind::Constructor, "BDiv", "", "", "BinOp", -1},
    {Kind::Constructor, "BRem", "", "", "BinOp", -1},
    {Kind::Constructor, "BPow", "", "", "BinOp", -1},
    {Kind::Constructor, "BMax", "", "", "BinOp", -1},
    {Kind::Constructor, "BMin", "", "", "BinOp", -1},
    {Kind::Constructor, "BAnd", "", "", "BinOp", -1},
    {Kind::Constructor, "BOr", "", "", "BinOp", -1},
    {Kind::Constructor, "BXor", "", "", "BinOp", -1},
    {Kind::Constructor, "BDiff", "", "", "BinOp", -1},
    {Kind::Constructor, "BIntersect", "", "", "BinOp", 0},
    {Kind::Constructor, "BUnion", "", "", "BinOp", 0},
    {Kind::Constructor, "BEql", "", "", "BinOp", -1},
    {Kind::Constructor, "BNeq", "", "", "BinOp", -1},
    {Kind::Constructor, "BLt", "", "", "BinOp", -1},
    {Kind::Constructor, "BLeq", "", "", "BinOp", -1},
    {Kind::Constructor, "BGt", "", "", "BinOp", -1},
    {Kind::Constructor, "BGeq", "", "", "BinOp", -1},
    {Kind::Constructor, "MkStrs", "", "Strs_Base ", "Strs", -1},
    {Kind::Constructor, "BoolTy", "", "", "Type", -1},
    {Kind::Constructor, "StringTy", "", "", "Type", -1},
    {Kind::Constructor, "LiteralStringTy", "", "Strs ", "Type", -1},
    {Kind::Constructor, "CategoryLabelTy", "", "String ", "Type", -1},
    {Kind::Constructor, "ScalarTy", "", "ScalarKind Stage ", "Type", -1},
    {Kind::Constructor, "RangeNatTy", "", "Expr ", "Type", -1},
    {Kind::Constructor, "ElementOfTy", "", "Expr ", "Type", -1},
    {Kind::Constructor, "ArrayLikeTy", "", "Type ArrayDims bool ", "Type", -1},
    {Kind::Constructor, "TotalDictTy", "", "Type Type ", "Type", -1},
    {Kind::Constructor, "PartialDictTy", "", "Type Type ", "Type", -1},
    {Kind::Constructor, "TupleTy", "", "Types ", "Type", -1},
    {Kind::Constructor, "StreamTy", "", "Type ", "Type", -1},
    {Kind::Constructor, "ArrowTy", "", "Type Type ", "Type", -1},
    {Kind::Constructor, "ComparisonTy", "", "Type Type ", "Type", -1},
    {Kind::Constructor, "BottomTy", "", "", "Type", -1},
    {Kind::Constructor, "SliceTy", "", "", "Type", -1},
    {Kind::Constructor, "OtherTy", "", "String ", "Type", -1},
    {Kind::Constructor, "MkTypes", "", "Types_Base ", "Types", -1},
    {Kind::Constructor, "OptionalType_none", "", "", "OptionalType", -1},
    {Kind::Constructor, "OptionalType_some", "", "Type ", "OptionalType", -1},
    {Kind::Constructor, "MkNoExt", "", "", "NoExt", -1},
    {Kind::Constructor, "MkNonce", "", "i64 ", "Nonce", -1},
    {Kind::Constructor, "MkIdx", "", "i64 ", "Idx", -1},
    {Kind::Constructor, "Single", "", "", "ConstraintDomain", -1},
    {Kind::Constructor, "Family", "", "Expr Expr ", "ConstraintDomain", -1},
    {Kind::Constructor, "Instantiated", "", "Exprs ", "ConstraintDomain", -1},
    {Kind::Constructor, "MkConstraintSource", "", "String ConstraintDomain ", "ConstraintSource", -1},
    {Kind::Constructor, "MkConstraintInstance", "", "String Exprs ", "ConstraintInstance", -1},
    {Kind::Constructor, "ConstrsInstance", "", "ConstraintInstance ", "ConstraintInstances", -1},
    {Kind::Constructor, "ConstrsUnion", "", "ConstraintInstances ConstraintInstances ", "ConstraintInstances", -1},
    {Kind::Constructor, "ConstrsFamily", "", "Conditions ConstraintInstances ", "ConstraintInstances", -1},
    {Kind::Constructor, "ConstrsEmpty", "", "", "ConstraintInstances", -1},
    {Kind::Constructor, "OneHot", "", "ConstraintSources Variables ", "ConstraintHint", -1},
    {Kind::Constructor, "Sos1", "", "ConstraintSources ConstraintInstances Variables ", "ConstraintHint", -1},
    {Kind::Constructor, "VarsVar", "", "String Exprs ", "Variables", -1},
    {Kind::Constructor, "VarsFamily", "", "Conditions Variables ", "Variables", -1},
    {Kind::Constructor, "VarsStream", "", "String ", "Variables", -1},
    {Kind::Constructor, "VarsUnion", "", "Variables Variables ", "Variables", -1},
    {Kind::Constructor, "Var", "", "Variable ", "Expr", -1},
    {Kind::Constructor, "FVar", "", "String ", "Expr", -1},
    {Kind::Constructor, "Scalar", "", "F64WithFinF64Ops ", "Expr", -1},
    {Kind::Constructor, "Str", "", "String ", "Expr", -1},
    {Kind::Constructor, "Bool", "", "bool ", "Expr", -1},
    {Kind::Constructor, "Nothing", "", "", "Expr", -1},
    {Kind::Constructor, "Tuple", "", "Exprs ", "Expr", -1},
    {Kind::Constructor, "List", "", "Exprs ", "Expr", -1},
    {Kind::Constructor, "Dict", "", "ExprPairs ", "Expr", -1},
    {Kind::Constructor, "SetComprehension", "", "Expr Conditions ", "Expr", -1},
    {Kind::Constructor, "Slice", "", "Expr Expr Expr ", "Expr", -1},
    {Kind::Constructor, "Call", "", "PrimOp Exprs ", "Expr", -1},
    {Kind::Constructor, "Fold", "", "FoldOp Conditions Expr NoExt ", "Expr", -1},
    {Kind::Constructor, "TensorFold", "", "FoldOp Expr Exprs NoExt ", "Expr", -1},
    {Kind::Constructor, "Bin", "", "Expr BinOp Expr ", "Expr", -1},
    {Kind::Constructor, "Lam", "", "Expr Expr OptionalType ", "Expr", -1},
    {Kind::Constructor, "App", "", "Expr Expr ", "Expr", -1},
    {Kind::Constructor, "Subscript", "", "Expr Exprs NoExt ", "Expr", -1},
    {Kind::Constructor, "Sig", "", "Type Expr ", "Expr", -1},
    {Kind::Constructor, "Ext", "", "NoExt ", "Expr", -1},
    {Kind::Relation, "universe_Expr", "", "Expr ", "", -1},
    {Kind::Ruleset, "universe_rules", "", "", "", -1},
    {Kind::Function, "cost_table_Var", "", "Variable ", "i64", -1},
    {Kind::Function, "cost_table_FVar", "", "String ", "i64", -1},
    {Kind::Function, "cost_table_Scalar", "", "F64WithFinF64Ops ", "i64", -1},
    {Kind::Function, "cost_table_Str", "", "String ", "i64", -1},
    {Kind::Function, "cost_table_Bool", "", "bool ", "i64", -1},
    {Kind::Function, "cost_table_Nothing", "", "", "i64", -1},
    {Kind::Function, "cost_table_Tuple", "", "Exprs ", "i64", -1},
    {Kind::Function, "cost_table_List", "", "Exprs ", "i64", -1},
    {Kind::Function, "cost_table_Dict", "", "ExprPairs ", "i64", -1},
    {Kind::Function, "cost_table_SetComprehension", "", "Expr Conditions ", "i64", -1},
    {Kind::Function, "cost_table_Slice", "", "Expr Expr Expr ", "i64", -1},
    {Kind::Function, "cost_table_Call", "", "PrimOp Exprs ", "i64", -1},
    {Kind::Function, "cost_table_Fold", "", "FoldOp Conditions Expr NoExt ", "i64", -1},
    {Kind::Function, "cost_table_TensorFold", "", "FoldOp Expr Exprs NoExt ", "i64", -1},
    {Kind::Function, "cost_table_Bin", "", "Expr BinOp Expr ", "i64", -1},
    {Kind::Function, "cost_table_Lam", "", "Expr Expr OptionalType ", "i64", -1},
    {Kind::Function, "cost_table_App", "", "Expr Expr ", "i64", -1},
    {Kind::Function, "cost_table_Subscript", "", "Expr Exprs NoExt ", "i64", -1},
    {Kind::Function, "cost_table_Sig", "", "Type Expr ", "i64", -1},
    {Kind::Function, "cost_table_Ext", "", "VarCantHappen ", "i64", -1},
    {Kind::Constructor, "NilExprs", "", "", "Exprs", -1},
    {Kind::Constructor, "ConsExprs", "", "Expr Exprs ", "Exprs", -1},
    {Kind::Constructor, "MkBQExprPair", "", "Expr Expr ", "ExprPair", -1},
    {Kind::Constructor, "MkExprPairs", "", "ExprPairs_Base ", "ExprPairs", -1},
    {Kind::Constructor, "Binary", "", "", "ScalarKind", -1},
    {Kind::Constructor, "Natural", "", "", "ScalarKind", -1},
    {Kind::Constructor, "Integer", "", "", "ScalarKind", -1},
    {Kind::Constructor, "Float", "", "", "ScalarKind", -1},
    {Kind::Constructor, "Static", "", "", "Stage", -1},
    {Kind::Constructor, "Dynamic", "", "", "Stage", -1},
    {Kind::Constructor, "InferredFromData", "", "", "ArrayDim", -1},
    {Kind::Constructor, "Fixed", "", "Type ", "ArrayDim", -1},
    {Kind::Constructor, "AtMost", "", "Type ", "ArrayDim", -1},
    {Kind::Constructor, "MkArrayDims", "", "ArrayDims_Base ", "ArrayDims", -1},
};
// The counts have to add up to the 212 rows of kCommands, and a command added to or removed from a
// step needs its count changed too; otherwise every later step takes its neighbour's commands. As
// an example, the 33 rows before the kCondition row add up to 37, so that step takes the commands
// at indexes 37 to 41: Let, BelongTo, SuchThat, universe_Condition and universe_rules. The next
// step starts at 42 with cost_table_Let. The kExpr row takes 22 in the same way: 20 constructors,
// the relation and the ruleset.
constexpr TableStep kSteps[] = {
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {2, Rules::kNone},
    {1, Rules::kNone},
    {2, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {2, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {2, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {5, Rules::kCondition},
    {3, Rules::kNone},
    {2, Rules::kNone},
    {46, Rules::kNone},
    {4, Rules::kNone},
    {20, Rules::kNone},
    {1, Rules::kNone},
    {17, Rules::kNone},
    {1, Rules::kNone},
    {2, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {3, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {4, Rules::kNone},
    {2, Rules::kNone},
    {4, Rules::kNone},
    {22, Rules::kExpr},
    {20, Rules::kNone},
    {2, Rules::kNone},
    {1, Rules::kNone},
    {1, Rules::kNone},
    {4, Rules::kNone},
    {2, Rules::kNone},
    {3, Rules::kNone},
    {1, Rules::kNone},
};
// clang-format on

std::vector<std::string> sorts_of(std::string_view inputs) {
  // Splits at the space that ends each name. "String i64 Nonce " has 17 characters with spaces at
  // 6, 10 and 16, so from moves through 0, 7 and 11, gives String, i64 and Nonce, and stops at 17.
  // Empty inputs skip the loop and give an empty list.
  std::vector<std::string> sorts;
  for (std::size_t from = 0; from < inputs.size();) {
    const std::size_t space = inputs.find(' ', from);
    // The length is the distance to the space, so the separator is not part of the name: from 7 to
    // the space at 10 gives the three characters of i64.
    sorts.emplace_back(inputs.substr(from, space - from));
    // Steps past the space. This needs the space after the last name too: without it find answers
    // npos, npos + 1 wraps to 0, and the loop would begin again at the first name without end.
    from = space + 1;
  }
  return sorts;
}

// Copies the row's views into strings owned by the command, so a step can be kept or changed
// without touching the constant table.
eqsat::Command command_of(const TableCommand& row) {
  eqsat::Command command;
  command.kind = row.kind;
  command.name = std::string(row.name);
  command.container = std::string(row.container);
  command.inputs = sorts_of(row.inputs);
  command.output = std::string(row.output);
  // A negative cost leaves the command's cost field as it was constructed. The comparison includes
  // 0, so that the zero cost of BIntersect and BUnion is written.
  if (row.cost >= 0) command.cost = row.cost;
  return command;
}

}  // namespace

// Makes one DeclarationStep for each row of kSteps, in the same order, so the result lines up
// position by position with detection_steps_from_definitions. Each call builds a new list;
// universe_declaration_steps keeps the one it made on first use.
std::vector<DeclarationStep> detection_steps_from_table() {
  std::vector<DeclarationStep> steps;
  // The number of steps is known beforehand, so the vector does not reallocate while it grows and
  // the steps already filled are not moved.
  steps.reserve(std::size(kSteps));
  // The position in kCommands, shared by all steps and not reset between them: each step goes on
  // where the one before stopped. Resetting it per step would give every step the first commands
  // of the table.
  std::size_t next = 0;
  for (const TableStep& row : kSteps) {
    // A reference to the element just added. It is used only within this pass, before the next
    // emplace_back.
    DeclarationStep& step = steps.emplace_back();
    step.commands.reserve(row.commands);
    for (std::size_t k = 0; k < row.commands; ++k)
      step.commands.push_back(command_of(kCommands[next++]));
    // Turns the tag into the builder of the step's universe rules; with kNone the member stays as
    // constructed. The builder belongs to the same step as its relation and ruleset, as with
    // append_universe_relation in the list made from definitions. A new tag in Rules needs its own
    // case here, otherwise its step would be left without rules.
    switch (row.rules) {
      case Rules::kNone:
        break;
      case Rules::kExpr:
        // The builder is asked for by vocabulary type, while the commands use the sort name:
        // BQExpr is the type whose sort is Expr.
        step.universe_rules = universe_rules_builder(VocabularyType::BQExpr);
        break;
      case Rules::kCondition:
        step.universe_rules = universe_rules_builder(VocabularyType::Condition);
        break;
    }
  }
  return steps;
}

}  // namespace bq::egraph
