// The debug-format writer: the compact one-line form and the alternate (indented) form of
// every record, built from its name, its fields in declaration order and their own forms.
//
// A record's debug form is a free function found by argument-dependent lookup:
//
//   void debug_fmt(DebugWriter& w, const SrcLoc& loc) {
//     w.record("SrcLoc").field("line", loc.line).field("column", loc.column);
//   }
//
// Builders finish when they go out of scope (or on an explicit finish()). Leaves (integers,
// floats, booleans, texts, symbols, characters) and std::optional, std::vector, std::pair and
// smart pointers have forms here; pointers are transparent.
//
// Failure: the sink may refuse a write. The first refusal makes the writer fail for good:
// nothing later is written and ok() stays false.
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/interner.h"

namespace bq::support {

class TextSink {
 public:
  virtual ~TextSink() = default;
  // Appends `text`; false when the sink refuses it.
  virtual bool write(std::string_view text) = 0;
};

class StringSink final : public TextSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  bool write(std::string_view text) override {
    out_.append(text);
    return true;
  }

 private:
  std::string& out_;
};

struct DebugOptions {
  DebugOptions(bool alternate = false, std::optional<int> precision = std::nullopt)
      : alternate(alternate), precision(precision) {}
  bool alternate;                // one element per line, indented four spaces per level
  std::optional<int> precision;  // fractional digits of floats, when set
};

class DebugRecord;
class DebugTuple;
class DebugCollection;
class DebugMap;

class DebugWriter {
 public:
  explicit DebugWriter(TextSink& sink, DebugOptions options = {});

  bool alternate() const { return options_.alternate; }
  std::optional<int> precision() const { return options_.precision; }
  bool ok() const { return !failed_; }

  // Writes text as is, indenting each line it begins to the current nesting depth.
  void write(std::string_view text);

  void write_int(std::int64_t value);
  void write_uint(std::uint64_t value);
  void write_float(double value);
  void write_bool(bool value);
  void write_str(std::string_view text);  // quoted and escaped
  void write_char(char32_t c);            // in single quotes, escaped

  // A record or variant with named fields: `Name { a: 1, b: 2 }`.
  DebugRecord record(std::string_view name);
  // A record or variant with unnamed fields: `Name(1, 2)`; with an empty name a tuple.
  DebugTuple tuple(std::string_view name);
  DebugCollection list();  // [a, b]
  DebugCollection set();   // {a, b}
  DebugMap map();          // {k: v}
  // A variant without fields: its name alone.
  void unit(std::string_view name) { write(name); }

  template <class T>
  void value(const T& v);

 private:
  friend class DebugRecord;
  friend class DebugTuple;
  friend class DebugCollection;
  friend class DebugMap;

  void enter() { ++depth_; }
  void leave() { --depth_; }
  void emit(std::string_view text);

  TextSink& sink_;
  DebugOptions options_;
  int depth_ = 0;
  bool line_start_ = false;
  bool failed_ = false;
};

class DebugRecord {
 public:
  DebugRecord(const DebugRecord&) = delete;
  DebugRecord& operator=(const DebugRecord&) = delete;
  ~DebugRecord() { finish(); }

  template <class T>
  DebugRecord& field(std::string_view name, const T& value);
  // A field whose value `write(DebugWriter&)` writes.
  template <class F>
  DebugRecord& field_with(std::string_view name, F&& write);
  void finish();

 private:
  friend class DebugWriter;
  DebugRecord(DebugWriter& w, std::string_view name);
  void begin(std::string_view name);
  void end();
  DebugWriter& w_;
  bool has_fields_ = false;
  bool finished_ = false;
};

class DebugTuple {
 public:
  DebugTuple(const DebugTuple&) = delete;
  DebugTuple& operator=(const DebugTuple&) = delete;
  ~DebugTuple() { finish(); }

  template <class T>
  DebugTuple& field(const T& value);
  template <class F>
  DebugTuple& field_with(F&& write);
  void finish();

 private:
  friend class DebugWriter;
  DebugTuple(DebugWriter& w, std::string_view name);
  void begin();
  void end();
  DebugWriter& w_;
  std::size_t fields_ = 0;
  bool empty_name_;
  bool finished_ = false;
};

// Lists and sets.
class DebugCollection {
 public:
  DebugCollection(const DebugCollection&) = delete;
  DebugCollection& operator=(const DebugCollection&) = delete;
  ~DebugCollection() { finish(); }

  template <class T>
  DebugCollection& entry(const T& value);
  template <class F>
  DebugCollection& entry_with(F&& write);
  template <class Range>
  DebugCollection& entries(const Range& range) {
    for (const auto& v : range) entry(v);
    return *this;
  }
  void finish();

 private:
  friend class DebugWriter;
  DebugCollection(DebugWriter& w, char open, char close);
  void begin();
  void end();
  DebugWriter& w_;
  char close_;
  bool has_entries_ = false;
  bool finished_ = false;
};

