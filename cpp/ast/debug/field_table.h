// Table-driven debug forms of records and their variants: one table per record, one line per
// alternative in the variant's order, giving the alternative's name, its layout and its fields.
// A line takes its fields in one of two ways:
//
//   in order, from the alternative's own field list (its `fields()` tuple, or what the table's
//   writer is given instead), so that the line names them only:
//       {"Call", {"function", "args"}},   // Call { function: .., args: .. }
//       unnamed("Var", 1),                // Var(..)
//       {"Nothing"},                      // Nothing
//
//   by member, for records that stay plain aggregates or show their fields otherwise:
//       named<&F::Bar::name, &F::Bar::loc>("Bar", {"name", "loc"}),  // Bar { name: .., loc: .. }
//       unnamed<&F::Baz::error>("Baz"),                               // Baz(..)
//       unit<F::Qux>("Qux"),                                          // Qux
//     a field printed otherwise than in its member's own form is made by `as<&Member, View>()`
//     (printed as `View{member}`) or, when several members make one field, `from<&write>()` (a
//     function of the whole alternative); such lines list their fields with `named_fields` and
//     `unnamed_fields`.
//
//   constexpr AlternativeForm kForms[] = {...};
//   void debug_fmt(DebugWriter& w, const F& f) { write_alternative<kForms>(w, f.value); }
//
// Every line is checked against the alternative at its position when the table is compiled (a
// member line against the alternative that owns its members, an in-order line against the
// number of fields the alternative has), so a table that falls out of step with its record
// does not compile. A record that is not a variant has a table of its own, written by
// `write_record`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "support/debug_writer.h"
#include "support/internal_error.h"

namespace bq::ast::field_table {

using support::DebugWriter;

// How one field of a member line is printed from its alternative (passed type-erased; the
// table's checks make the cast safe).
using FieldWriter = void (*)(DebugWriter& w, const void* alternative);
// Identifies an alternative's type in constant expressions.
using TypeTag = void (*)();
template <class T>
void tag_of() {}

struct FieldForm {
  FieldWriter write = nullptr;
  TypeTag owner = nullptr;
};

inline constexpr std::size_t kMaxFields = 5;

struct AlternativeForm {
  enum class Layout : std::uint8_t { Unit, Named, Unnamed };
  std::string_view name;
  // The field names; an unnamed in-order line holds "_" per field, to count them.
  std::array<std::string_view, kMaxFields> names{};
  Layout layout = Layout::Named;
  // A member line's fields, the alternative that owns them and their number.
  std::array<FieldForm, kMaxFields> fields{};
  TypeTag alternative = nullptr;
  std::size_t count = 0;
  // Kept beside `alternative`: with the undefined-behaviour sanitizer, g++ does not fold a
  // function's address compared with null in a constant expression.
  bool member_line = false;

  constexpr bool in_order() const { return !member_line; }
  constexpr std::size_t field_count() const {
    if (!in_order()) return count;
    std::size_t n = 0;
    while (n < names.size() && !names[n].empty()) ++n;
    return n;
  }
};

// An in-order line whose fields print unnamed: `Name(a, b)`.
constexpr AlternativeForm unnamed(std::string_view name, std::size_t count) {
  AlternativeForm form{name, {}, AlternativeForm::Layout::Unnamed};
  for (std::size_t i = 0; i < count; ++i) form.names[i] = "_";
  return form;
}

namespace detail {

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Owner = C;
};
template <class F>
struct ArgumentOf;
template <class A>
struct ArgumentOf<void (*)(DebugWriter&, const A&)> {
  using Owner = A;
};

template <auto First, auto...>
struct OwnerOfFirst {
  using Owner = typename MemberOf<decltype(First)>::Owner;
};

template <class Alternative>
const Alternative& alternative_at(const void* alternative) {
  return *static_cast<const Alternative*>(alternative);
}

// A compile-time failure: reached only while a table is evaluated as a constant.
inline void table_out_of_step(const char*) {}

template <class Alternative, std::size_t N>
constexpr AlternativeForm line(std::string_view name, AlternativeForm::Layout layout,
                               const std::array<std::string_view, N>& names,
                               const std::array<FieldForm, N>& fields) {
  static_assert(N <= kMaxFields, "more fields than a form holds");
  AlternativeForm form{name, {}, layout, {}, &tag_of<Alternative>, N, true};
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].owner != form.alternative) table_out_of_step("a field of another alternative");
    form.names[i] = names[i];
    form.fields[i] = fields[i];
  }
  return form;
}

// The position of V among the alternatives of a variant.
template <class V, class... Ts>
constexpr std::size_t index_in(const std::variant<Ts...>*) {
  constexpr bool matches[] = {std::is_same_v<V, Ts>...};
  for (std::size_t i = 0; i < sizeof...(Ts); ++i)
    if (matches[i]) return i;
  return sizeof...(Ts);
}

template <class Tuple>
void write_in_order(DebugWriter& w, const AlternativeForm& form, const Tuple& values) {
  if (form.layout == AlternativeForm::Layout::Unnamed) {
    auto tuple = w.tuple(form.name);
    std::apply([&](const auto&... v) { (tuple.field(v), ...); }, values);
    return;
  }
  auto record = w.record(form.name);
  std::size_t i = 0;
  std::apply([&](const auto&... v) { (record.field(form.names[i++], v), ...); }, values);
}

}  // namespace detail

