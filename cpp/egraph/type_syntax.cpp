/*
 * Reads the text of a Rust type into a `TypeNode` tree, writes a tree back as source text or as a
 * structural dump, and rewrites trees in place. Parsing cuts the whole text into tokens first,
 * then runs a recursive descent over them; the first error ends it and comes back as a message
 * with a byte offset. The writers append to one string and index child vectors without checking
 * them, so a tree built by other code needs the shapes the parser leaves, such as exactly one
 * entry in `elems` for a reference. The rewrites share one pre-order walk.
 */
#include "egraph/type_syntax.h"

#include <cctype>
#include <utility>

namespace bq::egraph {

namespace {

// A piece of the input with the byte offset where it starts, which error messages quote. Keywords
// such as `mut`, `dyn` and also `_` are plain Ident tokens; the parser tells them apart by their
// text.
struct Token {
  enum class Kind : std::uint8_t { Ident, Lifetime, Number, Punct, End };
  Kind kind = Kind::End;
  std::string text;
  std::size_t pos = 0;
};

// Splits the text and drops white space. A successful result ends with one End token, so it is
// never empty, which `peek` relies on.
std::expected<std::vector<Token>, std::string> tokenize(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  // The cast matters: std::isalnum is undefined for negative values, which a plain char can hold
  // for bytes above 127.
  auto ident_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    std::size_t start = i;
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      while (i < s.size() && ident_char(s[i])) ++i;
      out.push_back({Token::Kind::Ident, std::string(s.substr(start, i - start)), start});
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i < s.size() && ident_char(s[i])) ++i;
      // A number runs on through letters and underscores, so `4usize` is one token and its suffix
      // stays in the text.
      out.push_back({Token::Kind::Number, std::string(s.substr(start, i - start)), start});
    } else if (c == '\'') {
      ++i;
      while (i < s.size() && ident_char(s[i])) ++i;
      // Only the quote was consumed, so no name follows it. A good lifetime keeps its quote in the
      // text: `'a` is stored as two characters.
      if (i == start + 1)
        return std::unexpected("a lifetime name expected at " + std::to_string(start));
      out.push_back({Token::Kind::Lifetime, std::string(s.substr(start, i - start)), start});
    } else if (s.substr(i, 2) == "::" || s.substr(i, 2) == "->") {
      // The two-character marks are the only way `:` and `-` are accepted; either one alone falls
      // through to the error below. `>>` is deliberately not a mark: in `Vec<Vec<u8>>` each `>`
      // closes its own list.
      out.push_back({Token::Kind::Punct, std::string(s.substr(i, 2)), start});
      i += 2;
    } else if (std::string_view("<>,()[];&*!=").find(c) != std::string_view::npos) {
      out.push_back({Token::Kind::Punct, std::string(1, c), start});
      ++i;
    } else {
      return std::unexpected("unexpected character '" + std::string(1, c) + "' at " +
                             std::to_string(start));
    }
  }
  // Its offset is the length of the text, so an error at the end of `[u8` reads `] expected at 3`.
  out.push_back({Token::Kind::End, "", s.size()});
  return out;
}

