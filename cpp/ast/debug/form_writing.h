// Debug forms written by hand: a record or a tuple from its fields (`named`, `unnamed`), and
// one level of a deep tree written under the recursion guard (`write_tree_level`). Records
// with one line per alternative use the tables of `ast/debug/field_table.h`.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ast/debug/debug_forms.h"
#include "ast/deep_recursion.h"

namespace bq::ast::debug_detail {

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
