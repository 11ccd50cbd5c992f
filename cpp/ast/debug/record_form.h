// Table-driven debug forms of variant records: each variant's name and field names sit in a
// constant table indexed by the variant's position, and the values come from the variant's
// `fields()` tuple, so a record's form is one table line. A table line whose field count does
// not match the tuple fails to compile.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "ast/debug/debug_forms.h"
#include "ast/deep_recursion.h"
#include "support/internal_error.h"

namespace bq::ast::debug_detail {

struct RecordForm {
  enum class Layout : std::uint8_t { Named, Unnamed };

  std::string_view name;
  std::array<std::string_view, 4> fields{};
  Layout layout = Layout::Named;

  constexpr std::size_t field_count() const {
    std::size_t n = 0;
    while (n < fields.size() && !fields[n].empty()) ++n;
    return n;
  }
};

// A variant whose fields print unnamed: `Name(a, b)`; the names are only counted.
constexpr RecordForm unnamed(std::string_view name, std::size_t count) {
  RecordForm form{name, {}, RecordForm::Layout::Unnamed};
  for (std::size_t i = 0; i < count; ++i) form.fields[i] = "_";
  return form;
}

template <class V, class... Ts>
constexpr std::size_t index_in(const std::variant<Ts...>*) {
  constexpr bool matches[] = {std::is_same_v<V, Ts>...};
  for (std::size_t i = 0; i < sizeof...(Ts); ++i)
    if (matches[i]) return i;
  return sizeof...(Ts);
}

template <class Tuple>
void write_record(DebugWriter& w, const RecordForm& form, const Tuple& values) {
  if (form.layout == RecordForm::Layout::Unnamed) {
    auto tuple = w.tuple(form.name);
    std::apply([&](const auto&... v) { (tuple.field(v), ...); }, values);
    return;
  }
  auto record = w.record(form.name);
  std::size_t i = 0;
  std::apply([&](const auto&... v) { (record.field(form.fields[i++], v), ...); }, values);
}

// Writes the variant that `node` holds by its line of `Forms`.
template <const auto& Forms, class Variant>
void write_variant(DebugWriter& w, const Variant& node) {
  static_assert(
      std::tuple_size_v<std::remove_cvref_t<decltype(Forms)>> == std::variant_size_v<Variant>,
      "one form per variant");
  std::visit(
      [&](const auto& v) {
        using V = std::remove_cvref_t<decltype(v)>;
        constexpr RecordForm form = Forms[index_in<V>(static_cast<const Variant*>(nullptr))];
        if constexpr (requires { v.fields(); }) {
          static_assert(form.field_count() == std::tuple_size_v<decltype(v.fields())>,
                        "the form lists every field of the variant");
          write_record(w, form, v.fields());
        } else {
          // A variant without fields (a compact sum) is written by its caller.
          support::throw_internal_error("a debug form without fields");
        }
      },
      node);
}

// The writes of a form, kept to be replayed into another writer in the same pieces (so
// that a sink refusing a write stops the form where it would have stopped unbuffered).
class BufferedWrites final : public support::TextSink {
 public:
  bool write(std::string_view text) override {
    text_.append(text);
    ends_.push_back(text_.size());
    return true;
  }
  void replay(DebugWriter& w) const {
    std::size_t start = 0;
    for (std::size_t end : ends_) {
      w.write(std::string_view(text_).substr(start, end - start));
      start = end;
    }
  }

 private:
  std::string text_;
  std::vector<std::size_t> ends_;
};

// Writes one level of a recursive tree (`write(writer)`) as a step of a depth-guarded
// traversal. The outermost level writes into a buffer of its own (the traversal may be
// abandoned and run again on the large stack) and replays it into `w`, which indents its
// lines to `w`'s nesting.
template <class F>
void write_tree_level(DebugWriter& w, F&& write) {
  if (recursion_state().depth != 0) {
    RecursionStep step;
    write(w);
    return;
  }
  const BufferedWrites buffered = run_guarded([&] {
    BufferedWrites out;
    DebugWriter inner(out, support::DebugOptions(w.alternate(), w.precision()));
    RecursionStep step;
    write(inner);
    return out;
  });
  buffered.replay(w);
}

// Hand-written forms: `named(w, "Name", "a", a, "b", b)` writes `Name { a: .., b: .. }` and
// `unnamed(w, "Name", a, b)` writes `Name(.., ..)`; with no fields, the name alone.
inline void add_fields(support::DebugRecord&) {}
template <class T, class... Rest>
void add_fields(support::DebugRecord& record, std::string_view field, const T& value,
                const Rest&... rest) {
  record.field(field, value);
  add_fields(record, rest...);
}
template <class... Fields>
void named(DebugWriter& w, std::string_view name, const Fields&... fields) {
  auto record = w.record(name);
  add_fields(record, fields...);
}
template <class... Values>
void unnamed(DebugWriter& w, std::string_view name, const Values&... values) {
  auto tuple = w.tuple(name);
  (tuple.field(values), ...);
}

}  // namespace bq::ast::debug_detail
