#include "ast/latex_print.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/interrupt.h"
#include "support/text_budget.h"
#include "support/utf8.h"

namespace bq::ast {

namespace {

// Where a piece is printed: plain text is escaped differently in math and in text mode (\^{}
// is a text accent, \backslash a math symbol). A node printed on its own is in text mode;
// display and inline math switch to math mode, the arguments of \text and its kin back.
enum class LatexMode : std::uint8_t { Text, Math };

// A piece of output still to write: a fixed text, a node or an argument, its mode, and whether
// the printing owns it alone (the document and, below it, cells held by nothing else).
struct LatexPiece {
  std::string_view text;
  const LatexNode* node = nullptr;
  const LatexArg* arg = nullptr;
  LatexMode mode = LatexMode::Text;
  bool owned = false;
};

// Takes a long raw text that the printing owns alone, releasing it as it is copied, so that a
// document's long parts (a problem's rows, a sum's text) are not held whole beside their copy in
// the document's text, nor left in the heap's resident pages once freed.
class RawTextTaker {
 public:
  static constexpr std::size_t kTakenRawText = std::size_t{64} << 10;
  virtual void take(std::string& text) = 0;

 protected:
  ~RawTextTaker() = default;
};

// The ten characters with a meaning of their own, as text mode writes them.
std::string_view text_replacement(char c) {
  switch (c) {
    case '#':
      return "\\#";
    case '$':
      return "\\$";
    case '%':
      return "\\%";
    case '&':
      return "\\&";
    case '\\':
      return "\\textbackslash{}";
    case '^':
      return "\\^{}";
    case '_':
      return "\\_{}";
    case '{':
      return "\\{";
    case '}':
      return "\\}";
    case '~':
      return "\\~{}";
    default:
      return {};
  }
}

// Math mode has a backslash symbol of its own; caret and tilde exist only as text accents.
std::string_view math_replacement(char c) {
  switch (c) {
    case '\\':
      return "\\backslash{}";
    case '^':
      return "\\text{\\^{}}";
    case '~':
      return "\\text{\\~{}}";
    default:
      return text_replacement(c);
  }
}

// The Greek letters math mode has as symbols (and text mode has not): the two alphabets
// without the final sigma's capital gap, and the variant forms.
bool is_greek_letter(char32_t c) {
  return (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x3B1 && c <= 0x3C9) || c == 0x3D1 ||
         c == 0x3D5 || c == 0x3D6 || c == 0x3F1 || c == 0x3F5;
}

bool needs_escape(std::string_view text, std::string_view (*replacement)(char)) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80 || !replacement(c).empty()) return true;
  return false;
}

void append_replaced(std::string& out, char c, std::string_view (*replacement)(char)) {
  const std::string_view replaced = replacement(c);
  if (replaced.empty())
    out.push_back(c);
  else
    out.append(replaced);
}

// Text mode: the ten characters replaced, a Greek letter as inline math ($\alpha$ reads as
// the letter), everything else copied.
std::string escape_text_mode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, length] = support::decode_utf8(text, i);
    if (length > 1 && is_greek_letter(c)) {
      out += '$';
      out.append(text.substr(i, length));
      out += '$';
      i += length;
      continue;
    }
    append_replaced(out, text[i++], text_replacement);
  }
  return out;
}

// Math mode: the special characters replaced, Greek letters kept, any other character beyond
// ASCII set as text (math fonts have no accented or other letters): caf\text{é}.
std::string escape_math_mode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_text = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, length] = support::decode_utf8(text, i);
    const bool as_text = length > 1 && !is_greek_letter(c);
    if (as_text != in_text) {
      out += as_text ? "\\text{" : "}";
      in_text = as_text;
    }
    if (length > 1) {
      out.append(text.substr(i, length));
      i += length;
      continue;
    }
    append_replaced(out, text[i++], math_replacement);
  }
  if (in_text) out += '}';
  return out;
}

