// Debug forms of the expression tree, the type terms and every record they hold, written with
// the common debug writer (support/debug_writer.h): real record, variant and field names in
// declaration order. Both forms (compact and alternate) come from the writer's options.
//
// Located values and shared cells are handled here as templates (any payload); the records
// themselves are declared here and defined in the .cpp files of this folder, the phase-generic
// ones instantiated for the three phases.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ast/literal_text.h"
#include "ast/located.h"
#include "ast/phase.h"
#include "ast/rc.h"
#include "ast/small_list.h"
#include "support/debug_writer.h"

namespace bq::ast {

struct IrrelevantName;
class Variants;
class ShapeOp;
struct UnaryLogicalOp;
enum class UnaryNumericOp : std::uint8_t;
enum class BinaryLogicalOp : std::uint8_t;
enum class BinaryNumericOp : std::uint8_t;
enum class ComparisonOp : std::uint8_t;
enum class EqualityOp : std::uint8_t;
enum class DictOpKind : std::uint8_t;
struct TensorLikeSpec;
struct ToStreamDict;
struct ConversionError;

template <class P>
struct AstExpr;
template <class P>
struct Pattern;
template <class P>
struct LiteralValue;
template <class P>
struct RangeSpec;
template <class P>
struct SliceSpec;
template <class P>
struct Comparison;
template <class P>
class DictEntries;
template <class P>
struct Type;
template <class P>
struct DimSpec;
template <class P>
struct TensorSpec;
template <class P>
struct JaggedSpec;

using support::DebugWriter;

// ---- wrappers: the same form for every payload ----

// A string literal's text prints as the string.
inline void debug_fmt(DebugWriter& w, const LiteralText& text) { w.write_str(text.str()); }
// `Located { inner: .., src_span: .. }`.
template <class T>
void debug_fmt(DebugWriter& w, const Located<T>& value) {
  w.record("Located").field("inner", value.inner).field("src_span", value.src_span);
}
// A subscript's indices print as the list of them.
template <class T, std::size_t N>
void debug_fmt(DebugWriter& w, const SmallList<T, N>& items) {
  w.list().entries(items);
}
// A shared cell is transparent.
template <class T>
void debug_fmt(DebugWriter& w, const Rc<T>& cell) {
  w.value(*cell);
}

// ---- source positions and small leaves ----

void debug_fmt(DebugWriter& w, const SrcLoc& loc);
void debug_fmt(DebugWriter& w, const RealSrcSpan& span);
void debug_fmt(DebugWriter& w, const SrcSpan& span);
void debug_fmt(DebugWriter& w, const BoundVar& var);
void debug_fmt(DebugWriter& w, NoExt);
void debug_fmt(DebugWriter& w, const IrrelevantName& name);
void debug_fmt(DebugWriter& w, const Variants& variants);
void debug_fmt(DebugWriter& w, Stage stage);
void debug_fmt(DebugWriter& w, ScalarKind kind);
void debug_fmt(DebugWriter& w, OverloadedFoldOp op);

// ---- operators ----

void debug_fmt(DebugWriter& w, const ShapeOp& op);
void debug_fmt(DebugWriter& w, UnaryLogicalOp);
void debug_fmt(DebugWriter& w, UnaryNumericOp op);
void debug_fmt(DebugWriter& w, BinaryLogicalOp op);
void debug_fmt(DebugWriter& w, BinaryNumericOp op);
void debug_fmt(DebugWriter& w, ComparisonOp op);
void debug_fmt(DebugWriter& w, EqualityOp op);
void debug_fmt(DebugWriter& w, DictOpKind op);

// ---- LaTeX settings of a node ----

void debug_fmt(DebugWriter& w, const LaTeXMetadata& meta);
void debug_fmt(DebugWriter& w, const SetStyle& style);
void debug_fmt(DebugWriter& w, SetKind kind);
void debug_fmt(DebugWriter& w, SubscriptStyle style);
void debug_fmt(DebugWriter& w, const LatexNode& node);
void debug_fmt(DebugWriter& w, const LatexArg& arg);

// ---- extensions of the typed phase and the evidence they hold ----

void debug_fmt(DebugWriter& w, const WithType& ext);
void debug_fmt(DebugWriter& w, const TypedValueExt& ext);
void debug_fmt(DebugWriter& w, const WithTypeAndDictionary& ext);
// The record the extension holds, without a wrapper.
void debug_fmt(DebugWriter& w, const TypedExt& ext);
// The dictionary record's own form.
void debug_fmt(DebugWriter& w, const TypingDictionary& dictionary);
// As a shared pointer prints: what it holds, or "null".
void debug_fmt(DebugWriter& w, const DictionaryRef& dictionary);
void debug_fmt(DebugWriter& w, const TensorLikeSpec& spec);
void debug_fmt(DebugWriter& w, const ToStreamDict& dict);

// ---- errors of values entering a model ----

void debug_fmt(DebugWriter& w, const ConversionError& error);

// ---- the tree and the types, in each phase ----

template <class P>
void debug_fmt(DebugWriter& w, const AstExpr<P>& expr);
template <class P>
void debug_fmt(DebugWriter& w, const Pattern<P>& pattern);
template <class P>
void debug_fmt(DebugWriter& w, const LiteralValue<P>& literal);
template <class P>
void debug_fmt(DebugWriter& w, const RangeSpec<P>& spec);
template <class P>
void debug_fmt(DebugWriter& w, const SliceSpec<P>& spec);
template <class P>
void debug_fmt(DebugWriter& w, const Comparison<P>& comparison);
template <class P>
void debug_fmt(DebugWriter& w, const DictEntries<P>& entries);
template <class P>
void debug_fmt(DebugWriter& w, const Type<P>& type);
template <class P>
void debug_fmt(DebugWriter& w, const DimSpec<P>& dim);
template <class P>
void debug_fmt(DebugWriter& w, const TensorSpec<P>& spec);
template <class P>
void debug_fmt(DebugWriter& w, const JaggedSpec<P>& spec);

}  // namespace bq::ast