// Recursive descent over the tokens, with `pos_` at the next unread one. Methods consume tokens as
// they go and never step back, so a choice between forms is made by looking ahead before
// consuming. After an error the parser is not usable again.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  // The entry point, to be called once. Tokens left after a complete type are an error: `A B`
  // gives `end of type expected at 2`.
  std::expected<TypeNode, std::string> whole() {
    auto t = type();
    if (!t) return t;
    if (peek().kind != Token::Kind::End) return fail("end of type");
    return t;
  }

 private:
  using Result = std::expected<TypeNode, std::string>;
  // Bounds the nesting of types, and with it the call stack: lists, generic arguments and outputs
  // all recurse through `type`. The 200th level is accepted, the 201st is refused.
  static constexpr int kMaxDepth = 200;

  const Token& peek(std::size_t ahead = 0) const {
    // Clamped to the End token, so looking past the end is harmless and keeps giving End.
    return tokens_[std::min(pos_ + ahead, tokens_.size() - 1)];
  }
  bool is(std::string_view punct, std::size_t ahead = 0) const {
    return peek(ahead).kind == Token::Kind::Punct && peek(ahead).text == punct;
  }
  bool is_word(std::string_view word) const {
    return peek().kind == Token::Kind::Ident && peek().text == word;
  }
  // Consumes the mark only when it matches, so a false result leaves the position as it was for
  // the next alternative.
  bool eat(std::string_view punct) {
    if (!is(punct)) return false;
    ++pos_;
    return true;
  }
  // Reports the offset of the next unread token, so it has to be called before that token is
  // consumed.
  std::unexpected<std::string> fail(std::string_view expected) const {
    return std::unexpected(std::string(expected) + " expected at " + std::to_string(peek().pos));
  }

  // Each nested type must be read through here and not through `type_inner`, or it escapes the
  // depth count. The early return leaves `depth_` raised, which has no effect because the error
  // ends the whole parse.
  Result type() {
    if (++depth_ > kMaxDepth) return fail("a shallower type");
    Result r = type_inner();
    --depth_;
    return r;
  }

  // Picks the form by its first token. The word forms (`_`, `fn`, `dyn`) have to be tested before
  // the path at the end, which would take them as ordinary identifiers.
  Result type_inner() {
    TypeNode t;
    if (eat("!")) {
      t.kind = TypeNode::Kind::Never;
      return t;
    }
    if (is_word("_")) {
      ++pos_;
      t.kind = TypeNode::Kind::Infer;
      return t;
    }
    if (eat("&")) {
      t.kind = TypeNode::Kind::Reference;
      if (peek().kind == Token::Kind::Lifetime) t.lifetime = tokens_[pos_++].text;
      if (is_word("mut")) {
        ++pos_;
        t.is_mut = true;
      }
      return with_elem(std::move(t));
    }
    if (eat("*")) {
      t.kind = TypeNode::Kind::Pointer;
      if (is_word("mut"))
        t.is_mut = true;
      else if (!is_word("const"))
        return fail("const or mut");
      // Steps over whichever of `const` and `mut` was found; one of them is required, unlike after
      // `&`.
      ++pos_;
      return with_elem(std::move(t));
    }
    if (eat("[")) {
      auto elem = type();
      if (!elem) return elem;
      t.elems.push_back(std::move(*elem));
      if (eat(";")) {
        if (peek().kind != Token::Kind::Number && peek().kind != Token::Kind::Ident)
          return fail("an array length");
        t.kind = TypeNode::Kind::Array;
        // The length is kept as text, either a number or a single identifier, and is not
        // evaluated.
        t.len = tokens_[pos_++].text;
      } else {
        t.kind = TypeNode::Kind::Slice;
      }
      if (!eat("]")) return fail("]");
      return t;
    }
    if (eat("(")) {
      bool trailing_comma = false;
      auto elems = type_list(")", trailing_comma);
      if (!elems) return std::unexpected(elems.error());
      // Only the comma separates `(T)`, a parenthesised type, from `(T,)`, a tuple of one. `()`
      // has no elements and becomes an empty tuple.
      if (elems->size() == 1 && !trailing_comma) {
        t.kind = TypeNode::Kind::Paren;
      } else {
        t.kind = TypeNode::Kind::Tuple;
      }
      t.elems = std::move(*elems);
      return t;
    }
    if (is_word("fn")) {
      ++pos_;
      if (!eat("(")) return fail("(");
      bool trailing_comma = false;
      auto inputs = type_list(")", trailing_comma);
      if (!inputs) return std::unexpected(inputs.error());
      t.kind = TypeNode::Kind::FnPtr;
      t.elems = std::move(*inputs);
      if (eat("->")) {
        auto out = type();
        if (!out) return out;
        // The output goes last in `elems`, after the inputs, and `has_output` is what tells them
        // apart: `fn(A) -> B` and `fn(A, B)` both hold [A, B]. Every reader of `elems` has to
        // split it by that flag.
        t.elems.push_back(std::move(*out));
        t.has_output = true;
      }
      return t;
    }
    if (is_word("dyn")) {
      ++pos_;
      t.kind = TypeNode::Kind::TraitObject;
      if (auto r = segments(t); !r) return std::unexpected(r.error());
      return t;
    }
    if (eat("<")) {
      auto self = type();
      if (!self) return self;
      t.qself.push_back(std::move(*self));
      if (is_word("as")) {
        ++pos_;
        if (auto r = segments(t); !r) return std::unexpected(r.error());
      }
      if (!eat(">")) return fail(">");
      // The trait's segments and those after `>::` share one vector, and this is the boundary. `<T
      // as a::B>::C` gives segments a, B, C and position 2; `<T>::C` gives position 0, meaning no
      // `as` part. It must be taken before the second call of `segments` appends more.
      t.qself_position = t.segments.size();
      if (!eat("::")) return fail("::");
      if (auto r = segments(t); !r) return std::unexpected(r.error());
      return t;
    }
    // A plain path sets no kind, here or in the `<` branch above: both keep the one a new
    // `TypeNode` starts with.
    t.leading_colon = eat("::");
    if (auto r = segments(t); !r) return std::unexpected(r.error());
    return t;
  }

  // Finishes a reference or pointer, whose pointee is the one entry of `elems`.
  Result with_elem(TypeNode t) {
    auto elem = type();
    if (!elem) return elem;
    t.elems.push_back(std::move(*elem));
    return t;
  }

  // Types up to the closing delimiter, which is consumed.
  std::expected<std::vector<TypeNode>, std::string> type_list(std::string_view close,
                                                              bool& trailing_comma) {
    std::vector<TypeNode> out;
    while (!eat(close)) {
      auto t = type();
      if (!t) return std::unexpected(t.error());
      out.push_back(std::move(*t));
      // Overwritten after each element, so at the end it tells whether the last one had a comma.
      // An empty list leaves the caller's value alone, which is why callers start it at false.
      trailing_comma = eat(",");
      if (!trailing_comma && !is(close)) return fail(std::string(", or ") + std::string(close));
    }
    return out;
  }

  // Appends to the segments already in `t` instead of replacing them, as the qualified path needs.
  // Every segment must begin with an identifier, so `Vec::<u8>` is refused at the `<`.
  std::expected<void, std::string> segments(TypeNode& t) {
    do {
      if (peek().kind != Token::Kind::Ident) return fail("an identifier");
      PathSegment seg;
      seg.ident = tokens_[pos_++].text;
      if (eat("<")) {
        // Set even when no argument follows, so `A<>` stays distinct from `A`.
        seg.args_kind = PathSegment::Args::AngleBracketed;
        while (!eat(">")) {
          auto arg = generic_arg();
          if (!arg) return std::unexpected(arg.error());
          seg.args.push_back(std::move(*arg));
          if (!eat(",") && !is(">")) return fail(", or >");
        }
      } else if (eat("(")) {
        seg.args_kind = PathSegment::Args::Parenthesized;
        bool trailing_comma = false;
        auto inputs = type_list(")", trailing_comma);
        if (!inputs) return std::unexpected(inputs.error());
        seg.inputs = std::move(*inputs);
        if (eat("->")) {
          auto out = type();
          if (!out) return std::unexpected(out.error());
          // Here the output has its own vector of zero or one entry, unlike the function pointer,
          // which keeps it in `elems`.
          seg.output.push_back(std::move(*out));
        }
      }
      t.segments.push_back(std::move(seg));
    } while (eat("::"));
    return {};
  }

  // Reads one entry between angle brackets. `type` receives one node for a type or a binding and
  // none for a lifetime or a constant; the writers take `type[0]` on that basis. An identifier
  // used as a constant, as in `A<N>`, is read as a type.
  std::expected<GenericArg, std::string> generic_arg() {
    GenericArg arg;
    if (peek().kind == Token::Kind::Lifetime) {
      arg.kind = GenericArg::Kind::Lifetime;
      arg.text = tokens_[pos_++].text;
      return arg;
    }
    if (peek().kind == Token::Kind::Number) {
      arg.kind = GenericArg::Kind::Const;
      arg.text = tokens_[pos_++].text;
      return arg;
    }
    // A binding and a type can both start with an identifier, so the token after it decides: `Item
    // = u8` is a binding, `Item<u8>` a type.
    if (peek().kind == Token::Kind::Ident && is("=", 1)) {
      arg.kind = GenericArg::Kind::Binding;
      arg.text = tokens_[pos_].text;
      pos_ += 2;
    }
    auto t = type();
    if (!t) return std::unexpected(t.error());
    arg.type.push_back(std::move(*t));
    return arg;
  }

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