bool is_text_mode_command(std::string_view name) {
  return name == "text" || name == "texttt" || name == "textrm" || name == "textit" ||
         name == "textbf" || name == "textsf" || name == "mbox";
}

class LatexPrinter {
 public:
  explicit LatexPrinter(support::TextSink& sink, RawTextTaker* taker = nullptr)
      : sink_(sink), taker_(taker) {}

  bool run(LatexPiece first) {
    todo_.push_back(first);
    while (!todo_.empty()) {
      LatexPiece piece = todo_.back();
      todo_.pop_back();
      mode_ = piece.mode;
      owned_ = piece.owned;
      bool ok = piece.node ? node(*piece.node) : piece.arg ? arg(*piece.arg) : write(piece.text);
      if (!ok) return false;
    }
    return true;
  }

 private:
  bool write(std::string_view text) { return text.empty() || sink_.write(text); }
  // Pieces are pushed in reverse, so the first pushed is written last. Each is printed in the
  // mode of the piece that pushed it unless a mode is given.
  void later(std::string_view text) { todo_.push_back({text}); }
  void later(const LatexRef& n) { later(n, mode_); }
  // A child is the printing's alone when its parent is and nothing else holds its cell.
  void later(const LatexRef& n, LatexMode mode) {
    todo_.push_back({{}, n.get(), nullptr, mode, owned_ && n.shared().use_count() == 1});
  }
  void later(const LatexArg& a, LatexMode mode) {
    todo_.push_back({{}, nullptr, &a, mode, owned_});
  }
  void later_args(const std::vector<LatexArg>& args, LatexMode mode) {
    for (auto it = args.rbegin(); it != args.rend(); ++it) later(*it, mode);
  }

  bool text(std::string_view text) {
    if (mode_ == LatexMode::Math)
      return needs_escape(text, math_replacement) ? write(escape_math_mode(text)) : write(text);
    return needs_escape(text, text_replacement) ? write(escape_text_mode(text)) : write(text);
  }

  bool arg(const LatexArg& a) {
    const bool fixed = a.kind == LatexArg::Kind::FixArg;
    for (auto it = a.nodes.rbegin(); it != a.nodes.rend(); ++it) {
      later(fixed ? "}" : "]");
      later(*it);
      later(fixed ? "{" : "[");
    }
    return true;
  }

  bool node(const LatexNode& n) {
    using N = LatexNode;
    return std::visit(
        [&](const auto& v) -> bool {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, N::Raw>) {
            if (owned_ && taker_ != nullptr && v.text.size() >= RawTextTaker::kTakenRawText) {
              // Printed once: the node is this printing's alone, and dropped after it.
              taker_->take(const_cast<std::string&>(v.text));
              return true;
            }
            return write(v.text);
          } else if constexpr (std::is_same_v<V, N::Text>) {
            return text(v.text);
          } else if constexpr (std::is_same_v<V, N::Command>) {
            if (v.args.empty()) later(" ");
            later_args(v.args, is_text_mode_command(v.name) ? LatexMode::Text : mode_);
            later(v.name);
            later("\\");
          } else if constexpr (std::is_same_v<V, N::Environment>) {
            later("}\n");
            later(v.name);
            later("\\end{");
            later(v.body);
            later("\n");
            later_args(v.args, mode_);
            later("}");
            later(v.name);
            later("\\begin{");
          } else if constexpr (std::is_same_v<V, N::Group>) {
            wrapped("{", v.node, "}");
          } else if constexpr (std::is_same_v<V, N::Math>) {
            mode_ = LatexMode::Math;
            wrapped("$", v.node, "$");
          } else if constexpr (std::is_same_v<V, N::DisplayMath>) {
            mode_ = LatexMode::Math;
            wrapped("$$", v.node, "$$");
          } else if constexpr (std::is_same_v<V, N::Superscript>) {
            wrapped("}^{", v.script, "}");
            wrapped("{", v.base, "");
          } else if constexpr (std::is_same_v<V, N::Subscript>) {
            wrapped("}_{", v.script, "}");
            wrapped("{", v.base, "");
          } else if constexpr (std::is_same_v<V, N::Concat>) {
            for (auto it = v.nodes.rbegin(); it != v.nodes.rend(); ++it) later(*it);
          } else {
            static_assert(std::is_same_v<V, N::LineBreak>);
            return write("\\\\");
          }
          return true;
        },
        n.node);
  }

  void wrapped(std::string_view open, const LatexRef& inner, std::string_view close) {
    later(close);
    later(inner);
    later(open);
  }

  support::TextSink& sink_;
  RawTextTaker* taker_;
  std::vector<LatexPiece> todo_;
  LatexMode mode_ = LatexMode::Text;  // of the piece being printed
  bool owned_ = false;                // whether that piece is the printing's alone
};

}  // namespace

