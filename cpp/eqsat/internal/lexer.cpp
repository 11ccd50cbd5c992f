// The lexer of the command language: atoms, strings with escapes, comments, and lists read
// with an explicit stack, so that only the nesting limit bounds their depth.

#include <charconv>
#include <limits>
#include <optional>

#include "eqsat/internal/sexp.h"

namespace eqsat {

// The caller picks the line: the lexer gives the opening line for an unclosed list or an
// unterminated string, and the line it has reached for other errors.
Error parse_error(int line, const std::string& message) {
  return make_error(Error::Kind::Parse,
                    "parse error at line " + std::to_string(line) + ": " + message);
}

namespace {

// Makes one forward pass over the text, with `pos_` and `line_` shared by all its readers.
// Whichever reader consumes a newline must also advance `line_`, or later errors and items carry
// the wrong line.
class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // Spaces and comments are skipped before the end test, so trailing ones end the input normally
  // instead of reaching `read`, which reports an end of input as an error. The first error drops
  // the items already read.
  std::expected<std::vector<Sexp>, Error> read_all() {
    std::vector<Sexp> out;
    for (;;) {
      skip_space();
      if (pos_ >= text_.size()) return out;
      auto s = read();
      if (!s) return std::unexpected(s.error());
      out.push_back(std::move(*s));
    }
  }