// --- source text

void source(std::string& out, const TypeNode& t);

void source_list(std::string& out, const std::vector<TypeNode>& types) {
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i) out += ", ";
    source(out, types[i]);
  }
}

// Writes the segments in [from, to), with `::` only between them, so a qualified path can be
// written in two parts.
void source_segments(std::string& out, const std::vector<PathSegment>& segs, std::size_t from,
                     std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) out += "::";
    const PathSegment& s = segs[i];
    out += s.ident;
    if (s.args_kind == PathSegment::Args::AngleBracketed) {
      out += '<';
      for (std::size_t j = 0; j < s.args.size(); ++j) {
        if (j) out += ", ";
        const GenericArg& a = s.args[j];
        if (a.kind == GenericArg::Kind::Binding) out += a.text + " = ";
        if (a.kind == GenericArg::Kind::Lifetime || a.kind == GenericArg::Kind::Const)
          out += a.text;
        else
          source(out, a.type[0]);
      }
      out += '>';
    } else if (s.args_kind == PathSegment::Args::Parenthesized) {
      out += '(';
      source_list(out, s.inputs);
      out += ')';
      if (!s.output.empty()) {
        out += " -> ";
        source(out, s.output[0]);
      }
    }
  }
}

void source(std::string& out, const TypeNode& t) {
  switch (t.kind) {
    case TypeNode::Kind::Path:
      if (!t.qself.empty()) {
        out += '<';
        source(out, t.qself[0]);
        // Position 0 means the path had no `as` part, so `<T>::C` is written back without one.
        if (t.qself_position > 0) {
          out += " as ";
          source_segments(out, t.segments, 0, t.qself_position);
        }
        out += ">::";
        source_segments(out, t.segments, t.qself_position, t.segments.size());
        return;
      }
      if (t.leading_colon) out += "::";
      source_segments(out, t.segments, 0, t.segments.size());
      return;
    case TypeNode::Kind::Reference:
      out += '&';
      // The stored text already has its quote, so only the space is added: `&'a mut T`.
      if (!t.lifetime.empty()) out += t.lifetime + ' ';
      if (t.is_mut) out += "mut ";
      source(out, t.elems[0]);
      return;
    case TypeNode::Kind::Pointer:
      out += t.is_mut ? "*mut " : "*const ";
      source(out, t.elems[0]);
      return;
    case TypeNode::Kind::Array:
      out += '[';
      source(out, t.elems[0]);
      out += "; " + t.len + "]";
      return;
    case TypeNode::Kind::Slice:
      out += '[';
      source(out, t.elems[0]);
      out += ']';
      return;
    case TypeNode::Kind::Tuple:
      out += '(';
      source_list(out, t.elems);
      // Without this comma a tuple of one would be read back as a parenthesised type.
      if (t.elems.size() == 1) out += ',';
      out += ')';
      return;
    case TypeNode::Kind::FnPtr: {
      // Drops the output from the end of `elems` when there is one, leaving the inputs.
      std::vector<TypeNode> inputs(t.elems.begin(), t.elems.end() - (t.has_output ? 1 : 0));
      out += "fn(";
      source_list(out, inputs);
      out += ')';
      if (t.has_output) {
        out += " -> ";
        source(out, t.elems.back());
      }
      return;
    }
    case TypeNode::Kind::Paren:
      out += '(';
      source(out, t.elems[0]);
      out += ')';
      return;
    case TypeNode::Kind::TraitObject:
      out += "dyn ";
      source_segments(out, t.segments, 0, t.segments.size());
      return;
    case TypeNode::Kind::Never:
      out += '!';
      return;
    case TypeNode::Kind::Infer:
      out += '_';
      return;
  }
}

