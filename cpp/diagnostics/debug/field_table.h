// Table-driven debug forms of error records: one table per record, one line per alternative
// in the variant's order, giving the alternative's name, its layout and its fields, each field
// a name with the member it prints. A line is checked against the alternative at its position
// when the table is compiled, and a field against the alternative of its line, so a table that
// falls out of step with its record does not compile.
//
//   constexpr AlternativeForm kForms[] = {
//       named<&F::Bar::name, &F::Bar::loc>("Bar", {"name", "loc"}),  // Bar { name: .., loc: .. }
//       unnamed<&F::Baz::error>("Baz"),                               // Baz(..)
//       unit<F::Qux>("Qux"),                                          // Qux
//   };
//   void debug_fmt(DebugWriter& w, const F& f) { write_alternative<kForms>(w, f.value); }
//
// A field printed otherwise than in its member's own form is made by `as<&Member, View>()`
// (printed as `View{member}`) or, when several members make one field, `from<&write>()` (a
// function of the whole alternative); such lines list their fields with `named_fields` and
// `unnamed_fields`. The records themselves stay plain aggregates. A record that is not a
// variant has a table of its own, written by `write_record`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "support/debug_writer.h"

namespace bq::diagnostics::field_table {

using support::DebugWriter;

// How one field is printed from its alternative (passed type-erased; the table's checks make
// the cast safe).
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
  Layout layout = Layout::Unit;
  std::array<std::string_view, kMaxFields> names{};
  std::array<FieldForm, kMaxFields> fields{};
  std::size_t count = 0;
  TypeTag alternative = nullptr;
};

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

namespace detail {

template <class Alternative, std::size_t N>
constexpr AlternativeForm line(std::string_view name, AlternativeForm::Layout layout,
                               const std::array<std::string_view, N>& names,
                               const std::array<FieldForm, N>& fields) {
  static_assert(N <= kMaxFields, "more fields than a form holds");
  AlternativeForm form{name, layout, {}, {}, N, &tag_of<Alternative>};
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].owner != form.alternative) table_out_of_step("a field of another alternative");
    form.names[i] = names[i];
    form.fields[i] = fields[i];
  }
  return form;
}

}  // namespace detail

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

// `Name(..)`: the fields without names.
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

// Writes `alternative` by its form.
void write_form(DebugWriter& w, const AlternativeForm& form, const void* alternative);

// Writes a record that is not a variant by one of its forms (a record whose name in its debug
// form depends on a field picks its form among several, all checked to be its own).
template <const auto& Forms, class Record>
void write_record(DebugWriter& w, const Record& record, std::size_t which = 0) {
  static_assert([] {
    for (const AlternativeForm& form : Forms)
      if (form.alternative != &tag_of<Record>) return false;
    return true;
  }(), "every form of a record is a form of that record");
  write_form(w, Forms[which], &record);
}

// Whether every line of `Forms` is the form of the alternative at its position.
template <const auto& Forms, class Variant>
constexpr bool forms_match() {
  if (std::size(Forms) != std::variant_size_v<Variant>) return false;
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return ((Forms[I].alternative == &tag_of<std::variant_alternative_t<I, Variant>>)&&...);
  }
  (std::make_index_sequence<std::variant_size_v<Variant>>{});
}

// Writes the alternative that `value` holds by its line of `Forms`.
template <const auto& Forms, class Variant>
void write_alternative(DebugWriter& w, const Variant& value) {
  static_assert(forms_match<Forms, Variant>(), "one line per alternative, in the variant's order");
  const void* alternative =
      std::visit([](const auto& v) { return static_cast<const void*>(&v); }, value);
  write_form(w, Forms[value.index()], alternative);
}

}  // namespace bq::diagnostics::field_table
