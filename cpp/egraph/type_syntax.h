// Declared field types of the vocabulary's item definitions, written in a small type syntax
// (`Box<Self>`, `Vec<BQExpr<X>>`, `X::XFold`, `&'a mut T`, `(A, B)`, `[T; 3]`, `fn(A) -> B`,
// `<T as Tr>::Out`, `dyn Tr`) and parsed into a tree, with the two rewrites that resolution
// applies before it looks a type up: boxes stand for their content, `Self` for the item.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace bq::egraph {

struct TypeNode;

// One argument between angle brackets.
struct GenericArg {
  enum class Kind : std::uint8_t { Type, Lifetime, Const, Binding };
  Kind kind = Kind::Type;
  std::string text;  // Lifetime: the name with its quote; Const: the value; Binding: the name
  std::vector<TypeNode> type;  // Type and Binding: exactly one
};

struct PathSegment {
  enum class Args : std::uint8_t { None, AngleBracketed, Parenthesized };
  std::string ident;
  Args args_kind = Args::None;
  std::vector<GenericArg> args;  // AngleBracketed
  std::vector<TypeNode> inputs;  // Parenthesized
  std::vector<TypeNode> output;  // Parenthesized: none or one
};

struct TypeNode {
  enum class Kind : std::uint8_t {
    Path,         // [<qself as ...>]::?a::b<...>
    Reference,    // &'a mut T: elems[0]
    Pointer,      // *const T / *mut T: elems[0]
    Array,        // [T; len]: elems[0]
    Slice,        // [T]: elems[0]
    Tuple,        // (A, B): elems
    FnPtr,        // fn(A, B) -> R: elems are the inputs, then the output when has_output
    Paren,        // (T): elems[0]
    TraitObject,  // dyn Tr: segments of the bound
    Never,        // !
    Infer,        // _
  };
  Kind kind = Kind::Path;
  bool leading_colon = false;
  std::vector<PathSegment> segments;
  std::vector<TypeNode> qself;     // Path: the self type of a qualified path, none or one
  std::size_t qself_position = 0;  // segments before this index belong to the trait
  std::string lifetime;            // Reference
  bool is_mut = false;             // Reference, Pointer
  std::string len;                 // Array
  bool has_output = false;         // FnPtr
  std::vector<TypeNode> elems;
};

// Parses a whole type; the error names the position and what was expected.
std::expected<TypeNode, std::string> parse_type(std::string_view text);
// Source text written back from the tree (`Vec<BQExpr<X>>`).
std::string type_source(const TypeNode& type);
// Structural debug dump of the tree, e.g. Path { segments: [Segment { ident: "Box", ... }] }.
std::string type_dump(const TypeNode& type);

// A path of one segment, no leading `::`, no qualified self and no arguments: its identifier.
const std::string* bare_identifier(const TypeNode& type);

// Every boxed node `Box<T>` (one segment, one type argument) becomes T, pre-order; a
// replacement is not examined again at its own position, but its children are visited.
void unwrap_box_type(TypeNode& type);
// Every bare `Self` becomes a copy of `concrete_self_type`.
void replace_self_type(const TypeNode& concrete_self_type, TypeNode& type);

}  // namespace bq::egraph