// --- structural dump

void dump(std::string& out, const TypeNode& t);

// Writes its own brackets, so an empty list shows as `[]`; `source_list` leaves the delimiters to
// its caller.
void dump_list(std::string& out, const std::vector<TypeNode>& types) {
  out += '[';
  for (std::size_t i = 0; i < types.size(); ++i) {
    if (i) out += ", ";
    dump(out, types[i]);
  }
  out += ']';
}

// An empty vector stands for an absent type; a second entry would be ignored.
void dump_optional(std::string& out, const std::vector<TypeNode>& zero_or_one) {
  if (zero_or_one.empty()) {
    out += "None";
    return;
  }
  out += "Some(";
  dump(out, zero_or_one[0]);
  out += ')';
}

void dump_segments(std::string& out, const std::vector<PathSegment>& segs) {
  out += '[';
  for (std::size_t i = 0; i < segs.size(); ++i) {
    if (i) out += ", ";
    const PathSegment& s = segs[i];
    out += "PathSegment { ident: Ident(" + s.ident + "), arguments: ";
    switch (s.args_kind) {
      case PathSegment::Args::None:
        out += "None";
        break;
      case PathSegment::Args::AngleBracketed:
        out += "AngleBracketed([";
        for (std::size_t j = 0; j < s.args.size(); ++j) {
          if (j) out += ", ";
          const GenericArg& a = s.args[j];
          switch (a.kind) {
            case GenericArg::Kind::Lifetime:
              out += "Lifetime(" + a.text + ")";
              break;
            case GenericArg::Kind::Const:
              out += "Const(" + a.text + ")";
              break;
            case GenericArg::Kind::Type:
              out += "Type(";
              dump(out, a.type[0]);
              out += ')';
              break;
            case GenericArg::Kind::Binding:
              out += "Binding(Ident(" + a.text + "), ";
              dump(out, a.type[0]);
              out += ')';
              break;
          }
        }
        out += "])";
        break;
      case PathSegment::Args::Parenthesized:
        out += "Parenthesized { inputs: ";
        dump_list(out, s.inputs);
        out += ", output: ";
        dump_optional(out, s.output);
        out += " }";
        break;
    }
    out += " }";
  }
  out += ']';
}

