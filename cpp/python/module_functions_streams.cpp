// The module functions of streams, dictionaries and callables.
#include "binding/api_records.h"
#include "binding/builders.h"
#include "binding/registry.h"
#include "python/api_hints.h"
#include "python/module_functions_operands.h"

namespace bq::python {
namespace {

using binding::Arguments;
using binding::function;
using binding::kOnly;
using binding::Parameter;
using binding::ParameterList;
using binding::RegisterFunction;
using binding::Signature;

// References, not new lists: a signature and the Arguments type of its handler must name the same
// list, as kOperand does in both kSet and set_function.
constexpr auto& kOperand = kOnly<kStreamOperand>;
constexpr auto& kArray = kOnly<kArrayOperand>;
constexpr auto& kDictionary = kOnly<kDictionaryOperand>;

// Each signature serves twice: function<...> below binds calls with it, and describe() near the
// end records it for the API. A name or parameter changed here therefore changes both.
constexpr Signature kStream{"stream", kOperand};
constexpr Signature kUnique{"unique", kOperand};
constexpr Signature kEnumerate{"enumerate", kOperand};
constexpr Signature kNDEnumerate{"ndenumerate", kOperand};
constexpr Signature kRows{"rows", kArray};
constexpr Signature kIndices{"indices", kArray};
constexpr Signature kKeys{"keys", kDictionary};
constexpr Signature kValues{"values", kDictionary};
constexpr Signature kItems{"items", kDictionary};

// The handler is put together from templates: one_operand_function is given the operand and a
// body, and stream_node_body<kToStream> is that body, ending in build_stream_node. The parameter
// named there must be the one in the signature's list, here kStreamOperand in kOperand.
RegisterFunction stream_record(
    "",
    function<&one_operand_function<kStreamOperand, &stream_node_body<StreamNode::kToStream>>,
             kStream>(
        "`operand` as a stream: an ordered, lazily evaluated sequence that may hold duplicates.\n\n"
        "A natural number `N` streams 0, 1, ..., N-1; an array, a dictionary or a range streams "
        "its\n"
        "elements; a tuple of these streams their Cartesian product."));
RegisterFunction unique_record(
    "", function<&one_operand_function<kStreamOperand, &stream_node_body<StreamNode::kUnique>>,
                 kUnique>("The stream without duplicates, first occurrences kept in order."));
RegisterFunction enumerate_record(
    "", function<&one_operand_function<kStreamOperand, &stream_node_body<StreamNode::kEnumerate>>,
                 kEnumerate>("The stream of (index, element) pairs, indices counted from 0."));
RegisterFunction ndenumerate_record(
    "", function<&one_operand_function<kStreamOperand, &stream_node_body<StreamNode::kNDEnumerate>>,
                 kNDEnumerate>(
            "The elements of a tensor or jagged array paired with their index tuples."));
RegisterFunction rows_record(
    "", function<&one_operand_function<kArrayOperand, &stream_node_body<StreamNode::kRows>>, kRows>(
            "The stream over the first axis of a multi-dimensional array: each element is a row."));
RegisterFunction indices_record(
    "", function<&one_operand_function<kArrayOperand, &stream_node_body<StreamNode::kIndices>>,
                 kIndices>("The stream of the indices of an array or jagged array."));
// The dictionary functions go through dict_op_body to build_dict_op, so keys, values and items
// make one kind of node that differs only in its DictOpKind.
RegisterFunction keys_record(
    "", function<&one_operand_function<kDictionaryOperand, &dict_op_body<ast::DictOpKind::Keys>>,
                 kKeys>("The keys of a dictionary-like expression."));
RegisterFunction values_record(
    "", function<&one_operand_function<kDictionaryOperand, &dict_op_body<ast::DictOpKind::Values>>,
                 kValues>("The values of a dictionary-like expression."));
RegisterFunction items_record(
    "", function<&one_operand_function<kDictionaryOperand, &dict_op_body<ast::DictOpKind::Items>>,
                 kItems>("The (key, value) pairs of a dictionary-like expression."));

// set: the deprecated name of stream; the warning follows a successful conversion.
PyObject* set_function(const Arguments<kOperand>& bound) {
  CallSite site;
  MaybeTree operand = extract_expression_like_argument(bound[kStreamOperand], site);
  if (!operand) return nullptr;
  // PyErr_WarnEx returns a negative value when the warning filters turn the warning into an
  // exception, as `python -W error` does. The exception is then already set, so the call must end
  // with nullptr. Stack level 1 names the calling Python code, a C function having no Python frame
  // of its own.
  if (PyErr_WarnEx(PyExc_DeprecationWarning,
                   "brevanquist.set is deprecated, use brevanquist.stream instead", 1) < 0) {
    return nullptr;
  }
  return wrap_expression(build_stream_node(StreamNode::kToStream, std::move(*operand), site));
}
constexpr Signature kSet{"set", kOperand};
RegisterFunction set_record("", function<&set_function, kSet>(
                                    "Deprecated: use `stream`, which builds the same expression."));

// map, filter, flat_map: the callable is checked first, then the other operand converted.
template <MaybeTree (*Build)(PyObject*, ExpressionTree, CallSite&), const auto& List,
          const Parameter& Callable, const Parameter& Other>
PyObject* callable_function(const Arguments<List>& bound) {
  // Errors come in a fixed order: a bad callable is reported before the operand is converted, a
  // bad operand before Build turns the callable into a lambda. `map(3, x)` thus fails here, before
  // x is converted.
  if (!check_callable_argument(bound[Callable])) return nullptr;
  CallSite site;
  MaybeTree operand = extract_expression_like_argument(bound[Other], site);
  if (!operand) return nullptr;
  // The callable goes to Build as a plain Python object, since Build converts it itself. Build may
  // return nullopt with the Python error set, so wrap_expression gets a MaybeTree here, not the
  // plain tree of set_function.
  return wrap_expression(Build(bound[Callable].object(), std::move(*operand), site));
}
// Named constants with static storage, because callable_function takes them as reference template
// arguments and looks up its arguments by them.
constexpr Parameter kMapFunc{.name = "func", .hint = &hints::kExpressionFunction};
constexpr Parameter kMapArg{.name = "arg", .hint = &hints::kExpressionLike};
constexpr Parameter kFilterPredicate{.name = "predicate", .hint = &hints::kExpressionFunction};
constexpr ParameterList kMapParameters{kMapFunc, kMapArg};
constexpr ParameterList kFilterParameters{kFilterPredicate, kStreamOperand};
constexpr Signature kMap{"map", kMapParameters};
constexpr Signature kFilter{"filter", kFilterParameters};
constexpr Signature kFlatMap{"flat_map", kMapParameters};
// For `map(lambda i: w[i], N)`, bound[kMapFunc] is the lambda and bound[kMapArg] is N: N is
// converted first, then build_map converts the lambda and joins the two in one node.
RegisterFunction map_record(
    "", function<&callable_function<&build_map, kMapParameters, kMapFunc, kMapArg>, kMap>(
            "`func` applied to each element of `arg`: `map(lambda i: w[i], N)`.\n\n"
            "A natural number `N` as `arg` streams 0, 1, ..., N-1."));
RegisterFunction filter_record(
    "",
    function<&callable_function<&build_filter, kFilterParameters, kFilterPredicate, kStreamOperand>,
             kFilter>(
        "The elements of `operand` for which `predicate` holds: `filter(lambda i: i % 2 == 0, "
        "N)`."));
RegisterFunction flat_map_record(
    "", function<&callable_function<&build_flat_map, kMapParameters, kMapFunc, kMapArg>, kFlatMap>(
            "Like `map`, with the sequences that `func` returns concatenated into one stream."));

using binding::describe;
using binding::RegisterApiFunction;
using hints::kExpression;
using hints::kMainModulePath;
// Goes into the API record only; the warning at run time comes from the separate text in
// set_function, so the two need changing together.
constexpr binding::Deprecation kSetDeprecation{"2.8.0", "use brevanquist.stream instead"};
// Signatures for the API records alone: no function<...> uses them, and a generator passed to
// stream or set arrives through the kOperand handlers.
constexpr Signature kStreamOfGenerator{"stream", kOnly<kShownGenerator>};
constexpr Signature kSetOfGenerator{"set", kOnly<kShownGenerator>};
RegisterApiFunction flat_map_api(kMainModulePath, describe(kFlatMap, kExpression));
RegisterApiFunction stream_api(kMainModulePath, describe(kStream, kExpression));
// An overload record has nullptr where the main records give kMainModulePath; overload_of ties it
// to kStream instead.
RegisterApiFunction stream_generator_api(nullptr, binding::overload_of(kStream, kStreamOfGenerator,
                                                                       kExpression));
RegisterApiFunction set_api(kMainModulePath,
                            binding::deprecated(describe(kSet, kExpression), kSetDeprecation));
RegisterApiFunction set_generator_api(nullptr,
                                      binding::overload_of(kSet, kSetOfGenerator, kExpression));
RegisterApiFunction filter_api(kMainModulePath, describe(kFilter, kExpression));
RegisterApiFunction rows_api(kMainModulePath, describe(kRows, kExpression));
RegisterApiFunction indices_api(kMainModulePath, describe(kIndices, kExpression));
RegisterApiFunction enumerate_api(kMainModulePath, describe(kEnumerate, kExpression));
RegisterApiFunction unique_api(kMainModulePath, describe(kUnique, kExpression));
RegisterApiFunction ndenumerate_api(kMainModulePath, describe(kNDEnumerate, kExpression));
RegisterApiFunction keys_api(kMainModulePath, describe(kKeys, kExpression));
RegisterApiFunction values_api(kMainModulePath, describe(kValues, kExpression));
RegisterApiFunction items_api(kMainModulePath, describe(kItems, kExpression));
RegisterApiFunction map_api(kMainModulePath, describe(kMap, kExpression));

}  // namespace
}  // namespace bq::python
