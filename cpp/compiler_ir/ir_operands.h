// What the operands of each IR node kind mean: which field of IrNode holds which operand, and
// its type. This table is the one place that knows the raw fields (`a`, `b`, `c`, `d`, `op`,
// `flag`, `value`, private to IrNode and reached through `detail::RawFields`) by meaning; lowering
// builds nodes with a kind's `make`, and every reader names the operand it wants:
//
//   case IrKind::Map:
//     eval_map(record<FunctorDict>(tables.map_dicts, operands::Map::dictionary(n)), ...);
//
//   IrNode node = operands::Map::make(func, arg, dictionary_id);
//
// An operand is an empty constant whose call is one load of its field (inlined; no storage, no
// indirection). `make` takes the kind's operands in the order they are listed and refuses to
// compile when two of them share a field; fields a kind does not use stay 0, which node
// equality relies on.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

#include "ast/leaf.h"
#include "ast/operators.h"
#include "compiler_ir/ids.h"
#include "compiler_ir/ir_node.h"
#include "support/interner.h"

namespace bq::compiler_ir::operands {

namespace detail {

// The one door to IrNode's private fields: the operand types below are instantiated with these.
struct RawFields {
  static constexpr std::uint8_t IrNode::*op = &IrNode::op;
  static constexpr std::uint8_t IrNode::*flag = &IrNode::flag;
  static constexpr std::uint32_t IrNode::*a = &IrNode::a;
  static constexpr std::uint32_t IrNode::*b = &IrNode::b;
  static constexpr std::uint32_t IrNode::*c = &IrNode::c;
  static constexpr std::uint32_t IrNode::*d = &IrNode::d;
  static constexpr std::uint64_t IrNode::*value = &IrNode::value;
};

template <auto Field>
using FieldType = std::remove_cvref_t<decltype(std::declval<IrNode&>().*Field)>;

// One bit per field, so that a kind's operands can be checked not to overlap.
template <auto Field>
constexpr unsigned field_bit() {
  if constexpr (std::is_same_v<decltype(Field), std::uint8_t IrNode::*>) {
    return Field == RawFields::op ? 1u : 2u;
  } else if constexpr (std::is_same_v<decltype(Field), std::uint64_t IrNode::*>) {
    return 4u;
  } else {
    return Field == RawFields::a   ? 8u
           : Field == RawFields::b ? 16u
           : Field == RawFields::c ? 32u
                                   : 64u;
  }
}

template <class T, class Raw>
constexpr T decode(Raw raw) {
  if constexpr (std::is_same_v<T, support::Symbol>) {
    return support::Symbol::from_index(raw);
  } else if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<double>(raw);
  } else if constexpr (std::is_same_v<T, bool>) {
    return raw != 0;
  } else {
    return static_cast<T>(raw);
  }
}

template <class Raw, class T>
constexpr Raw encode(T value) {
  if constexpr (std::is_same_v<T, support::Symbol>) {
    return value.index();
  } else if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<Raw>(value);
  } else {
    return static_cast<Raw>(value);
  }
}

}  // namespace detail

// The fields by name, for the operand table below.
namespace field {
inline constexpr auto op = detail::RawFields::op;
inline constexpr auto flag = detail::RawFields::flag;
inline constexpr auto a = detail::RawFields::a;
inline constexpr auto b = detail::RawFields::b;
inline constexpr auto c = detail::RawFields::c;
inline constexpr auto d = detail::RawFields::d;
inline constexpr auto value = detail::RawFields::value;
}  // namespace field

// An operand of type T held in one field.
template <class T, auto Field>
struct Operand {
  using value_type = T;
  static constexpr unsigned fields = detail::field_bit<Field>();
  constexpr T operator()(const IrNode& n) const { return detail::decode<T>(n.*Field); }
  static constexpr void write(IrNode& n, T value) {
    n.*Field = detail::encode<detail::FieldType<Field>>(value);
  }
};

template <auto Field>
using NodeOperand = Operand<NodeId, Field>;  // a child node (kAbsentNode where optional)
template <auto Field>
using TableOperand = Operand<TableId, Field>;  // an entry of one of the module's side tables

// A child list: its (offset, length) in the module's pool of child lists, in two fields.
template <auto Offset, auto Length>
struct ChildListOperand {
  using value_type = ChildRange;
  static constexpr unsigned fields = detail::field_bit<Offset>() | detail::field_bit<Length>();
  constexpr ChildRange operator()(const IrNode& n) const { return {n.*Offset, n.*Length}; }
  static constexpr void write(IrNode& n, ChildRange range) {
    n.*Offset = range.offset;
    n.*Length = range.length;
  }
};