class DebugMap {
 public:
  DebugMap(const DebugMap&) = delete;
  DebugMap& operator=(const DebugMap&) = delete;
  ~DebugMap() { finish(); }

  template <class K, class V>
  DebugMap& entry(const K& key, const V& value);
  template <class FK, class FV>
  DebugMap& entry_with(FK&& write_key, FV&& write_value);
  // Entries of a range of pairs (`first`, `second`).
  template <class Range>
  DebugMap& entries(const Range& range) {
    for (const auto& [k, v] : range) entry(k, v);
    return *this;
  }
  void finish();

 private:
  friend class DebugWriter;
  explicit DebugMap(DebugWriter& w);
  void begin();
  void between();
  void end();
  DebugWriter& w_;
  bool has_entries_ = false;
  bool finished_ = false;
};

// ---- leaf forms ----

template <class T>
concept DebugInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                       !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                       !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

template <DebugInteger T>
void debug_fmt(DebugWriter& w, T value) {
  if constexpr (std::is_signed_v<T>)
    w.write_int(value);
  else
    w.write_uint(value);
}
// An enumeration needs a form of its own; never print one as a number by accident.
template <class T>
requires std::is_enum_v<T>
void debug_fmt(DebugWriter& w, T value) = delete;

inline void debug_fmt(DebugWriter& w, bool value) { w.write_bool(value); }
inline void debug_fmt(DebugWriter& w, double value) { w.write_float(value); }
// A 32-bit float widened to double would show digits it never had; no form for it.
void debug_fmt(DebugWriter& w, float value) = delete;
inline void debug_fmt(DebugWriter& w, char32_t c) { w.write_char(c); }
inline void debug_fmt(DebugWriter& w, std::string_view text) { w.write_str(text); }
inline void debug_fmt(DebugWriter& w, const std::string& text) { w.write_str(text); }
inline void debug_fmt(DebugWriter& w, const char* text) {
  if (text)
    w.write_str(text);
  else
    w.unit("null");
}
inline void debug_fmt(DebugWriter& w, Symbol symbol) { w.write_str(symbol.text()); }

// ---- standard wrappers ----

template <class T>
void debug_fmt(DebugWriter& w, const std::optional<T>& v) {
  if (v)
    w.tuple("Some").field(*v);
  else
    w.unit("None");
}
template <class T, class A>
void debug_fmt(DebugWriter& w, const std::vector<T, A>& v) {
  w.list().entries(v);
}
template <class A, class B>
void debug_fmt(DebugWriter& w, const std::pair<A, B>& p) {
  w.tuple("").field(p.first).field(p.second);
}
// Owning and shared pointers print as what they point to (a null one as "null").
template <class T>
void debug_fmt(DebugWriter& w, const std::shared_ptr<T>& p) {
  if (p)
    w.value(*p);
  else
    w.unit("null");
}
template <class T, class D>
void debug_fmt(DebugWriter& w, const std::unique_ptr<T, D>& p) {
  if (p)
    w.value(*p);
  else
    w.unit("null");
}

// ---- builder bodies ----

template <class T>
void DebugWriter::value(const T& v) {
  debug_fmt(*this, v);
}

template <class T>
DebugRecord& DebugRecord::field(std::string_view name, const T& value) {
  begin(name);
  debug_fmt(w_, value);
  end();
  return *this;
}
template <class F>
DebugRecord& DebugRecord::field_with(std::string_view name, F&& write) {
  begin(name);
  write(w_);
  end();
  return *this;
}
template <class T>
DebugTuple& DebugTuple::field(const T& value) {
  begin();
  debug_fmt(w_, value);
  end();
  return *this;
}
template <class F>
DebugTuple& DebugTuple::field_with(F&& write) {
  begin();
  write(w_);
  end();
  return *this;
}
template <class T>
DebugCollection& DebugCollection::entry(const T& value) {
  begin();
  debug_fmt(w_, value);
  end();
  return *this;
}
template <class F>
DebugCollection& DebugCollection::entry_with(F&& write) {
  begin();
  write(w_);
  end();
  return *this;
}
template <class K, class V>
DebugMap& DebugMap::entry(const K& key, const V& value) {
  begin();
  debug_fmt(w_, key);
  between();
  debug_fmt(w_, value);
  end();
  return *this;
}
template <class FK, class FV>
DebugMap& DebugMap::entry_with(FK&& write_key, FV&& write_value) {
  begin();
  write_key(w_);
  between();
  write_value(w_);
  end();
  return *this;
}

// ---- whole texts ----

template <class T>
std::string debug_string(const T& value, DebugOptions options = {}) {
  std::string out;
  StringSink sink(out);
  DebugWriter w(sink, options);
  w.value(value);
  return out;
}
template <class T>
std::string debug_string_alternate(const T& value) {
  return debug_string(value, DebugOptions(true));
}

}  // namespace bq::support