// Spells out what source text leaves implicit. `u8` becomes `Type::Path { qself: None, path: Path
// { leading_colon: false, segments: [PathSegment { ident: Ident(u8), arguments: None }] } }`.
void dump(std::string& out, const TypeNode& t) {
  switch (t.kind) {
    case TypeNode::Kind::Path:
      out += "Type::Path { qself: ";
      if (t.qself.empty()) {
        out += "None";
      } else {
        out += "Some(QSelf { ty: ";
        dump(out, t.qself[0]);
        out += ", position: " + std::to_string(t.qself_position) + " })";
      }
      out += std::string(", path: Path { leading_colon: ") + (t.leading_colon ? "true" : "false") +
             ", segments: ";
      dump_segments(out, t.segments);
      out += " } }";
      return;
    case TypeNode::Kind::Reference:
      out += "Type::Reference { lifetime: ";
      out += t.lifetime.empty() ? "None" : "Some(" + t.lifetime + ")";
      out += std::string(", mutability: ") + (t.is_mut ? "true" : "false") + ", elem: ";
      dump(out, t.elems[0]);
      out += " }";
      return;
    case TypeNode::Kind::Pointer:
      out += std::string("Type::Ptr { mutability: ") + (t.is_mut ? "true" : "false") + ", elem: ";
      dump(out, t.elems[0]);
      out += " }";
      return;
    case TypeNode::Kind::Array:
      out += "Type::Array { elem: ";
      dump(out, t.elems[0]);
      out += ", len: " + t.len + " }";
      return;
    case TypeNode::Kind::Slice:
      out += "Type::Slice { elem: ";
      dump(out, t.elems[0]);
      out += " }";
      return;
    case TypeNode::Kind::Tuple:
      out += "Type::Tuple { elems: ";
      dump_list(out, t.elems);
      out += " }";
      return;
    case TypeNode::Kind::FnPtr: {
      // Splits `elems` by `has_output` into the inputs and an optional output, so both parts can
      // go through the list writers.
      std::vector<TypeNode> inputs(t.elems.begin(), t.elems.end() - (t.has_output ? 1 : 0));
      std::vector<TypeNode> output;
      if (t.has_output) output.push_back(t.elems.back());
      out += "Type::BareFn { inputs: ";
      dump_list(out, inputs);
      out += ", output: ";
      dump_optional(out, output);
      out += " }";
      return;
    }
    case TypeNode::Kind::Paren:
      out += "Type::Paren { elem: ";
      dump(out, t.elems[0]);
      out += " }";
      return;
    case TypeNode::Kind::TraitObject:
      out += "Type::TraitObject { bounds: ";
      dump_segments(out, t.segments);
      out += " }";
      return;
    case TypeNode::Kind::Never:
      out += "Type::Never";
      return;
    case TypeNode::Kind::Infer:
      out += "Type::Infer";
      return;
  }
}