// An axis that may be left out: `flag` says whether it is given, the field holds it.
template <auto Field>
struct OptionalAxisOperand {
  using value_type = std::optional<std::uint32_t>;
  static constexpr unsigned fields = detail::field_bit<field::flag>() | detail::field_bit<Field>();
  constexpr std::optional<std::uint32_t> operator()(const IrNode& n) const {
    if (n.*field::flag == 0) return std::nullopt;
    return n.*Field;
  }
  static constexpr void write(IrNode& n, std::optional<std::uint32_t> axis) {
    n.*field::flag = axis ? 1 : 0;
    n.*Field = axis.value_or(0);
  }
};

// Builds a node of kind K from its operands, given in the order of `Operands`.
template <IrKind K, class... Operands>
struct NodeMaker {
  static_assert((Operands::fields + ... + 0) == (Operands::fields | ... | 0u),
                "two operands of one node kind share a field");
  constexpr IrNode operator()(typename Operands::value_type... values) const {
    IrNode n;
    n.kind = K;
    (Operands::write(n, values), ...);
    return n;
  }
};
template <IrKind K, class... Operands>
constexpr NodeMaker<K, Operands...> node_maker(Operands...) {
  return {};
}

// A kind's single children (not those of a child list) sit in `a`, `b`, `c`, in the order they
// are evaluated; each kind below names them. Code that treats several kinds alike (evaluate the
// one or two operands, then apply the kind's rule) reads them here.
struct SingleChildren {
  static constexpr NodeOperand<field::a> first{};
  static constexpr NodeOperand<field::b> second{};
  static constexpr NodeOperand<field::c> third{};
};
inline constexpr auto kFirst = SingleChildren::first;
inline constexpr auto kSecond = SingleChildren::second;
inline constexpr auto kThird = SingleChildren::third;

// The shape of the kinds with one operand and the typing record of their own side table
// (OverloadedUnaryLogical, Rows, Indices, Enumerate, NDEnumerate, ToStream, Unique).
template <IrKind K>
struct OperandAndDictionary {
  static constexpr auto operand = kFirst;
  static constexpr TableOperand<field::b> dictionary{};
  static constexpr auto make = node_maker<K>(operand, dictionary);
};

// --- The table ---------------------------------------------------------------------------------

struct Literal {
  static constexpr Operand<LiteralKind, field::op> literal_kind{};
  static constexpr Operand<std::int64_t, field::value> integer{};  // LiteralKind::Integer
  static constexpr Operand<double, field::value> floating{};       // LiteralKind::Float, as bits
  static constexpr Operand<bool, field::flag> boolean{};           // LiteralKind::Bool
  static constexpr TableOperand<field::a> string{};                // string_literals
  static constexpr IrNode make_integer(std::int64_t v) {
    return node_maker<IrKind::Literal>(literal_kind, integer)(LiteralKind::Integer, v);
  }
  static constexpr IrNode make_float(double v) {
    return node_maker<IrKind::Literal>(literal_kind, floating)(LiteralKind::Float, v);
  }
  static constexpr IrNode make_bool(bool v) {
    return node_maker<IrKind::Literal>(literal_kind, boolean)(LiteralKind::Bool, v);
  }
  static constexpr IrNode make_string(TableId text) {
    return node_maker<IrKind::Literal>(literal_kind, string)(LiteralKind::String, text);
  }
};

struct FVar {
  static constexpr Operand<support::Symbol, field::a> name{};
  static constexpr auto make = node_maker<IrKind::FVar>(name);
};

struct BVar {
  static constexpr Operand<std::uint32_t, field::a> binder_index{};
  static constexpr Operand<std::uint32_t, field::b> var_offset{};
  static constexpr auto make = node_maker<IrKind::BVar>(binder_index, var_offset);
};

struct Tuple {
  static constexpr ChildListOperand<field::a, field::b> components{};
  static constexpr auto make = node_maker<IrKind::Tuple>(components);
};

struct List {
  static constexpr TableOperand<field::a> list_type{};  // list_types
  static constexpr ChildListOperand<field::b, field::c> elements{};
  static constexpr auto make = node_maker<IrKind::List>(list_type, elements);
};

struct Dict {  // entries: key 0, value 0, key 1, value 1, ...
  static constexpr ChildListOperand<field::a, field::b> entries{};
  static constexpr auto make = node_maker<IrKind::Dict>(entries);
};

struct Slice {  // each bound kAbsentNode when left out
  static constexpr auto start = kFirst;
  static constexpr auto stop = kSecond;
  static constexpr auto step = kThird;
  static constexpr auto make = node_maker<IrKind::Slice>(start, stop, step);
};