 private:
  // A comment is consumed up to its newline but not through it, so the next turn counts that line.
  void skip_space() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (c == ';') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else {
        return;
      }
    }
  }

  // Reads one item. Lists are read with an explicit stack of the open ones, so the nesting
  // limit is the only bound on depth and the machine stack is never at risk.
  std::expected<Sexp, Error> read() {
    struct Open {
      Sexp list;
      char close;
    };
    std::vector<Open> open;
    for (;;) {
      skip_space();
      // Of several open lists, the innermost is the one reported.
      if (pos_ >= text_.size())
        return std::unexpected(open.empty() ? parse_error(line_, "unexpected end of input")
                                            : parse_error(open.back().list.line, "unclosed list"));
      const char c = text_[pos_];
      Sexp item;
      if (c == '(' || c == '[') {
        // Tested before the push: 3000 lists may be open at once, and the bracket that would open
        // one more is refused.
        if (open.size() >= kMaxDepth)
          return std::unexpected(
              parse_error(line_, "lists nested more than " + std::to_string(kMaxDepth) + " deep"));
        Sexp list;
        list.kind = Sexp::Kind::List;
        list.line = line_;
        ++pos_;
        open.push_back(Open{std::move(list), c == '(' ? ')' : ']'});
        continue;
      }
      if (c == ')' || c == ']') {
        if (open.empty()) return std::unexpected(parse_error(line_, "unexpected closing bracket"));
        if (c != open.back().close)
          return std::unexpected(parse_error(line_, "mismatched closing bracket"));
        ++pos_;
        // Moved out before `pop_back` destroys the entry. The closed list is then an item like any
        // other.
        item = std::move(open.back().list);
        open.pop_back();
      } else if (c == '"') {
        auto str = read_string();
        if (!str) return str;
        item = std::move(*str);
      } else {
        item.line = line_;
        size_t start = pos_;
        // Takes at least one character, since spaces, brackets, quotes and semicolons were handled
        // above; `classify` relies on this when it reads `tok[0]`.
        while (pos_ < text_.size()) {
          char d = text_[pos_];
          if (d == ' ' || d == '\t' || d == '\n' || d == '\r' || d == '(' || d == ')' || d == '[' ||
              d == ']' || d == ';' || d == '"')
            break;
          ++pos_;
        }
        if (auto bad = classify(text_.substr(start, pos_ - start), item))
          return std::unexpected(parse_error(line_, *bad));
      }
      // In `(a [b])`, `b` joins the inner list, `]` adds that list to the outer one, and `)`
      // leaves nothing open, so the outer list is returned.
      if (open.empty()) return item;
      open.back().list.items.push_back(std::move(item));
    }
  }

  // Sets the kind and value of a token; a number that does not fit its type is an error.
  static std::optional<std::string> classify(std::string_view tok, Sexp& s) {
    s.text = std::string(tok);
    if (tok == "inf" || tok == "+inf") {
      s.kind = Sexp::Kind::Float;
      s.float_value = std::numeric_limits<double>::infinity();
      return std::nullopt;
    }
    if (tok == "-inf") {
      s.kind = Sexp::Kind::Float;
      s.float_value = -std::numeric_limits<double>::infinity();
      return std::nullopt;
    }
    if (tok == "NaN") {
      s.kind = Sexp::Kind::Float;
      s.float_value = std::numeric_limits<double>::quiet_NaN();
      return std::nullopt;
    }
    // The default for whatever does not parse whole as a number: `12ab` stays a symbol because
    // `from_chars` stops at `a`, before `last`.
    s.kind = Sexp::Kind::Symbol;
    size_t i = (tok[0] == '-' || tok[0] == '+') ? 1 : 0;
    // A digit must come first, after an optional sign, so `-`, `+x` and `.5` are symbols.
    if (i >= tok.size() || tok[i] < '0' || tok[i] > '9') return std::nullopt;
    const bool is_float = tok.find_first_of(".eE") != std::string_view::npos;
    // `from_chars` accepts a leading minus but no plus, so the plus is stepped over.
    const char* first = tok.data() + (tok[0] == '+' ? 1 : 0);
    const char* last = tok.data() + tok.size();
    std::from_chars_result r;
    if (is_float) {
      r = std::from_chars(first, last, s.float_value);
      if (r.ec == std::errc() && r.ptr == last) s.kind = Sexp::Kind::Float;
    } else {
      r = std::from_chars(first, last, s.int_value);
      if (r.ec == std::errc() && r.ptr == last) s.kind = Sexp::Kind::Int;
    }
    // Only a token that is a number to its end is refused: `1e999` is an error, while `1e999x`
    // remains a symbol.
    if (r.ec == std::errc::result_out_of_range && r.ptr == last)
      return "the number literal " + s.text + " is out of range";
    return std::nullopt;
  }

  // Starts on the opening quote and leaves `pos_` just past the closing one. `s.line` keeps the
  // starting line while `line_` moves on through newlines inside the string.
  std::expected<Sexp, Error> read_string() {
    Sexp s;
    s.kind = Sexp::Kind::String;
    s.line = line_;
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) return std::unexpected(parse_error(s.line, "unterminated string"));
      char c = text_[pos_++];
      if (c == '"') return s;
      if (c == '\n') ++line_;
      if (c != '\\') {
        s.text += c;
        continue;
      }
      if (pos_ >= text_.size()) return std::unexpected(parse_error(s.line, "unterminated string"));
      char e = text_[pos_++];
      switch (e) {
        case 'n':
          s.text += '\n';
          break;
        case 't':
          s.text += '\t';
          break;
        case 'r':
          s.text += '\r';
          break;
        case '"':
          s.text += '"';
          break;
        case '\\':
          s.text += '\\';
          break;
        case 'x': {
          if (pos_ + 2 > text_.size()) return std::unexpected(parse_error(line_, "bad \\x escape"));
          unsigned v = 0;
          auto r = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 2, v, 16);
          // Both characters must be hex digits: `\x41` gives 65, the byte `A`, while `\x4g` stops
          // after one digit and fails.
          if (r.ptr != text_.data() + pos_ + 2)
            return std::unexpected(parse_error(line_, "bad \\x escape"));
          s.text += static_cast<char>(v);
          pos_ += 2;
          break;
        }
        default:
          return std::unexpected(parse_error(line_, std::string("unknown escape \\").append(1, e)));
      }
    }
  }

  static constexpr size_t kMaxDepth = 3000;
  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

std::expected<std::vector<Sexp>, Error> read_sexps(std::string_view text) {
  return Lexer(text).read_all();
}

}  // namespace eqsat