// Pre-order: the rule first, then the children of the node as it now stands.
template <class Rule>
void rewrite_each_node(TypeNode& t, const Rule& rule) {
  // The rule may replace the whole node, so references into its children are taken only
  // afterwards. It is not run again on its own result, but it does run on that result's children.
  rule(t);
  for (TypeNode& q : t.qself) rewrite_each_node(q, rule);
  for (PathSegment& s : t.segments) {
    for (GenericArg& a : s.args)
      for (TypeNode& x : a.type) rewrite_each_node(x, rule);
    for (TypeNode& x : s.inputs) rewrite_each_node(x, rule);
    for (TypeNode& x : s.output) rewrite_each_node(x, rule);
  }
  for (TypeNode& e : t.elems) rewrite_each_node(e, rule);
}

}  // namespace

std::expected<TypeNode, std::string> parse_type(std::string_view text) {
  auto tokens = tokenize(text);
  if (!tokens) return std::unexpected(tokens.error());
  return Parser(std::move(*tokens)).whole();
}

// Spacing is normalised and trailing commas go, except in a tuple of one: `Vec< u8, >` comes back
// as `Vec<u8>`.
std::string type_source(const TypeNode& type) {
  std::string out;
  source(out, type);
  return out;
}

std::string type_dump(const TypeNode& type) {
  std::string out;
  dump(out, type);
  return out;
}

// The name when the type is one plain identifier such as `T`, and null for `a::T`, `::T`, `T<u8>`
// or any other form. The pointer leads into `type` and lasts only until that node is changed or
// destroyed.
const std::string* bare_identifier(const TypeNode& type) {
  if (type.kind != TypeNode::Kind::Path || type.leading_colon || !type.qself.empty() ||
      type.segments.size() != 1 || type.segments[0].args_kind != PathSegment::Args::None)
    return nullptr;
  return &type.segments[0].ident;
}

// Replaces `Box<T>` by `T` at every depth, matching only the single-segment name with exactly one
// type argument; `std::boxed::Box<T>` stays. `Box<Vec<Box<u8>>>` becomes `Vec<u8>`, while
// `Box<Box<u8>>` loses one layer and becomes `Box<u8>`, since the walk goes on with the children
// of the new node.
void unwrap_box_type(TypeNode& type) {
  rewrite_each_node(type, [](TypeNode& t) {
    if (t.kind != TypeNode::Kind::Path || t.segments.size() != 1) return;
    const PathSegment& s = t.segments[0];
    if (s.ident != "Box" || s.args_kind != PathSegment::Args::AngleBracketed ||
        s.args.size() != 1 || s.args[0].kind != GenericArg::Kind::Type)
      return;
    // Copied out first because the argument lives inside `t`: assigning it directly would destroy
    // the source during the assignment.
    TypeNode inner = s.args[0].type[0];
    t = std::move(inner);
  });
}

// Replaces each bare `Self`; a longer path such as `Self::Item` is left alone. The walk continues
// into the type it has just put in, so the concrete type must not contain `Self` below its own
// root: with `Vec<Self>` the replacement would never end.
void replace_self_type(const TypeNode& concrete_self_type, TypeNode& type) {
  rewrite_each_node(type, [&](TypeNode& t) {
    const std::string* ident = bare_identifier(t);
    if (ident && *ident == "Self") t = concrete_self_type;
  });
}

}  // namespace bq::egraph
