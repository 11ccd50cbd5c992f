// Writing the messages. Each message has one `emit` that visits its fields in ascending
// field number; it runs twice, first with a sizer that records the size of every nested
// message and packed list in visiting order, then with a writer that takes those sizes back in
// the same order for the length prefixes, so nothing is patched and every byte is written once.
// Both passes poll for Ctrl-C once in a while as they go through the nodes and declarations.
#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "ommx/wire_writer.h"
#include "protobuf/message_codec.h"
#include "protobuf/node_kinds.h"
#include "support/allocator_thresholds.h"
#include "support/interrupt.h"
#include "support/mapped_allocator.h"

namespace bq::protobuf {
namespace {

using ommx::WireWriter;

std::size_t key_size(std::uint32_t field) { return WireWriter::tag_size(field); }

// The chunks the constraint entries are kept in: copied out one at a time between polls.
constexpr std::size_t kEntryChunkBytes = std::size_t{1} << 20;

class Sizer {
 public:
  Sizer() = default;
  // Records its sizes in `sizes` (emptied first), whose room is kept from call to call.
  explicit Sizer(std::vector<std::size_t>&& sizes) : sizes_(std::move(sizes)) { sizes_.clear(); }

  void varint(std::uint32_t field, std::uint64_t value) {
    total_ += key_size(field) + WireWriter::varint_size(value);
  }
  void text(std::uint32_t field, std::string_view value) {
    total_ += key_size(field) + WireWriter::varint_size(value.size()) + value.size();
  }
  void packed(std::uint32_t field, std::span<const std::uint64_t> values) {
    if (values.empty()) return;
    std::size_t payload = 0;
    for (const std::uint64_t v : values) payload += WireWriter::varint_size(v);
    sizes_.push_back(payload);
    total_ += key_size(field) + WireWriter::varint_size(payload) + payload;
  }
  template <class Body>
  void message(std::uint32_t field, Body&& body) {
    const std::size_t slot = sizes_.size();
    sizes_.push_back(0);
    const std::size_t outer = total_;
    total_ = 0;
    body();
    const std::size_t size = total_;
    sizes_[slot] = size;
    total_ = outer + key_size(field) + WireWriter::varint_size(size) + size;
  }

  // Once per node or declaration: a message may hold millions of them.
  void tick() { countdown_.tick(); }

  // A node list already written out (EncodedNodes).
  void raw(const EncodedNodes& nodes) { total_ += nodes.bytes; }
  void raw(const std::shared_ptr<const EncodedNodes>& nodes) { raw(*nodes); }

  std::size_t total() const { return total_; }
  const std::vector<std::size_t>& sizes() const { return sizes_; }
  std::vector<std::size_t> take_sizes() && { return std::move(sizes_); }

 private:
  std::size_t total_ = 0;
  std::vector<std::size_t> sizes_;
  support::InterruptCountdown countdown_;
};

// Copies the chunks of `nodes` to `out` a megabyte at a time, polling before each (pages touched
// for the first time: a list of a hundred megabytes took 0.1 s between two polls of a countdown's
// stride); with `give_back`, each megabyte's pages are dropped once copied. Returns the end.
char* copy_chunks(char* out, const EncodedNodes& nodes, bool give_back) {
  for (const std::string& chunk : nodes.chunks) {
    for (std::size_t done = 0; done < chunk.size();) {
      support::poll_interrupt();
      const std::size_t part = std::min(support::kMappedBlockBytes, chunk.size() - done);
      std::memcpy(out, chunk.data() + done, part);
      out += part;
      // Only a list the message being used up holds alone is given back.
      if (give_back) support::drop_pages(const_cast<char*>(chunk.data()), done, done + part);
      done += part;
    }
  }
  return out;
}

class Writer {
 public:
  // `giving_back`: the message is used up as it is written, and the node lists that it alone
  // holds give their pages back as they are copied.
  Writer(char* out, const std::vector<std::size_t>& sizes, bool giving_back = false)
      : out_(out), sizes_(sizes.data()), giving_back_(giving_back) {}