bool fmt_latex_node(const LatexNode& node, support::TextSink& sink) {
  return LatexPrinter(sink).run({{}, &node});
}

bool fmt_latex_arg(const LatexArg& arg, support::TextSink& sink) {
  return LatexPrinter(sink).run({{}, nullptr, &arg, LatexMode::Text});
}

namespace {

// Writes into `out`, refusing a text as it passes the bound of one text (support/text_budget.h)
// and polling for Ctrl-C: a document tree may hold a node at several places, and it is written
// out at each. (What the document was made from counted against the budget as it was
// converted.) The bound counts what this printing writes, not what `out` held before, and
// `around` characters that the text it stands for writes around it.
template <class Out>
class BoundedSink : public support::TextSink {
 public:
  BoundedSink(Out& out, std::uint64_t around)
      : out_(out), end_(out.size() + support::text_length_bound() - around) {}
  bool write(std::string_view text) override {
    count(text.size());
    out_.append(text);
    return true;
  }

 protected:
  void count(std::size_t size) {
    if (size > end_ - out_.size()) support::refuse_text_length();
    countdown_.tick();
  }
  Out& out_;

 private:
  std::uint64_t end_;
  support::InterruptCountdown countdown_;
};

// A document's text, which takes the long raw texts the printing owns alone.
class DocumentSink final : public BoundedSink<support::ChunkedText>, public RawTextTaker {
 public:
  explicit DocumentSink(support::ChunkedText& out) : BoundedSink(out, 0) {}
  void take(std::string& text) override {
    count(text.size());
    out_.append_giving_back(text);
  }
};

template <class Out>
void print_bounded(LatexPiece first, Out& out, std::uint64_t around = 0) {
  BoundedSink<Out> sink(out, around);
  LatexPrinter(sink).run(first);
}

// The same for a document the printing owns: its long raw texts held by nothing else are moved.
void print_owned_document(LatexNode& document, support::ChunkedText& out) {
  DocumentSink sink(out);
  LatexPrinter(sink, &sink).run({{}, &document, nullptr, LatexMode::Text, true});
}

}  // namespace

std::string latex_node_text(const LatexNode& node) {
  std::string out;
  print_bounded({{}, &node}, out);
  return out;
}

support::ChunkedText latex_document_text(LatexNode document) {
  support::ChunkedText out;
  {
    // Released here: a parameter would live on until the end of the caller's expression, beside
    // the text's copy that it hands on.
    LatexNode owned = std::move(document);
    print_owned_document(owned, out);
  }
  return out;
}

void append_latex_math_text(std::string& out, const LatexNode& node) {
  // Bounded as the Math node around it would be, with its two "$".
  print_bounded({{}, &node, nullptr, LatexMode::Math}, out, 2);
}

std::string latex_escape(std::string_view text) { return escape_text_mode(text); }

std::string latex_escape_owned(std::string text) {
  if (!needs_escape(text, text_replacement)) return text;
  return escape_text_mode(text);
}

std::string latex_escape_math(std::string_view text) { return escape_math_mode(text); }

}  // namespace bq::ast