struct Subscript {
  static constexpr auto body = kFirst;
  static constexpr TableOperand<field::b> dictionary{};  // subscript_dicts
  static constexpr ChildListOperand<field::c, field::d> subscripts{};
  static constexpr auto make = node_maker<IrKind::Subscript>(body, dictionary, subscripts);
};

struct Lam {
  static constexpr auto body = kFirst;
  static constexpr TableOperand<field::b> dictionary{};  // lambda_dicts
  static constexpr Operand<std::uint32_t, field::c> arity{};
  static constexpr TableOperand<field::d> name_hints{};  // lambda_name_hints
  static constexpr auto make = node_maker<IrKind::Lam>(body, dictionary, arity, name_hints);
};

struct App {
  static constexpr auto lhs = kFirst;
  static constexpr auto rhs = kSecond;
  static constexpr auto make = node_maker<IrKind::App>(lhs, rhs);
};

struct IterCategoryLabels {
  static constexpr Operand<support::Symbol, field::a> name{};
  static constexpr auto make = node_maker<IrKind::IterCategoryLabels>(name);
};

struct CategoryLabelCount {
  static constexpr Operand<support::Symbol, field::a> name{};
  static constexpr auto make = node_maker<IrKind::CategoryLabelCount>(name);
};

struct OverloadedShapeOp {  // the shape, or the length along `axis`
  static constexpr auto arg = kFirst;
  static constexpr TableOperand<field::b> dictionary{};  // shape_op_dicts
  static constexpr OptionalAxisOperand<field::c> axis{};
  static constexpr auto make = node_maker<IrKind::OverloadedShapeOp>(arg, dictionary, axis);
};

struct OverloadedUnaryNumericScalar {
  static constexpr auto arg = kFirst;
  static constexpr Operand<ast::UnaryNumericOp, field::op> op{};
  static constexpr Operand<ast::ScalarKind, field::flag> scalar_kind{};
  static constexpr auto make =
      node_maker<IrKind::OverloadedUnaryNumericScalar>(arg, op, scalar_kind);
};

struct OverloadedUnaryNumeric {  // the scalar kind's operand and operator, and a dictionary
  static constexpr auto arg = OverloadedUnaryNumericScalar::arg;
  static constexpr TableOperand<field::b> dictionary{};  // unary_numeric_dicts
  static constexpr auto op = OverloadedUnaryNumericScalar::op;
  static constexpr auto make = node_maker<IrKind::OverloadedUnaryNumeric>(arg, dictionary, op);
};

// unary_logical_dicts
struct OverloadedUnaryLogical : OperandAndDictionary<IrKind::OverloadedUnaryLogical> {};

struct OverloadedBinaryNumericScalar {
  static constexpr auto lhs = kFirst;
  static constexpr auto rhs = kSecond;
  static constexpr Operand<ast::BinaryNumericOp, field::op> op{};
  static constexpr auto make = node_maker<IrKind::OverloadedBinaryNumericScalar>(lhs, rhs, op);
};

struct OverloadedBinaryNumeric {  // the scalar kind's operands and operator, and a dictionary
  static constexpr auto lhs = OverloadedBinaryNumericScalar::lhs;
  static constexpr auto rhs = OverloadedBinaryNumericScalar::rhs;
  static constexpr TableOperand<field::c> dictionary{};  // binary_numeric_dicts
  static constexpr auto op = OverloadedBinaryNumericScalar::op;
  static constexpr auto make =
      node_maker<IrKind::OverloadedBinaryNumeric>(lhs, rhs, dictionary, op);
};

struct OverloadedBinaryLogical {
  static constexpr auto lhs = kFirst;
  static constexpr auto rhs = kSecond;
  static constexpr TableOperand<field::c> dictionary{};  // binary_logical_dicts
  static constexpr Operand<ast::BinaryLogicalOp, field::op> op{};
  static constexpr auto make =
      node_maker<IrKind::OverloadedBinaryLogical>(lhs, rhs, dictionary, op);
};

struct OverloadedComparison {
  static constexpr auto lhs = kFirst;
  static constexpr auto rhs = kSecond;
  static constexpr TableOperand<field::c> dictionary{};  // comparison_dicts
  static constexpr Operand<ast::ComparisonOp, field::op> op{};
  static constexpr auto make = node_maker<IrKind::OverloadedComparison>(lhs, rhs, dictionary, op);
};