  void varint(std::uint32_t field, std::uint64_t value) {
    out_ = WireWriter::put_tag(out_, field, WireWriter::kVarint);
    out_ = WireWriter::put_varint(out_, value);
  }
  void text(std::uint32_t field, std::string_view value) {
    out_ = WireWriter::put_tag(out_, field, WireWriter::kLengthDelimited);
    out_ = WireWriter::put_varint(out_, value.size());
    if (!value.empty()) std::memcpy(out_, value.data(), value.size());
    out_ += value.size();
  }
  void packed(std::uint32_t field, std::span<const std::uint64_t> values) {
    if (values.empty()) return;
    out_ = WireWriter::put_tag(out_, field, WireWriter::kLengthDelimited);
    out_ = WireWriter::put_varint(out_, *sizes_++);
    for (const std::uint64_t v : values) out_ = WireWriter::put_varint(out_, v);
  }
  template <class Body>
  void message(std::uint32_t field, Body&& body) {
    out_ = WireWriter::put_tag(out_, field, WireWriter::kLengthDelimited);
    out_ = WireWriter::put_varint(out_, *sizes_++);
    body();
  }

  void raw(const EncodedNodes& nodes) { out_ = copy_chunks(out_, nodes, false); }
  void raw(const std::shared_ptr<const EncodedNodes>& nodes) {
    out_ = copy_chunks(out_, *nodes, giving_back_ && nodes.use_count() == 1);
  }

  void tick() { countdown_.tick(); }

  char* end() const { return out_; }

 private:
  char* out_;
  const std::size_t* sizes_;
  bool giving_back_;
  support::InterruptCountdown countdown_;
};

// One pass over a small message (a node): each length is first given one byte and widened, by
// moving what follows it, when the message turns out to take 128 bytes or more, which a node
// rarely does. Writes into `buffer`, which only grows, and keeps its room from message to message.
class OnePassWriter {
 public:
  explicit OnePassWriter(std::string& buffer) : buffer_(buffer) {}

  void varint(std::uint32_t field, std::uint64_t value) {
    char* out = room(2 * kMaxVarint);
    out = WireWriter::put_tag(out, field, WireWriter::kVarint);
    used_ = WireWriter::put_varint(out, value) - buffer_.data();
  }
  void text(std::uint32_t field, std::string_view value) {
    char* out = room(2 * kMaxVarint + value.size());
    out = WireWriter::put_tag(out, field, WireWriter::kLengthDelimited);
    out = WireWriter::put_varint(out, value.size());
    if (!value.empty()) std::memcpy(out, value.data(), value.size());
    used_ = out + value.size() - buffer_.data();
  }
  void packed(std::uint32_t field, std::span<const std::uint64_t> values) {
    if (values.empty()) return;
    std::size_t payload = 0;
    for (const std::uint64_t v : values) payload += WireWriter::varint_size(v);
    char* out = room(2 * kMaxVarint + payload);
    out = WireWriter::put_tag(out, field, WireWriter::kLengthDelimited);
    out = WireWriter::put_varint(out, payload);
    for (const std::uint64_t v : values) out = WireWriter::put_varint(out, v);
    used_ = out - buffer_.data();
  }
  template <class Body>
  void message(std::uint32_t field, Body&& body) {
    char* out = room(kMaxVarint + 1);
    out = WireWriter::put_tag(out, field, WireWriter::kLengthDelimited);
    const std::size_t length_at = out - buffer_.data();
    used_ = length_at + 1;
    body();
    const std::size_t size = used_ - length_at - 1;
    const std::size_t width = WireWriter::varint_size(size);
    if (width > 1) {
      room(width - 1);
      std::memmove(buffer_.data() + length_at + width, buffer_.data() + length_at + 1, size);
      used_ += width - 1;
    }
    WireWriter::put_varint(buffer_.data() + length_at, size);
  }
  void tick() {}

  std::string_view written() const { return {buffer_.data(), used_}; }

 private:
  static constexpr std::size_t kMaxVarint = 10;

  // Where `n` more bytes go after those written.
  char* room(std::size_t n) {
    if (buffer_.size() - used_ < n)
      buffer_.resize(std::max({2 * buffer_.size(), used_ + n, std::size_t{256}}));
    return buffer_.data() + used_;
  }

