// Dictionary parameters: the `dict_keys` argument resolved into a key spec, total key sets,
// the key types of the declared dictionaries and their texts.
#include "model/parameters/dict_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "model_builders.h"

namespace bq::model {
namespace {

using namespace testing;
using ast::ScalarKind;
using K = KeyTypeArgument;

// N a size, F a list of static floats, V a list of naturals, L a category label, x a variable
// array over N.
Namespace keys_namespace() {
  Namespace ns;
  declare(ns, placeholder_args("N", ScalarKind::Natural));
  PlaceholderArguments floats = placeholder_args("F", ScalarKind::Float);
  // ndim = 1 makes F a list of floats instead of a single one. V is built the same way below.
  floats.ndim = 1;
  declare(ns, floats);
  PlaceholderArguments naturals = placeholder_args("V", ScalarKind::Natural);
  naturals.ndim = 1;
  declare(ns, naturals);
  // The call returns an optional error, so no value means the label was accepted. EXPECT is used
  // because the ASSERT macros return without a value and cannot stand in a function that returns a
  // Namespace.
  EXPECT_FALSE(ns.add_category_label(CategoryLabel{lt::name("L"), {}, {}}).has_value());
  DecisionVarArguments x = var_args("x", DecisionVarKind::CONTINUOUS);
  // The shape refers to N, which is already in the namespace by the time x is declared.
  x.shape = ast::located(std::vector<typing::LatexExprRef>{lt::var("N")});
  declare(ns, x);
  return ns;
}

// "spec text => key type" (total when it can be), or the error.
std::string resolved(const DictKeysArgument& argument, bool total) {
  // Each call builds its own namespace, so no case can see what another one declared.
  Namespace ns = keys_namespace();
  typing::TypingEnv env = ns.typing_env();
  auto spec = dict_keys_spec_from_argument(env, argument);
  // Errors from resolving the argument go through error_text, which is why their expected texts
  // start with a code such as E-TE0500.
  if (!spec) return error_text(spec.error());
  if (!total) {
    return dict_keys_spec_text(*spec) + " => " + ast::display_type(dict_key_type_of_param(*spec));
  }
  // A total dictionary needs a key set that can be listed in full, so this second step refuses
  // unbounded kinds. For (String, integer) both components are unbounded and the error names the
  // String, the first one. Errors from this step are printed without a code.
  auto bounded = total_dict_keys_spec(*spec);
  if (!bounded) {
    return diagnostics::model_error_message(diagnostics::ModelErrorMessage{
        diagnostics::ModelErrorMessage::ConversionError{bounded.error()}});
  }
  return dict_keys_spec_text(*bounded) + " => " +
         ast::display_type(dict_key_type_of_param(*bounded));
}

TEST(DictKeys, ResolvedSpecsAndKeyTypes) {
  struct Case {
    std::string what;
    DictKeysArgument argument;
    bool total;
    std::string expected;
  };
  // The same argument can pass as partial and fail as total, as the string and integer pair shows.
  // Floats are refused both as a data type and as the elements of F, while the naturals in V give
  // a bounded set even though the type natural alone would not name one. The elements of x depend
  // on a decision variable and cannot be keys even of a partial dictionary.
  const Case cases[] = {
      {"a size", DictKeysArgument{lt::var("N")}, true, "N => N"},
      {"a size literal", DictKeysArgument{K{K::Size{3}}}, true, "3 => 3"},
      {"string and integer keys, partial",
       DictKeysArgument{std::vector<K>{K{K::StringType{}}, K{K::DataType{ScalarKind::Integer}}}},
       false, "(String, integer) => Tuple[str, int]"},
      {"string and integer keys, total",
       DictKeysArgument{std::vector<K>{K{K::StringType{}}, K{K::DataType{ScalarKind::Integer}}}},
       true, "Could not convert value from undeterminate String to bounded key"},
      {"integer keys, total", DictKeysArgument{K{K::DataType{ScalarKind::Integer}}}, true,
       "Could not convert value from unbounded key of type Integer to bounded key"},
      {"float keys", DictKeysArgument{K{K::DataType{ScalarKind::Float}}}, false,
       "E-TE0500: Could not convert value from float to Dictionary key"},
      {"expression of floats", DictKeysArgument{lt::var("F")}, false,
       "E-TE0500: Could not convert value from float to Dictionary key"},
      {"expression of naturals", DictKeysArgument{lt::var("V")}, true,
       "stream(V): natural => ElementOf[stream(V)]"},
      {"strings", DictKeysArgument{K{K::Strings{{lt::name("a"), lt::name("b")}}}}, true,
       "Literal[\"a\", \"b\"] => Literal[\"a\", \"b\"]"},
      {"a category label", DictKeysArgument{K{K::CategoryLabel{lt::name("L")}}}, true,
       "CategoryLabel(L) => CategoryLabel(\"L\")"},
      {"dynamic elements", DictKeysArgument{lt::var("x")}, false,
       "E-TE0014: `use as a partial dictionary key` is not supported for type `float!`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(resolved(c.argument, c.total), c.expected);
  }
}

TEST(DictKeys, DictionaryPlaceholdersAndVariables) {
  Namespace ns = keys_namespace();
  PlaceholderArguments total = placeholder_args("T", ScalarKind::Float);
  // partial_dict is left at its default, and the declared type comes out as TotalDict.
  total.dict_keys = DictKeysArgument{lt::var("N")};
  declare(ns, total);
  PlaceholderArguments partial = placeholder_args("P", ScalarKind::Integer);
  partial.dict_keys = DictKeysArgument{K{K::StringType{}}};
  // String keys have no bound, and total_dict_keys_spec refuses them, so P has to be declared
  // partial.
  partial.partial_dict = true;
  declare(ns, partial);
  DecisionVarArguments keyed = var_args("y", DecisionVarKind::INTEGER);
  // A decision variable takes the key expression directly, without the DictKeysArgument wrapper
  // that placeholders use.
  keyed.dict_keys = lt::var("N");
  declare(ns, keyed);
  EXPECT_EQ(declared_type_text(ns, "T"), "TotalDict[N; float]");
  EXPECT_EQ(declared_type_text(ns, "P"), "PartialDict[str; int]");
  // The value type of a decision variable prints with a trailing !, which the placeholder types
  // above lack.
  EXPECT_EQ(declared_type_text(ns, "y"), "TotalDict[N; int!]");
  typing::TypingEnv env = ns.typing_env();
  // Dereferencing without a check presumes success: the same arguments have just been declared
  // above.
  EXPECT_EQ(placeholder_repr(*new_placeholder(env, total)),
            "Placeholder(name=\"T\", dict, dict_keys=N, dtype=Scalar(Float), jagged=false, )");
}

}  // namespace
}  // namespace bq::model