struct OverloadedNumericFold {
  static constexpr auto operand = kFirst;
  static constexpr TableOperand<field::b> dictionary{};  // numeric_fold_dicts
  static constexpr Operand<ast::OverloadedFoldOp, field::op> op{};
  static constexpr auto make = node_maker<IrKind::OverloadedNumericFold>(operand, dictionary, op);
};

struct FoldTensorLike {  // the folded axes are in the dictionary
  static constexpr auto arg = kFirst;
  static constexpr TableOperand<field::b> dictionary{};  // tensor_fold_dicts
  static constexpr Operand<ast::OverloadedFoldOp, field::op> op{};
  static constexpr auto make = node_maker<IrKind::FoldTensorLike>(arg, dictionary, op);
};

struct Map {
  static constexpr auto func = kFirst;
  static constexpr auto arg = kSecond;
  static constexpr TableOperand<field::c> dictionary{};  // map_dicts
  static constexpr auto make = node_maker<IrKind::Map>(func, arg, dictionary);
};

struct Filter {
  static constexpr auto predicate = kFirst;
  static constexpr auto operand = kSecond;
  static constexpr TableOperand<field::c> dictionary{};  // filter_dicts
  static constexpr auto make = node_maker<IrKind::Filter>(predicate, operand, dictionary);
};

struct FlatMap {
  static constexpr auto func = kFirst;
  static constexpr auto arg = kSecond;
  static constexpr TableOperand<field::c> dictionary{};  // flat_map_dicts
  static constexpr auto make = node_maker<IrKind::FlatMap>(func, arg, dictionary);
};

struct Roll {
  static constexpr auto array = kFirst;
  static constexpr auto offset = kSecond;
  static constexpr OptionalAxisOperand<field::c> axis{};
  static constexpr auto make = node_maker<IrKind::Roll>(array, offset, axis);
};

struct Rows : OperandAndDictionary<IrKind::Rows> {};  // rows_dicts

struct Indices : OperandAndDictionary<IrKind::Indices> {};  // indices_dicts

struct Enumerate : OperandAndDictionary<IrKind::Enumerate> {};  // enumerate_dicts

struct NDEnumerate : OperandAndDictionary<IrKind::NDEnumerate> {};  // nd_enumerate_dicts

struct ToStream : OperandAndDictionary<IrKind::ToStream> {};  // to_stream_dicts

struct Unique : OperandAndDictionary<IrKind::Unique> {};  // unique_dicts

struct DictOp {
  static constexpr auto dict = kFirst;
  static constexpr Operand<ast::DictOpKind, field::op> op{};
  static constexpr auto make = node_maker<IrKind::DictOp>(dict, op);
};

struct GenArray {
  static constexpr auto func = kFirst;
  static constexpr ChildListOperand<field::b, field::c> shape{};
  static constexpr auto make = node_maker<IrKind::GenArray>(func, shape);
};

struct GenDict {
  static constexpr auto key_set = kFirst;
  static constexpr auto func = kSecond;
  static constexpr TableOperand<field::c> dictionary{};  // to_stream_dicts
  static constexpr auto make = node_maker<IrKind::GenDict>(key_set, func, dictionary);
};

struct RangeTo {
  static constexpr auto stop = kFirst;
  static constexpr auto make = node_maker<IrKind::RangeTo>(stop);
};

struct RangeFromTo {
  static constexpr auto start = kFirst;
  static constexpr auto stop = kSecond;
  static constexpr auto make = node_maker<IrKind::RangeFromTo>(start, stop);
};

struct RangeFromToStep {
  static constexpr auto start = kFirst;
  static constexpr auto stop = kSecond;
  static constexpr auto step = kThird;
  static constexpr auto make = node_maker<IrKind::RangeFromToStep>(start, stop, step);
};

// A compact sum of terms (a chain over its base, or a list's fold), kept in a side table; the
// names its terms subscript are its children, each once, so that evaluation looks each up once.
struct TermSum {
  static constexpr auto base = kFirst;                 // kAbsentNode for a list
  static constexpr TableOperand<field::b> term_sum{};  // term_sums
  static constexpr ChildListOperand<field::c, field::d> names{};
  static constexpr auto make = node_maker<IrKind::TermSum>(base, term_sum, names);
};

// A long list whose elements are all integer, string or truth literals (the labels of a Python
// list), kept whole in a side table instead of a node and an occurrence per element.
struct LiteralList {
  static constexpr TableOperand<field::a> list_type{};  // list_types
  static constexpr TableOperand<field::b> literals{};   // literal_lists
  static constexpr auto make = node_maker<IrKind::LiteralList>(list_type, literals);
};

}  // namespace bq::compiler_ir::operands