  std::string& buffer_;
  std::size_t used_ = 0;
};

template <class S>
void emit_optional_text(S& s, std::uint32_t field, const std::optional<std::string>& value) {
  if (value) s.text(field, *value);
}

template <class S>
void emit(S& s, const LatexMetadataMsg& m) {
  emit_optional_text(s, 1, m.custom_latex);
  if (m.set_style) {
    s.message(2, [&] {
      emit_optional_text(s, 1, m.set_style->element);
      if (m.set_style->kind != 0) s.varint(2, WireWriter::int32_bits(m.set_style->kind));
    });
  }
  if (!m.subscript_styles.empty()) {
    std::vector<std::uint64_t> styles;
    styles.reserve(m.subscript_styles.size());
    for (const std::int32_t style : m.subscript_styles)
      styles.push_back(WireWriter::int32_bits(style));
    s.packed(3, styles);
  }
}

template <class S>
void emit_literal(S& s, const ExprNodeMsg& n) {
  switch (n.literal) {
    case LiteralCase::None:
      break;
    case LiteralCase::Number:
      s.message(1, [&] {
        if (n.number_type != 0) s.varint(1, WireWriter::int32_bits(n.number_type));
        if (n.number_value != 0) s.varint(2, n.number_value);
      });
      break;
    case LiteralCase::String:
      s.text(2, n.text() ? std::string_view(*n.text()) : std::string_view());
      break;
    case LiteralCase::Bool:
      s.varint(3, n.bool_value ? 1 : 0);
      break;
  }
}

template <class S>
void emit_member_fields(S& s, const ExprNodeMsg& n) {
  if (n.kind == NodeKind::Literal) {
    emit_literal(s, n);
    return;
  }
  for (const NodeField& f : node_fields(n.kind)) {
    switch (f.type) {
      case NodeFieldType::Op:
        if (n.op != 0) s.varint(f.number, WireWriter::int32_bits(n.op));
        break;
      case NodeFieldType::Ref:
        if (const auto ref = n.ref(f.slot)) s.varint(f.number, *ref);
        break;
      case NodeFieldType::PackedList:
        s.packed(f.number, n.list(f.slot));
        break;
      case NodeFieldType::UnpackedList:
        for (const std::uint64_t v : n.list(f.slot)) s.varint(f.number, v);
        break;
      case NodeFieldType::Text:
        if (n.text()) s.text(f.number, *n.text());
        break;
    }
  }
}

template <class S>
void emit(S& s, const ExprNodeMsg& n) {
  if (n.latex.has_value()) s.message(1, [&] { emit(s, n.latex.value()); });
  if (n.kind != NodeKind::None) {
    s.message(static_cast<std::uint32_t>(n.kind), [&] { emit_member_fields(s, n); });
  }
}

template <class S>
void emit(S& s, const ExprMsg& m) {
  if (m.root_id != 0) s.varint(1, m.root_id);
  if (m.encoded) s.raw(m.encoded);
  for (const ExprNodeMsg& node : m.expr_nodes) {
    s.tick();
    s.message(2, [&] { emit(s, node); });
  }
}

template <class S>
void emit_expr(S& s, std::uint32_t field, const ExprMsg& m) {
  s.message(field, [&] { emit(s, m); });
}

template <class S>
void emit_optional_expr(S& s, std::uint32_t field, const std::optional<ExprMsg>& m) {
  if (m) emit_expr(s, field, *m);
}

template <class S>
void emit_label_ref(S& s, std::uint32_t field, const CategoryLabelRefMsg& m) {
  s.message(field, [&] { emit_optional_text(s, 1, m.label); });
}

template <class S>
void emit(S& s, const DataTypeMsg& m) {
  switch (m.which) {
    case DataTypeMsg::Case::None:
      break;
    case DataTypeMsg::Case::ScalarKind:
      s.varint(1, WireWriter::int32_bits(m.scalar_kind));
      break;
    case DataTypeMsg::Case::Tuple:
      s.message(2, [&] {
        for (const DataTypeMsg& member : m.tuple) s.message(1, [&] { emit(s, member); });
      });
      break;
    case DataTypeMsg::Case::Expr:
      emit_expr(s, 3, m.expr);
      break;
    case DataTypeMsg::Case::CategoryLabel:
      emit_label_ref(s, 4, m.category_label);
      break;
  }
}

template <class S>
void emit(S& s, const KeyTypeMsg& m) {
  switch (m.which) {
    case KeyTypeMsg::Case::None:
      break;
    case KeyTypeMsg::Case::RangeNat:
      emit_expr(s, 1, m.range_nat);
      break;
    case KeyTypeMsg::Case::Variants:
      s.message(2, [&] {
        for (const std::string& variant : m.variants) {
          s.tick();
          s.text(1, variant);
        }
      });
      break;
    case KeyTypeMsg::Case::CatLabel:
      emit_label_ref(s, 3, m.cat_label);
      break;
    case KeyTypeMsg::Case::Str:
      s.varint(4, WireWriter::int32_bits(m.number));
      break;
    case KeyTypeMsg::Case::Scalar:
      s.varint(5, WireWriter::int32_bits(m.number));
      break;
  }
}

template <class S>
void emit(S& s, const DictSpecMsg& m) {
  if (m.which == DictSpecMsg::Case::DictType) {
    s.message(1, [&] {
      for (const KeyTypeMsg& key : m.key_types) s.message(1, [&] { emit(s, key); });
    });
  } else if (m.which == DictSpecMsg::Case::DictKeyExpr) {
    s.message(2, [&] { emit_optional_expr(s, 1, m.key_expr); });
  }
}

template <class S>
void emit(S& s, const DecisionVarMsg& m) {
  emit_optional_text(s, 1, m.name);
  emit_optional_text(s, 2, m.description);
  emit_optional_text(s, 3, m.custom_latex);
  if (m.kind != 0) s.varint(4, WireWriter::int32_bits(m.kind));
  if (m.repr == DecisionVarMsg::Repr::ArrayRepr) {
    s.message(5, [&] {
      for (const ExprMsg& shape : m.shapes) emit_expr(s, 1, shape);
    });
  } else if (m.repr == DecisionVarMsg::Repr::TotalDict) {
    s.message(6, [&] { emit(s, m.dict); });
  }
  emit_optional_expr(s, 7, m.lower_bound);
  emit_optional_expr(s, 8, m.upper_bound);
}

template <class S>
void emit(S& s, const PlaceholderMsg& m) {
  emit_optional_text(s, 1, m.name);
  emit_optional_text(s, 2, m.description);
  emit_optional_text(s, 3, m.custom_latex);
  if (m.dtype) s.message(4, [&] { emit(s, *m.dtype); });
  switch (m.repr) {
    case PlaceholderMsg::Repr::None:
      break;
    case PlaceholderMsg::Repr::ArrayRepr:
      s.message(5, [&] {
        if (m.ndim) s.varint(1, *m.ndim);
        for (const ExprMsg& shape : m.shape_exprs) emit_expr(s, 2, shape);
        if (m.jagged) s.varint(3, *m.jagged ? 1 : 0);
      });
      break;
    case PlaceholderMsg::Repr::TotalDict:
    case PlaceholderMsg::Repr::PartialDict:
      s.message(static_cast<std::uint32_t>(m.repr), [&] { emit(s, m.dict); });
      break;
  }
}

template <class S>
void emit(S& s, const NamedExprMsg& m) {
  emit_optional_text(s, 1, m.name);
  emit_optional_expr(s, 2, m.expr);
  emit_optional_text(s, 3, m.description);
  emit_optional_text(s, 4, m.custom_latex);
  if (m.save_in_ommx) s.varint(5, *m.save_in_ommx ? 1 : 0);
}

template <class S>
void emit(S& s, const ParameterMsg& m) {
  switch (m.which()) {
    case ParameterMsg::Case::None:
      break;
    case ParameterMsg::Case::DecisionVar:
      s.message(1, [&] { emit(s, std::get<DecisionVarMsg>(m.member)); });
      break;
    case ParameterMsg::Case::Placeholder:
      s.message(2, [&] { emit(s, std::get<PlaceholderMsg>(m.member)); });
      break;
    case ParameterMsg::Case::NamedExpr:
      s.message(3, [&] { emit(s, std::get<NamedExprMsg>(m.member)); });
      break;
  }
}

template <class S>
void emit(S& s, const NamespaceMsg& m) {
  for (const ParameterMsg& parameter : m.parameters) {
    s.tick();
    s.message(1, [&] { emit(s, parameter); });
  }
  for (const CategoryLabelMsg& label : m.cat_labels) {
    s.tick();
    s.message(2, [&] {
      emit_optional_text(s, 1, label.name);
      emit_optional_text(s, 2, label.description);
      emit_optional_text(s, 3, label.custom_latex);
    });
  }
}

template <class S>
void emit(S& s, const ConstraintMsg& m) {
  emit_optional_text(s, 1, m.name);
  emit_optional_text(s, 2, m.description);
  if (m.body == ConstraintMsg::Body::SimpleComparison) {
    s.message(3, [&] {
      if (m.simple.sense) s.varint(1, WireWriter::int32_bits(*m.simple.sense));
      emit_optional_expr(s, 2, m.simple.left);
      emit_optional_expr(s, 3, m.simple.right);
    });
  } else if (m.body == ConstraintMsg::Body::ComparisonFamily) {
    s.message(4, [&] {
      emit_optional_expr(s, 1, m.family.domain);
      emit_optional_expr(s, 2, m.family.body);
    });
  }
}

template <class S>
void emit(S& s, const ProblemMsg& m) {
  emit_optional_text(s, 1, m.name);
  emit_optional_text(s, 2, m.description);
  if (m.sense) s.varint(3, WireWriter::int32_bits(*m.sense));
  if (m.namespace_) s.message(4, [&] { emit(s, *m.namespace_); });
  emit_optional_expr(s, 5, m.objective);
  for (const auto& [key, list] : m.constraints) {
    s.message(6, [&] {
      if (!key.empty()) s.text(1, key);
      if (!list.constraints.empty()) {
        s.message(2, [&] {
          for (const ConstraintMsg& c : list.constraints) {
            s.tick();
            s.message(1, [&] { emit(s, c); });
          }
        });
      }
    });
  }
  s.raw(m.constraint_entries);
}

template <class S>
void emit(S& s, const Message& m) {
  if (m.version != 0) s.varint(1, m.version);
  if (m.problem) s.message(2, [&] { emit(s, *m.problem); });
}

template <class M>
std::optional<diagnostics::EncodeError> write_encoding(const M& m, std::uint64_t remaining,
                                                       EncodingRoom& room,
                                                       bool giving_back = false) {
  Sizer sizer;
  emit(sizer, m);
  const std::size_t required = sizer.total();
  if (required > remaining) {
    return diagnostics::EncodeError{
        diagnostics::EncodeError::InsufficientBufferCapacity{required, remaining}};
  }
  char* const out = room.room_for(required);
  if (out == nullptr) return std::nullopt;
  Writer writer(out, sizer.sizes(), giving_back);
  emit(writer, m);
  return std::nullopt;
}

template <class M>
std::optional<diagnostics::EncodeError> append_encoding(const M& m, std::string& out,
                                                        std::uint64_t remaining) {
  // Stopped by Ctrl-C, the writing pass leaves nothing appended.
  struct Appended final : EncodingRoom {
    std::string& out;
    std::size_t start;
    bool done = false;
    explicit Appended(std::string& to) : out(to), start(to.size()) {}
    ~Appended() {
      if (!done) out.resize(start);
    }
    char* room_for(std::size_t size) override {
      out.resize(start + size);
      return out.data() + start;
    }
  } appended{out};
  auto error = write_encoding(m, remaining, appended);
  appended.done = true;
  return error;
}

}  // namespace

std::optional<diagnostics::EncodeError> append_message(const Message& message, std::string& out,
                                                       std::uint64_t remaining) {
  return append_encoding(message, out, remaining);
}

std::optional<diagnostics::EncodeError> write_message(const Message& message,
                                                      std::uint64_t remaining, EncodingRoom& room) {
  return write_encoding(message, remaining, room);
}

// From this many bytes written, what the helpers' heaps hold freed is given back before their
// room is made: giving it back takes a millisecond or a few whatever the message's size.
constexpr std::size_t kGivenBackBeforeBytes = std::size_t{4} << 20;

std::optional<diagnostics::EncodeError> write_message_giving_back_entries(Message&& message,
                                                                          std::uint64_t remaining,
                                                                          EncodingRoom& room,
                                                                          bool freed_by_helpers) {
  if (!message.problem) return write_encoding(message, remaining, room);
  // The entries are the message's last bytes: the passes count them (the sizer reads only their
  // size) and write up to them, and they are copied after.
  EncodedNodes& kept = message.problem->constraint_entries;
  EncodedNodes entries = std::exchange(kept, EncodedNodes{{}, kept.bytes, kept.count});
  struct Seen final : EncodingRoom {
    EncodingRoom& room;
    bool give_back;
    char* out = nullptr;
    std::size_t size = 0;
    Seen(EncodingRoom& to, bool freed) : room(to), give_back(freed) {}
    char* room_for(std::size_t bytes) override {
      // The windows of rows the helpers encoded were freed in their heaps, where the room cannot
      // reuse them: given back before it is touched, p-median's bytes peak at 2.2 times their
      // size rather than 2.6. (What the main heap holds freed the room reuses as it is: given
      // back too, a long objective's bytes would fault it in again.)
      if (give_back && bytes >= kGivenBackBeforeBytes) support::give_back_freed_pages();
      size = bytes;
      return out = room.room_for(bytes);
    }
  } seen{room, freed_by_helpers};
  if (auto error = write_encoding(message, remaining, seen, /*giving_back=*/true)) return error;
  if (seen.out != nullptr) copy_chunks(seen.out + (seen.size - entries.bytes), entries, true);
  return std::nullopt;
}

NodeFieldWriter::NodeFieldWriter() = default;
NodeFieldWriter::~NodeFieldWriter() = default;
NodeFieldWriter::NodeFieldWriter(NodeFieldWriter&&) noexcept = default;
NodeFieldWriter& NodeFieldWriter::operator=(NodeFieldWriter&&) noexcept = default;

std::string_view NodeFieldWriter::write(const ExprNodeMsg& node) {
  OnePassWriter writer(buffer_);
  writer.message(2, [&] { emit(writer, node); });
  return writer.written();
}

void ConstraintEntriesWriter::begin_entry(std::string_view key) {
  key_.assign(key);
  list_.clear();
  definitions_ = 0;
}

void ConstraintEntriesWriter::add(const ConstraintMsg& definition) {
  Sizer sizer(std::move(sizes_));
  sizer.message(1, [&] { emit(sizer, definition); });
  const std::size_t at = list_.size();
  list_.resize(at + sizer.total());
  sizes_ = std::move(sizer).take_sizes();
  Writer writer(list_.data() + at, sizes_);
  writer.message(1, [&] { emit(writer, definition); });
  ++definitions_;
}

void ConstraintEntriesWriter::end_entry() {
  // The fields of ProblemMsg's entry: the key when not empty, the list when it holds any.
  const std::size_t key_field =
      key_.empty() ? 0 : key_size(1) + WireWriter::varint_size(key_.size()) + key_.size();
  const std::size_t list_field =
      definitions_ == 0 ? 0 : key_size(2) + WireWriter::varint_size(list_.size()) + list_.size();
  char head[4 * 10];
  char* end = WireWriter::put_tag(head, 6, WireWriter::kLengthDelimited);
  end = WireWriter::put_varint(end, key_field + list_field);
  if (!key_.empty()) {
    end = WireWriter::put_tag(end, 1, WireWriter::kLengthDelimited);
    end = WireWriter::put_varint(end, key_.size());
    append({head, static_cast<std::size_t>(end - head)});
    append(key_);
    end = head;
  }
  if (definitions_ != 0) {
    end = WireWriter::put_tag(end, 2, WireWriter::kLengthDelimited);
    end = WireWriter::put_varint(end, list_.size());
  }
  append({head, static_cast<std::size_t>(end - head)});
  ++out_.count;
  // A long list (many definitions under one name) becomes a chunk of its own rather than be
  // copied while it is held twice.
  if (list_.size() >= kEntryChunkBytes / 4) {
    out_.bytes += list_.size();
    out_.chunks.push_back(std::move(list_));
    list_ = std::string();
    return;
  }
  append(list_);
}

void ConstraintEntriesWriter::append(std::string_view bytes) {
  if (bytes.empty()) return;
  if (out_.chunks.empty() || out_.chunks.back().size() + bytes.size() > kEntryChunkBytes) {
    out_.chunks.emplace_back().reserve(std::max(bytes.size(), kEntryChunkBytes));
  }
  out_.chunks.back().append(bytes);
  out_.bytes += bytes.size();
}

EncodedNodes ConstraintEntriesWriter::take() && { return std::move(out_); }

std::string encode_expr(const ExprMsg& expr) {
  std::string out;
  append_encoding(expr, out, remaining_capacity(0));
  return out;
}

}  // namespace bq::protobuf