// A field printed in its member's own form.
template <auto Member>
constexpr FieldForm field() {
  using Owner = typename detail::MemberOf<decltype(Member)>::Owner;
  return {[](DebugWriter& w, const void* a) { w.value(detail::alternative_at<Owner>(a).*Member); },
          &tag_of<Owner>};
}

// A field printed as `View{member}`.
template <auto Member, class View>
constexpr FieldForm as() {
  using Owner = typename detail::MemberOf<decltype(Member)>::Owner;
  return {[](DebugWriter& w, const void* a) {
            w.value(View{detail::alternative_at<Owner>(a).*Member});
          },
          &tag_of<Owner>};
}

// A field that `write(w, alternative)` prints from the whole alternative.
template <auto Write>
constexpr FieldForm from() {
  using Owner = typename detail::ArgumentOf<decltype(Write)>::Owner;
  return {[](DebugWriter& w, const void* a) { Write(w, detail::alternative_at<Owner>(a)); },
          &tag_of<Owner>};
}

// `Name { a: .., b: .. }`: the fields (field, as, from) in the given order, with their names.
template <class Alternative, class... Fields>
constexpr AlternativeForm named_fields(std::string_view name,
                                       const std::array<std::string_view, sizeof...(Fields)>& names,
                                       Fields... fields) {
  return detail::line<Alternative, sizeof...(Fields)>(name, AlternativeForm::Layout::Named, names,
                                                      {fields...});
}

// `Name { a: .., b: .. }` from members printed in their own forms.
template <auto... Members>
constexpr AlternativeForm named(std::string_view name,
                                const std::array<std::string_view, sizeof...(Members)>& names) {
  using Owner = typename detail::OwnerOfFirst<Members...>::Owner;
  return detail::line<Owner, sizeof...(Members)>(name, AlternativeForm::Layout::Named, names,
                                                 {field<Members>()...});
}

// `Name(..)`: the members without names.
template <auto... Members>
constexpr AlternativeForm unnamed(std::string_view name) {
  using Owner = typename detail::OwnerOfFirst<Members...>::Owner;
  return detail::line<Owner, sizeof...(Members)>(name, AlternativeForm::Layout::Unnamed, {},
                                                 {field<Members>()...});
}

// `Name(..)` from fields made by as/from.
template <class Alternative, class... Fields>
constexpr AlternativeForm unnamed_fields(std::string_view name, Fields... fields) {
  return detail::line<Alternative, sizeof...(Fields)>(name, AlternativeForm::Layout::Unnamed, {},
                                                      {fields...});
}

// `Name`: an alternative without fields (or none that its form shows).
template <class Alternative>
constexpr AlternativeForm unit(std::string_view name) {
  return detail::line<Alternative, 0>(name, AlternativeForm::Layout::Unit, {}, {});
}

// Writes `alternative` by its member line.
void write_form(DebugWriter& w, const AlternativeForm& form, const void* alternative);

// Writes a record that is not a variant by one of its member lines (a record whose name in its
// debug form depends on a field picks its form among several, all checked to be its own).
template <const auto& Forms, class Record>
void write_record(DebugWriter& w, const Record& record, std::size_t which = 0) {
  static_assert(
      [] {
        for (const AlternativeForm& form : Forms)
          if (form.in_order() || form.alternative != &tag_of<Record>) return false;
        return true;
      }(),
      "every form of a record is a form of that record");
  write_form(w, Forms[which], &record);
}

// Whether every line of `Forms` may print the alternative at its position: a member line of
// that alternative, or an in-order line.
template <const auto& Forms, class Variant>
constexpr bool forms_match() {
  if (std::size(Forms) != std::variant_size_v<Variant>) return false;
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return ((Forms[I].in_order() ||
             Forms[I].alternative == &tag_of<std::variant_alternative_t<I, Variant>>)&&...);
  }
  (std::make_index_sequence<std::variant_size_v<Variant>>{});
}

// The field list of an in-order line: the alternative's `fields()` tuple.
struct OwnFields {
  template <class Alternative>
  auto operator()(const Alternative& alternative) const -> decltype(alternative.fields()) {
    return alternative.fields();
  }
};

// Writes the alternative that `value` holds by its line of `Forms`; the fields of in-order
// lines come from `FieldsOf{}(alternative)`, a tuple of the fields in declaration order.
template <const auto& Forms, class FieldsOf = OwnFields, class Variant>
void write_alternative(DebugWriter& w, const Variant& value) {
  static_assert(forms_match<Forms, Variant>(), "one line per alternative, in the variant's order");
  std::visit(
      [&](const auto& alternative) {
        using V = std::remove_cvref_t<decltype(alternative)>;
        constexpr AlternativeForm form =
            Forms[detail::index_in<V>(static_cast<const Variant*>(nullptr))];
        if constexpr (!form.in_order()) {
          write_form(w, form, &alternative);
        } else if constexpr (requires { FieldsOf{}(alternative); }) {
          const auto values = FieldsOf{}(alternative);
          static_assert(form.field_count() == std::tuple_size_v<decltype(values)>,
                        "the line names every field of its alternative");
          detail::write_in_order(w, form, values);
        } else {
          // An alternative without a field list (a compact sum) is written by its caller.
          support::throw_internal_error("a debug form without fields");
        }
      },
      value);
}

}  // namespace bq::ast::field_table
