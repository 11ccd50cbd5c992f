/*
 * Checks, character for character, what DebugWriter prints for sample records, standard
 * containers, numbers and text, in the compact form and in the alternate one with its four-space
 * indents. Each sample type has a debug_fmt overload in its own namespace, found through the
 * argument's type, so printing one outer record runs through the overloads of all it holds. Those
 * overloads chain fields on a builder and make no closing call. The last test swaps the string
 * sink for one that starts refusing writes, to see how a form stops.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/debug_writer.h"
#include "support/interner.h"

namespace sample {

using bq::support::DebugWriter;

// Small records shaped like the ones the expression tree prints.
struct SrcLoc {
  unsigned line;
  unsigned column;
};
struct RealSrcSpan {
  std::string filename;
  SrcLoc start;
  SrcLoc end;
};
struct SrcSpan {
  // Left empty, the span prints as the bare word NoSrcSpan; filled, as Real(...) around the
  // record.
  std::optional<RealSrcSpan> real;
};
struct Metadata {};
struct FVar {
  bq::support::Symbol name;
};
template <class T>
struct Located {
  T inner;
  SrcSpan span;
};
struct DictNode {
  std::vector<std::pair<int, std::string>> entries;
};

void debug_fmt(DebugWriter& w, const SrcLoc& l) {
  w.record("SrcLoc").field("line", l.line).field("column", l.column);
}
void debug_fmt(DebugWriter& w, const RealSrcSpan& s) {
  w.record("RealSrcSpan").field("filename", s.filename).field("start", s.start).field("end", s.end);
}
void debug_fmt(DebugWriter& w, const SrcSpan& s) {
  if (s.real)
    w.tuple("Real").field(*s.real);
  else
    w.unit("NoSrcSpan");
}
void debug_fmt(DebugWriter& w, const Metadata&) {
  // The printed names are the strings passed here, not the C++ names, so renaming a struct or
  // member leaves the expected text unchanged. The empty optionals and vector are constants that
  // print as None and [].
  w.record("LaTeXMetadata")
      .field("custom_latex", std::optional<int>())
      .field("set_style", std::optional<int>())
      .field("subscript_styles", std::vector<int>());
}
void debug_fmt(DebugWriter& w, const FVar& v) {
  w.record("FVar").field("name", v.name).field("ext", Metadata{});
}
template <class T>
void debug_fmt(DebugWriter& w, const Located<T>& l) {
  w.record("Located").field("inner", l.inner).field("src_span", l.span);
}
void debug_fmt(DebugWriter& w, const DictNode& d) {
  w.record("Dict")
      .field_with("entries",
                  [&](DebugWriter& w) {
                    // The map sits inside a one-field tuple, which gives Dict({...}) rather than a
                    // bare map. Each callback writes through the writer it is handed, which
                    // shadows the outer one.
                    w.tuple("Dict").field_with([&](DebugWriter& w) { w.map().entries(d.entries); });
                  })
      .field("ext", Metadata{});
}

}  // namespace sample

namespace {

using bq::support::debug_string;
using bq::support::debug_string_alternate;
using bq::support::DebugOptions;
using bq::support::DebugWriter;
using bq::support::Symbol;
using sample::Located;

// The second pair of braces leaves the span empty, so this value ends in NoSrcSpan.
const Located<sample::FVar> kFreeX{{Symbol::intern("x")}, {}};

TEST(DebugWriter, NamedRecordsNestInBothForms) {
  EXPECT_EQ(debug_string(kFreeX),
            "Located { inner: FVar { name: \"x\", ext: LaTeXMetadata { custom_latex: None, "
            "set_style: None, subscript_styles: [] } }, src_span: NoSrcSpan }");
  // Unlike the compact form, the last field of each record also ends in a comma. The empty list
  // stays [] on its line.
  EXPECT_EQ(debug_string_alternate(kFreeX),
            "Located {\n"
            "    inner: FVar {\n"
            "        name: \"x\",\n"
            "        ext: LaTeXMetadata {\n"
            "            custom_latex: None,\n"
            "            set_style: None,\n"
            "            subscript_styles: [],\n"
            "        },\n"
            "    },\n"
            "    src_span: NoSrcSpan,\n"
            "}");
}

TEST(DebugWriter, UnnamedFieldsAndSpans) {
  const sample::SrcSpan span{sample::RealSrcSpan{"model.py", {3, 4}, {3, 9}}};
  EXPECT_EQ(debug_string(span),
            "Real(RealSrcSpan { filename: \"model.py\", start: SrcLoc { line: 3, column: 4 }, "
            "end: SrcLoc { line: 3, column: 9 } })");
  EXPECT_EQ(debug_string_alternate(sample::SrcLoc{3, 7}),
            "SrcLoc {\n    line: 3,\n    column: 7,\n}");
  // A tuple's field takes an indent level of its own: RealSrcSpan starts at 4 spaces, its fields
  // at 8, and line and column at 12.
  EXPECT_EQ(debug_string_alternate(span),
            "Real(\n"
            "    RealSrcSpan {\n"
            "        filename: \"model.py\",\n"
            "        start: SrcLoc {\n"
            "            line: 3,\n"
            "            column: 4,\n"
            "        },\n"
            "        end: SrcLoc {\n"
            "            line: 3,\n"
            "            column: 9,\n"
            "        },\n"
            "    },\n"
            ")");
}

TEST(DebugWriter, EmptyWrappedMapOpensItsOwnLineInAlternateForm) {
  const sample::DictNode empty;
  // The checks look for a part of the text only, since the ext field follows the entries in each
  // output.
  const std::string compact = debug_string(empty);
  EXPECT_NE(compact.find("entries: Dict({})"), std::string::npos) << compact;
  const std::string alternate = debug_string_alternate(empty);
  EXPECT_NE(alternate.find("    entries: Dict(\n        {},\n    ),\n"), std::string::npos)
      << alternate;
  const sample::DictNode two{{{1, "a"}, {2, "b"}}};
  EXPECT_NE(debug_string(two).find("Dict({1: \"a\", 2: \"b\"})"), std::string::npos);
  EXPECT_NE(debug_string_alternate(two).find("    entries: Dict(\n"
                                             "        {\n"
                                             "            1: \"a\",\n"
                                             "            2: \"b\",\n"
                                             "        },\n"
                                             "    ),\n"),
            std::string::npos);
}

TEST(DebugWriter, CollectionsAndOptionals) {
  struct Case {
    // Held as a string so that EXPECT_EQ compares the characters; two char pointers would be
    // compared by address.
    std::string got;
    const char* want;
  };
  const std::vector<int> empty;
  const std::vector<std::vector<int>> nested{{1, 2}, {}};
  // Pointers print what they point to, or null. The two 64-bit extremes would come out changed if
  // integers passed through a narrower type or a double. The lowest one is written as a
  // subtraction because its digits alone, without the sign, overflow a signed 64-bit literal.
  const Case cases[] = {
      {debug_string(empty), "[]"},
      {debug_string_alternate(empty), "[]"},
      {debug_string(nested), "[[1, 2], []]"},
      {debug_string_alternate(nested), "[\n    [\n        1,\n        2,\n    ],\n    [],\n]"},
      {debug_string(std::optional<int>(2)), "Some(2)"},
      {debug_string_alternate(std::optional<int>(2)), "Some(\n    2,\n)"},
      {debug_string(std::optional<int>()), "None"},
      {debug_string(std::optional<std::vector<int>>(std::vector<int>{0, 1})), "Some([0, 1])"},
      {debug_string(std::pair<int, bool>(1, true)), "(1, true)"},
      {debug_string(std::make_shared<int>(-3)), "-3"},
      {debug_string(std::unique_ptr<std::string>()), "null"},
      {debug_string(std::vector<std::uint64_t>{18446744073709551615u}), "[18446744073709551615]"},
      {debug_string(std::vector<std::int64_t>{-9223372036854775807 - 1}), "[-9223372036854775808]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(DebugWriter, TuplesSetsAndMapsThroughBuilders) {
  std::string out;
  bq::support::StringSink sink(out);
  {
    DebugWriter w(sink);
    w.tuple("").field(1);  // a one-element tuple keeps its comma
    w.write(" ");
    w.set().entry(Symbol::intern("a")).entry(Symbol::intern("b"));
    w.write(" ");
    // A set without entries still prints its braces, whereas the record without fields below
    // prints its name alone.
    w.set();
    w.write(" ");
    w.map().entry(std::string("k"), 1.5);
    w.write(" ");
    w.record("Unit");
    w.write(" ");
    w.tuple("Variants").field_with([](DebugWriter& w) { w.set().entry("a"); });
  }
  EXPECT_EQ(out, "(1,) {\"a\", \"b\"} {} {\"k\": 1.5} Unit Variants({\"a\"})");

  // The sink writes into this same string, so clearing it is enough to use the sink again with a
  // new writer.
  out.clear();
  {
    DebugWriter w(sink, DebugOptions(true));
    w.map().entry(1, std::vector<int>{2}).entry(3, std::vector<int>{});
  }
  EXPECT_EQ(out, "{\n    1: [\n        2,\n    ],\n    3: [],\n}");
}

TEST(DebugWriter, FloatLeavesFollowPrecision) {
  struct Case {
    double value;
    std::optional<int> precision;
    const char* want;
  };
  // Without a precision the shortest digits are used, with .0 kept on whole numbers and an
  // exponent for 1e16 and 1e-5. A precision fixes the decimals and drops the exponent: 1e16 at 0
  // prints all 17 digits and no point.
  const Case cases[] = {
      {1.0, std::nullopt, "1.0"},
      {1e16, std::nullopt, "1e16"},
      {1e-5, std::nullopt, "1e-5"},
      {-0.0, std::nullopt, "-0.0"},
      {2.5, 3, "2.500"},
      {1e16, 0, "10000000000000000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(debug_string(c.value, DebugOptions(false, c.precision)), c.want);
  // The precision reaches nested values.
  EXPECT_EQ(debug_string(std::vector<double>{0.5}, DebugOptions(false, 1)), "[0.5]");
  // 0.25 is exact in binary, so one decimal is a true tie: it goes to the even digit, 0.2, where
  // rounding half up would give 0.3.
  EXPECT_EQ(debug_string(std::vector<double>{0.25}, DebugOptions(false, 1)), "[0.2]");
}

TEST(DebugWriter, TextEscapes) {
  struct Case {
    std::string text;
    const char* want;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"a\"b\nc", R"("a\"b\nc")"},
      {"back\\slash", R"("back\\slash")"},
      {"tab\there\r", R"("tab\there\r")"},
      {"nul\0end"s, R"("nul\0end")"},
      {"it's", R"("it's")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"caf\xc3\xa9 \xce\xbb \xe6\x97\xa5", "\"caf\xc3\xa9 \xce\xbb \xe6\x97\xa5\""},  // é λ 日
      {"\xc2\xa0", R"("\u{a0}")"},                   // no-break space
      {"\xe2\x80\x8b", R"("\u{200b}")"},             // zero-width space (format)
      {"\xe2\x80\xa8", R"("\u{2028}")"},             // line separator
      {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // emoji
      {"\xf3\xb0\x80\x80", R"("\u{f0000}")"},        // private use
      {"\xcd\xb8", R"("\u{378}")"},                  // unassigned
      {"e\xcc\x81", "\"e\xcc\x81\""},                // combining acute accent
      {"\xff"
       "a\xc3",
       R"("\xffa\xc3")"},                     // bytes that are not UTF-8
      {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // an encoded surrogate is not UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(debug_string(c.text), c.want) << c.want;
  EXPECT_EQ(debug_string(Symbol::intern("sym\"bol")), R"("sym\"bol")");
}

TEST(DebugWriter, CharactersEscapeTheSingleQuote) {
  // The reverse of text, where the double quote is escaped and the single one is not. The
  // surrogate is made by a cast because a character literal may not name one.
  const std::pair<char32_t, const char*> cases[] = {
      {U'a', "'a'"},
      {U'\'', R"('\'')"},
      {U'"', "'\"'"},
      {U'\n', R"('\n')"},
      {U'\\', R"('\\')"},
      {U'\0', R"('\0')"},
      {U'\u00e9', "'\xc3\xa9'"},
      {U'\u0085', R"('\u{85}')"},
      {char32_t(0xd800), R"('\u{d800}')"},
  };
  for (const auto& [c, want] : cases) EXPECT_EQ(debug_string(c), want);
}

// A sink that accepts a fixed number of writes, then refuses every one.
class LimitedSink final : public bq::support::TextSink {
 public:
  explicit LimitedSink(int accepted) : accepted_(accepted) {}
  bool write(std::string_view text) override {
    // Counted before the refusal, so attempts also shows calls made after the sink has given up.
    ++attempts;
    if (accepted_ == 0) return false;
    --accepted_;
    out.append(text);
    return true;
  }
  std::string out;
  int attempts = 0;

 private:
  // Writes still to be accepted; at zero it stays there and each further write is refused.
  int accepted_;
};

TEST(DebugWriter, FirstRefusedWriteEndsTheForm) {
  for (bool alternate : {false, true}) {
    // The writer goes out of scope before the counts are read, so anything written as it ends
    // would be counted too.
    LimitedSink refusing(0);
    {
      DebugWriter w(refusing, DebugOptions(alternate));
      w.value(kFreeX);
      EXPECT_FALSE(w.ok());
    }
    EXPECT_EQ(refusing.out, "");
    // One attempt in all: after the refusal neither the remaining fields nor the closing braces of
    // the nested records reach the sink.
    EXPECT_EQ(refusing.attempts, 1);

    LimitedSink partial(3);
    {
      DebugWriter w(partial, DebugOptions(alternate));
      w.value(kFreeX);
      EXPECT_FALSE(w.ok());
    }
    // Three writes accepted and the fourth refused, with none tried after it.
    EXPECT_EQ(partial.attempts, 4);
    // What was accepted stays, cut off mid-form. The alternate form has spent its three writes by
    // the first indent, while the compact one has already reached the field's name, so a change in
    // how text is split into writes changes these strings.
    EXPECT_EQ(partial.out, alternate ? "Located {\n    " : "Located { inner");
  }
}

}  // namespace
