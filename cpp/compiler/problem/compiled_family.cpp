#include "compiler/problem/compiled_family.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <numeric>
#include <utility>

#include "ommx/constraint_run.h"
#include "ommx/encode.h"
#include "ommx/instance_builder.h"
#include "ommx/settled_terms.h"
#include "ommx/wire_writer.h"
#include "support/fast_roads.h"
#include "support/huge_pages.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/parallel_parts.h"
#include "support/reserve_count.h"
#include "support/settled_low.h"

namespace bq::compiler {

namespace {

using ommx::WireWriter;
using ommx::v1::LinearTerm;

std::size_t varint_size(std::uint64_t value) { return WireWriter::varint_size(value); }

// A field numbered below 16 holding `body` bytes: its tag, its length and the body.
std::size_t nested_size(std::size_t body) { return 1 + varint_size(body) + body; }

// The room a long family's terms are about to fill: in huge pages, faulted 512 times less.
void advise_spare_room(values::TermList& terms) {
  support::advise_huge_pages(terms.data() + terms.size(),
                             (terms.capacity() - terms.size()) * sizeof(LinearTerm));
}

// A long family's terms get room of at least 32 MiB, the largest block glibc's allocator may
// serve from a heap (larger ones are mapped on their own and unmapped when freed): a part's
// list, made on a helper thread, is then handed back at once when freed instead of staying with
// that thread's heap (at 10^6 row sums, 50 MB held through the encoding), and its room is in
// huge pages from the first term on (a piece of a family evaluated in parts, some 10^5
// instances, faulted its list in 4 KiB pages and moved it at its first instance). Room never
// written costs addresses only.
constexpr std::uint64_t kLongTerms = std::uint64_t{1} << 16;
constexpr std::uint64_t kMappedTerms = (std::uint64_t{32} << 20) / sizeof(LinearTerm);

std::string parameter_key(std::size_t position) { return "forall." + std::to_string(position); }

using ommx::v1::decimal_size;

// The JSON text of each subscript item of one instance: an integer's decimal digits, written
// straight where they go; a label's prepared text, copied from its set's; any other item's
// text, made in a buffer.
class ItemTexts {
 public:
  void fill(const CompactSubscripts& subscripts, std::size_t k) {
    const std::size_t arity = subscripts.arity();
    cells_.resize(arity);
    text_.clear();
    for (std::size_t i = 0; i < arity; ++i) {
      Cell& cell = cells_[i];
      cell.integer = subscripts.is_integer(k, i);
      cell.prepared = nullptr;
      if (cell.integer) {
        cell.value = subscripts.integer(k, i);
        cell.size = decimal_size(cell.value);
      } else if (subscripts.is_label(k, i)) {
        const std::string_view text = subscripts.label_text(k, i);
        cell.prepared = text.data();
        cell.size = text.size();
      } else {
        cell.begin = text_.size();
        containers::serialize_value_json(subscripts.item(k, i), text_);
        cell.size = text_.size() - cell.begin;
      }
    }
  }
  std::size_t size(std::size_t i) const { return cells_[i].size; }
  char* put(char* out, std::size_t i) const {
    const Cell& cell = cells_[i];
    if (cell.integer) return std::to_chars(out, out + cell.size, cell.value).ptr;
    std::memcpy(out, cell.prepared != nullptr ? cell.prepared : text_.data() + cell.begin,
                cell.size);
    return out + cell.size;
  }
  std::string text(std::size_t i) const {
    std::string out(size(i), '\0');
    put(out.data(), i);
    return out;
  }

 private:
  struct Cell {
    bool integer = true;
    std::int64_t value = 0;
    const char* prepared = nullptr;  // a label's text in its set's texts
    std::size_t begin = 0;
    std::size_t size = 0;
  };
  std::vector<Cell> cells_;
  std::string text_;
};

std::size_t term_size(const LinearTerm& term) {
  return 2 + (term.id == 0 ? 0 : 1 + varint_size(term.id)) +
         (ommx::is_default_double(term.coefficient) ? 0 : 9);
}

// The fields a constraint's body starts with: its id, its equality and its function's tag and
// length.
char* put_head(char* p, std::uint64_t id, std::uint64_t equality, std::size_t function_body) {
  if (id != 0) {
    *p++ = 0x08;
    p = WireWriter::put_varint(p, id);
  }
  if (equality != 0) {
    *p++ = 0x10;
    p = WireWriter::put_varint(p, equality);
  }
  *p++ = 0x1a;
  return WireWriter::put_varint(p, function_body);
}

// A function held in place: a constant (0 for the zero function), or linear terms and their
// constant in a linear message of `linear_body` bytes.
char* put_function(char* p, bool linear, double constant, std::span<const LinearTerm> terms,
                   std::size_t linear_body) {
  if (!linear) {
    *p++ = 0x09;
    return WireWriter::put_fixed64(p, constant);
  }
  *p++ = 0x12;
  p = WireWriter::put_varint(p, linear_body);
  for (const LinearTerm& term : terms) {
    *p++ = 0x0a;
    char* length = p++;
    char* term_body = p;
    if (term.id != 0) {
      *p++ = 0x08;
      p = WireWriter::put_varint(p, term.id);
    }
    if (!ommx::is_default_double(term.coefficient)) {
      *p++ = 0x11;
      p = WireWriter::put_fixed64(p, term.coefficient);
    }
    *length = static_cast<char>(p - term_body);  // at most 20 bytes: one length byte
  }
  if (!ommx::is_default_double(constant)) {
    *p++ = 0x11;
    p = WireWriter::put_fixed64(p, constant);
  }
  return p;
}

char* put_string_field(char* p, std::uint32_t tag_byte, std::string_view text) {
  *p++ = static_cast<char>(tag_byte);
  p = WireWriter::put_varint(p, text.size());
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

}  // namespace

CompiledFamily::CompiledFamily(std::string name, ommx::v1::Equality equality,
                               std::shared_ptr<CompactSubscripts> subscripts)
    : name_(std::move(name)), equality_(equality), subscripts_(std::move(subscripts)) {
  const std::size_t arity = subscripts_->arity();
  key_order_.resize(arity);
  std::iota(key_order_.begin(), key_order_.end(), std::size_t{0});
  // The parameters are a map by key: "forall.10" comes before "forall.2".
  std::sort(key_order_.begin(), key_order_.end(),
            [](std::size_t a, std::size_t b) { return parameter_key(a) < parameter_key(b); });
}

void CompiledFamily::reserve(std::size_t instances) {
  subscripts_->reserve(instances);
  forms_.reserve(instances);
  constants_.reserve(instances);
  reserved_ = instances;
  std::uint64_t terms = instances > terms_.max_size() / 2 ? UINT64_MAX : 2 * instances;
  terms -= std::min<std::uint64_t>(terms, kept_terms_);
  if (terms >= kLongTerms) terms = std::max(terms, kMappedTerms);
  support::reserve_count(terms_, terms);
  advise_spare_room(terms_);
}

void CompiledFamily::take_variable_id(std::uint64_t id) {
  if (!variable_range_)
    variable_range_.emplace(id, id);
  else
    *variable_range_ = {std::min(variable_range_->first, id),
                        std::max(variable_range_->second, id)};
}

void CompiledFamily::count_terms(std::size_t count, std::size_t instances) {
  const std::size_t k = forms_.size();
  if (counts_uniform_) {
    if (k == 0) {
      uniform_terms_ = count;
      // Room for the rest as many terms each as the first has (a row sum has more than two):
      // the list is not moved as it grows.
      std::size_t wanted = 0;
      if (count > 2 && !__builtin_mul_overflow(reserved_, count, &wanted) &&
          wanted <= terms_.max_size()) {
        terms_.reserve(wanted);
        advise_spare_room(terms_);
      }
    }
    if (count != uniform_terms_) {
      counts_uniform_ = false;
      term_ends_.reserve(std::max(reserved_, k + instances));
      for (std::size_t i = 0; i < k; ++i) term_ends_.push_back((i + 1) * uniform_terms_);
    }
  }
  if (!counts_uniform_) {
    std::size_t end = term_count() - count * instances;
    for (std::size_t i = 0; i < instances; ++i) term_ends_.push_back(end += count);
  }
}

void CompiledFamily::close_instance(FunctionForm form, double constant) {
  // The instance's terms are the last list's last ones.
  const std::size_t begin = terms_begin_of_next() - kept_terms_;
  if (begin < terms_.size()) {  // an instance's terms ascend by id
    take_variable_id(terms_[begin].id);
    take_variable_id(terms_.back().id);
  }
  count_terms(terms_.size() - begin, 1);
  forms_.push_back(form);
  constants_.push_back(constant);
}

void CompiledFamily::close_linear_instances(std::size_t count, std::size_t per, double constant) {
  if (count == 0) return;
  close_linear_terms(count, per);
  constants_.push_back_n(constant, count);
}

void CompiledFamily::close_linear_instances(std::size_t per, std::span<const double> constants) {
  if (constants.empty()) return;
  close_linear_terms(constants.size(), per);
  for (const double constant : constants) constants_.push_back(constant);
}

void CompiledFamily::close_linear_terms(std::size_t count, std::size_t per) {
  const LinearTerm* instance = terms_.data() + (terms_.size() - per * count);
  std::uint64_t lowest = instance[0].id;
  std::uint64_t highest = instance[per - 1].id;
  for (std::size_t t = 1; t < count; ++t) {
    instance += per;
    lowest = std::min(lowest, instance[0].id);
    highest = std::max(highest, instance[per - 1].id);
  }
  take_variable_id(lowest);
  take_variable_id(highest);
  count_terms(per, count);
  forms_.push_back_n(FunctionForm::Linear, count);
}

void CompiledFamily::append(CompiledFamily& part) {
  CompiledFamily* const parts[] = {&part};
  append(parts);
}

void CompiledFamily::append(std::span<CompiledFamily* const> parts) {
  support::check_invariant(instance_names_.empty() && equalities_.uniform(),
                           "parts appended to instances named apart");
  // Where each part's terms begin among all of them.
  std::vector<std::size_t> bases(parts.size() + 1, term_count());
  for (std::size_t p = 0; p < parts.size(); ++p) bases[p + 1] = bases[p] + parts[p]->term_count();
  keep_terms(parts);
  std::vector<CompactSubscripts*> subscripts;
  for (CompiledFamily* part : parts)
    if (part->forms_.size() > 0) subscripts.push_back(part->subscripts_.get());
  subscripts_->append(subscripts);
  for (std::size_t p = 0; p < parts.size(); ++p) append_all_but_terms(*parts[p], bases[p]);
}

void CompiledFamily::keep_terms(std::span<CompiledFamily* const> parts) {
  auto keep = [&](values::TermList& list) {
    if (list.empty()) return;
    kept_starts_.push_back(kept_terms_);
    kept_terms_ += list.size();
    kept_terms_lists_.push_back(std::move(list));
  };
  keep(terms_);
  terms_ = values::TermList();
  for (CompiledFamily* part : parts) {
    for (values::TermList& list : part->kept_terms_lists_) keep(list);
    keep(part->terms_);
    part->kept_terms_lists_.clear();
    part->kept_starts_.clear();
    part->kept_terms_ = 0;
    part->terms_ = values::TermList();
  }
  // The last list goes on taking the next instances' terms.
  if (!kept_terms_lists_.empty()) {
    terms_ = std::move(kept_terms_lists_.back());
    kept_terms_lists_.pop_back();
    kept_starts_.pop_back();
    kept_terms_ -= terms_.size();
  }
}

std::span<const LinearTerm> CompiledFamily::term_range(std::size_t begin, std::size_t end) const {
  if (begin >= kept_terms_) return std::span(terms_).subspan(begin - kept_terms_, end - begin);
  const auto list = std::upper_bound(kept_starts_.begin(), kept_starts_.end(), begin) - 1;
  return std::span(kept_terms_lists_[static_cast<std::size_t>(list - kept_starts_.begin())])
      .subspan(begin - *list, end - begin);
}

void CompiledFamily::append_all_but_terms(CompiledFamily& part, std::size_t base) {
  const std::size_t k = forms_.size();
  const std::size_t n = part.forms_.size();
  if (n == 0) return;
  if (counts_uniform_ && part.counts_uniform_ &&
      (k == 0 || uniform_terms_ == part.uniform_terms_)) {
    uniform_terms_ = part.uniform_terms_;
  } else {
    if (counts_uniform_) {
      counts_uniform_ = false;
      term_ends_.reserve(std::max(reserved_, k + n));
      for (std::size_t i = 0; i < k; ++i) term_ends_.push_back((i + 1) * uniform_terms_);
    }
    for (std::size_t j = 0; j < n; ++j) term_ends_.push_back(base + part.terms_end(j));
  }
  forms_.append(part.forms_);
  constants_.append(part.constants_);
  if (part.variable_range_) {
    take_variable_id(part.variable_range_->first);
    take_variable_id(part.variable_range_->second);
  }
  for (std::size_t j : part.message_instances_) message_instances_.push_back(k + j);
  std::move(part.messages_.begin(), part.messages_.end(), std::back_inserter(messages_));
  part.messages_.clear();
}

void CompiledFamily::add_function(const values::RecordDifference& difference) {
  switch (difference.kind) {
    case values::DifferenceKind::Zero:
      close_instance(FunctionForm::Zero, 0.0);
      return;
    case values::DifferenceKind::Constant:
      close_instance(FunctionForm::Constant, difference.constant);
      return;
    case values::DifferenceKind::Linear:
      break;
  }
  close_instance(FunctionForm::Linear, difference.constant);
}

void CompiledFamily::add_message(ommx::v1::Function function) {
  for (std::uint64_t id : ommx::required_ids(function)) take_variable_id(id);
  message_instances_.push_back(forms_.size());
  messages_.push_back(std::move(function));
  close_instance(FunctionForm::Message, 0.0);
}

void CompiledFamily::set_instance_names(support::PackedNames names) {
  support::check_invariant(names.size() == forms_.size(), "a name for each instance");
  instance_names_ = std::move(names);
}

void CompiledFamily::set_instance_equalities(UniformColumn<ommx::v1::Equality> equalities) {
  support::check_invariant(equalities.size() == forms_.size(), "an equality for each instance");
  if (equalities.size() > 0) equality_ = equalities[0];
  equalities_ = std::move(equalities);
}

void CompiledFamily::set_ids(RegisteredIds ids) {
  ids_ = std::move(ids);
  order_.clear();
  if (ids_.ids.empty()) return;
  if (std::adjacent_find(ids_.ids.begin(), ids_.ids.end(), std::greater_equal<>()) ==
      ids_.ids.end())
    return;
  order_.resize(ids_.ids.size());
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  std::stable_sort(order_.begin(), order_.end(),
                   [&](std::size_t a, std::size_t b) { return ids_.ids[a] < ids_.ids[b]; });
  for (std::size_t k = 1; k < order_.size(); ++k)
    support::check_invariant(ids_.ids[order_[k - 1]] != ids_.ids[order_[k]],
                             "one registration gave two instances one id");
}

std::span<const LinearTerm> CompiledFamily::instance_terms(std::size_t j) const {
  return term_range(terms_begin(j), terms_end(j));
}

const ommx::v1::Function& CompiledFamily::message_function(std::size_t j) const {
  const auto it = std::lower_bound(message_instances_.begin(), message_instances_.end(), j);
  support::check_invariant(it != message_instances_.end() && *it == j,
                           "an instance held as a message has none");
  return messages_[static_cast<std::size_t>(it - message_instances_.begin())];
}

ommx::v1::Constraint CompiledFamily::function_message(std::size_t k) const {
  const std::size_t j = instance_at(k);
  ommx::v1::Constraint out;
  out.id = ids_.id(j);
  out.equality = instance_equality(j);
  fill_function(j, out.function);
  return out;
}

std::optional<ommx::v1::LinearParts> CompiledFamily::linear_parts(std::size_t k) const {
  const std::size_t j = instance_at(k);
  if (forms_[j] != FunctionForm::Linear) return std::nullopt;
  return ommx::v1::LinearParts{instance_equality(j), instance_terms(j), constants_[j]};
}

std::optional<std::size_t> CompiledFamily::linear_term_total(std::size_t first,
                                                             std::size_t end) const {
  // Instances in id order, each of linear terms: theirs lie one after the other.
  const bool linear = forms_.size() > 0 && forms_.uniform() && forms_[0] == FunctionForm::Linear;
  if (!linear || !order_.empty() || first >= end) return std::nullopt;
  return terms_end(end - 1) - terms_begin(first);
}

std::optional<ommx::v1::ConstraintSource::UniformLinear> CompiledFamily::uniform_linear(
    std::size_t first, std::size_t end) const {
  const bool uniform = order_.empty() && counts_uniform_ && uniform_terms_ >= 1 && first < end &&
                       forms_.uniform() && forms_[0] == FunctionForm::Linear &&
                       constants_.uniform() && equalities_.uniform();
  if (!uniform) return std::nullopt;
  UniformLinear out{equality_, constants_[0], uniform_terms_, {}};
  // The terms [begin, stop) as they lie in the kept lists and the last one; each list holds
  // whole instances.
  const std::size_t begin = first * uniform_terms_;
  const std::size_t stop = end * uniform_terms_;
  auto take = [&](std::span<const LinearTerm> list, std::size_t start) {
    const std::size_t from = std::max(begin, start);
    const std::size_t to = std::min(stop, start + list.size());
    if (from < to) out.lists.push_back(list.subspan(from - start, to - from));
  };
  for (std::size_t l = 0; l < kept_terms_lists_.size(); ++l)
    take(kept_terms_lists_[l], kept_starts_[l]);
  take(terms_, kept_terms_);
  return out;
}

bool CompiledFamily::linear_with_zero_constants() const {
  const bool linear_or_zero =
      forms_.size() > 0 && forms_.uniform() &&
      (forms_[0] == FunctionForm::Linear || forms_[0] == FunctionForm::Zero);
  return linear_or_zero && constants_.uniform() && constants_[0] == 0.0;
}

std::optional<ommx::v1::ConstraintSource::PairTerms> CompiledFamily::pair_terms() const {
  const bool pairs = order_.empty() && counts_uniform_ && uniform_terms_ == 2 &&
                     forms_.size() > 0 && forms_.uniform() && forms_[0] == FunctionForm::Linear &&
                     constants_.uniform() && constants_[0] == 0.0 && equalities_.uniform() &&
                     term_count() == 2 * forms_.size();
  if (!pairs) return std::nullopt;
  // Each list holds whole instances, two terms each.
  PairTerms out{equality_, {}};
  out.lists.reserve(kept_terms_lists_.size() + 1);
  for (const values::TermList& list : kept_terms_lists_)
    if (!list.empty()) out.lists.emplace_back(list.begin(), list.end());
  if (!terms_.empty()) out.lists.emplace_back(terms_.begin(), terms_.end());
  return out;
}

void CompiledFamily::fill_function(std::size_t j, ommx::v1::Function& out) const {
  switch (forms_[j]) {
    case FunctionForm::Zero:
      out.value = 0.0;
      return;
    case FunctionForm::Constant:
      out.value = constants_[j];
      return;
    case FunctionForm::Linear: {
      const auto terms = instance_terms(j);
      ommx::v1::Linear linear;
      linear.terms.assign(terms.begin(), terms.end());
      linear.constant = constants_[j];
      out.value = std::move(linear);
      return;
    }
    case FunctionForm::Message:
      out = message_function(j);
      return;
  }
}

ommx::v1::Constraint CompiledFamily::instance_message(std::size_t j) const {
  ommx::v1::Constraint out;
  out.id = ids_.id(j);
  out.equality = instance_equality(j);
  fill_function(j, out.function);
  ItemTexts texts;
  texts.fill(*subscripts_, j);
  for (std::size_t i = 0; i < subscripts_->arity(); ++i) {
    out.parameters.emplace(parameter_key(i), texts.text(i));
    out.subscripts.push_back(subscripts_->component(j, i));
  }
  out.name = std::string(instance_name(j));
  return out;
}

namespace {

// The constraints of a family of integer subscripts (at most kFastArity of them) whose
// functions are constants or linear: each length computed once and the fields written straight.
constexpr std::size_t kFastArity = 8;

// Below this many constraints a part is not worth a thread.
constexpr std::size_t kConstraintsPerPart = std::size_t{1} << 15;

// More than the longest number's text.
constexpr std::size_t kDigitsSlack = 32;

}  // namespace

// What the writers of a family's constraints read of the family and their field, and the
// parameters' keys, each with its field, tag and length.
class FamilyConstraintFields {
 protected:
  FamilyConstraintFields(const CompiledFamily& family, std::uint32_t field)
      : family_(family),
        subscripts_(*family.subscripts_),
        arity_(subscripts_.arity()),
        field_(field),
        tag_(WireWriter::tag_size(field)) {
    for (std::size_t i = 0; i < arity_; ++i) {
      const std::string key = parameter_key(i);
      keys_.push_back(std::string(1, '\x0a') + static_cast<char>(key.size()) + key);
    }
  }

  // Instance j's equality as its field holds it.
  std::uint64_t equality_value(std::size_t j) const {
    return static_cast<std::uint64_t>(static_cast<std::int32_t>(family_.instance_equality(j)));
  }

  const CompiledFamily& family_;
  const CompactSubscripts& subscripts_;
  std::size_t arity_;
  std::uint32_t field_;
  std::size_t tag_;
  std::vector<std::string> keys_;
};

// What every constraint of a plain family writes alike, made once, and the writer of one.
class PlainConstraintWriter : FamilyConstraintFields {
  using FunctionForm = CompiledFamily::FunctionForm;

 public:
  PlainConstraintWriter(const CompiledFamily& family, std::uint32_t field)
      : FamilyConstraintFields(family, field), named_apart_(!family.instance_names_.empty()) {
    const std::string& name = family.name_;
    name_field_.resize(1 + 10 + name.size());
    char* p = name_field_.data();
    *p++ = 0x32;
    p = WireWriter::put_varint(p, name.size());
    std::memcpy(p, name.data(), name.size());
    name_field_.resize(static_cast<std::size_t>(p - name_field_.data()) + name.size());
  }

  // What constraint k (of the id order) holds and the lengths of its fields.
  struct Sizes {
    std::uint64_t id = 0;
    std::uint64_t equality = 0;
    FunctionForm form = FunctionForm::Zero;
    double constant = 0.0;
    std::span<const LinearTerm> terms;
    std::size_t linear_body = 0;
    std::size_t function_body = 0;
    std::size_t packed = 0;
    std::size_t body = 0;
    std::optional<std::string_view> name;  // of an instance named apart
    std::int64_t cell[kFastArity];
    std::size_t digits[kFastArity];
  };

  // The bytes of the constraint, its tag and length included.
  std::size_t size(const Sizes& sizes) const { return tag_ + varint_size(sizes.body) + sizes.body; }

  // The constraint written at `p`; returns its end.
  char* put(char* p, const Sizes& sizes) const {
    p = WireWriter::put_tag(p, field_, WireWriter::kLengthDelimited);
    p = WireWriter::put_varint(p, sizes.body);
    char* const start = p;
    p = put_head(p, sizes.id, sizes.equality, sizes.function_body);
    p = put_function(p, sizes.form == FunctionForm::Linear,
                     sizes.form == FunctionForm::Zero ? 0.0 : sizes.constant, sizes.terms,
                     sizes.linear_body);
    for (std::size_t position : family_.key_order_) {
      const std::size_t key_size = keys_[position].size();
      *p++ = 0x2a;
      *p++ = static_cast<char>(key_size + 2 + sizes.digits[position]);
      std::memcpy(p, keys_[position].data(), key_size);
      p += key_size;
      *p++ = 0x12;
      *p++ = static_cast<char>(sizes.digits[position]);
      p = std::to_chars(p, p + sizes.digits[position], sizes.cell[position]).ptr;
    }
    if (sizes.name) {
      p = put_string_field(p, 0x32, *sizes.name);
    } else {
      std::memcpy(p, name_field_.data(), name_field_.size());
      p += name_field_.size();
    }
    if (arity_ > 0) {
      *p++ = 0x42;
      p = WireWriter::put_varint(p, sizes.packed);
      for (std::size_t i = 0; i < arity_; ++i)
        p = WireWriter::put_varint(p, static_cast<std::uint64_t>(sizes.cell[i]));
    }
    support::check_invariant(static_cast<std::size_t>(p - start) == sizes.body,
                             "constraint size differs from its encoding");
    return p;
  }

  void measure(std::size_t k, Sizes& sizes) const {
    const std::size_t j = family_.instance_at(k);
    sizes.id = family_.ids_.id(j);
    sizes.equality = equality_value(j);
    sizes.name = named_apart_ ? std::optional(family_.instance_names_[j]) : std::nullopt;
    sizes.form = family_.forms_[j];
    sizes.constant = family_.constants_[j];
    sizes.terms = family_.instance_terms(j);
    sizes.linear_body = ommx::is_default_double(sizes.constant) ? 0 : 9;
    for (const LinearTerm& term : sizes.terms) sizes.linear_body += term_size(term);
    sizes.function_body = sizes.form == FunctionForm::Linear ? nested_size(sizes.linear_body) : 9;
    std::size_t parameters = 0;
    sizes.packed = 0;
    for (std::size_t i = 0; i < arity_; ++i) {
      sizes.cell[i] = subscripts_.integer(j, i);
      sizes.digits[i] = decimal_size(sizes.cell[i]);
      const std::size_t entry = keys_[i].size() + 2 + sizes.digits[i];  // a text below 128 bytes
      parameters += 1 + varint_size(entry) + entry;
      sizes.packed += varint_size(static_cast<std::uint64_t>(sizes.cell[i]));
    }
    sizes.body = (sizes.id == 0 ? 0 : 1 + varint_size(sizes.id)) +
                 (sizes.equality == 0 ? 0 : 1 + varint_size(sizes.equality)) +
                 nested_size(sizes.function_body) + parameters +
                 (sizes.name ? nested_size(sizes.name->size()) : name_field_.size()) +
                 (arity_ == 0 ? 0 : nested_size(sizes.packed));
  }

 private:
  std::string name_field_;
  bool named_apart_;
};

namespace {

// The constraints [first, end) of a family, each measured and then put by `writer`: in parts
// at once when long, each part's bytes counted, then written at its place.
template <class Writer>
void write_in_parts(WireWriter& out, const Writer& writer, std::size_t first, std::size_t end) {
  using Sizes = typename Writer::Sizes;
  const std::size_t count = end - first;
  const std::size_t parts = support::parallel_parts(count, kConstraintsPerPart);
  if (parts <= 1) {
    support::InterruptCountdown countdown;
    Sizes sizes;
    for (std::size_t k = first; k < end; ++k) {
      countdown.tick();
      writer.measure(k, sizes);
      out.commit(writer.put(out.claim(writer.size(sizes)), sizes));
    }
    return;
  }
  // In pieces that each part takes as it comes free: a helper that starts late holds back no
  // more than a piece.
  const std::size_t pieces = parts * support::kPiecesPerPart;
  std::vector<std::size_t> offsets(pieces + 1, 0);
  auto piece_range = [&](std::size_t piece) {
    return std::pair{first + support::part_begin(count, pieces, piece),
                     first + support::part_begin(count, pieces, piece + 1)};
  };
  support::run_items(pieces, parts, [&](std::size_t piece, std::size_t /*worker*/) {
    support::InterruptCountdown countdown;
    Sizes sizes;
    std::size_t bytes = 0;
    for (auto [k, stop] = piece_range(piece); k < stop; ++k) {
      countdown.tick();
      writer.measure(k, sizes);
      bytes += writer.size(sizes);
    }
    offsets[piece + 1] = bytes;
  });
  for (std::size_t piece = 0; piece < pieces; ++piece) offsets[piece + 1] += offsets[piece];
  char* const base = out.claim(offsets[pieces]);
  support::run_items(pieces, parts, [&](std::size_t piece, std::size_t /*worker*/) {
    support::InterruptCountdown countdown;
    Sizes sizes;
    char* p = base + offsets[piece];
    for (auto [k, stop] = piece_range(piece); k < stop; ++k) {
      countdown.tick();
      writer.measure(k, sizes);
      p = writer.put(p, sizes);
    }
    support::check_invariant(p == base + offsets[piece + 1],
                             "a part of a family's constraints differs from its size");
  });
  out.commit(base + offsets[pieces]);
}

}  // namespace

// The writer of a constraint of any family: its lengths measured first (its subscript items'
// texts made once), then its fields. A function that is a message is left to its encoder,
// between put_start and put_rest.
class ConstraintWriter : FamilyConstraintFields {
  using FunctionForm = CompiledFamily::FunctionForm;

 public:
  ConstraintWriter(const CompiledFamily& family, std::uint32_t field)
      : FamilyConstraintFields(family, field) {}

  struct Sizes {
    std::size_t j = 0;
    std::uint64_t id = 0;
    std::uint64_t equality = 0;
    FunctionForm form = FunctionForm::Zero;
    std::span<const LinearTerm> terms;
    std::size_t linear_body = 0;
    std::size_t function_body = 0;
    std::size_t packed = 0;
    std::size_t body = 0;
    ItemTexts texts;
  };

  // The bytes of the constraint, its tag and length included.
  std::size_t size(const Sizes& sizes) const { return tag_ + varint_size(sizes.body) + sizes.body; }

  void measure(std::size_t k, Sizes& sizes) const {
    const std::size_t j = family_.instance_at(k);
    sizes.j = j;
    sizes.id = family_.ids_.id(j);
    sizes.equality = equality_value(j);
    sizes.texts.fill(subscripts_, j);
    sizes.form = family_.forms_[j];
    sizes.function_body = 9;  // a constant (of the zero function too)
    sizes.linear_body = 0;
    sizes.terms = family_.instance_terms(j);
    if (sizes.form == FunctionForm::Linear) {
      for (const LinearTerm& term : sizes.terms) sizes.linear_body += term_size(term);
      if (!ommx::is_default_double(family_.constants_[j])) sizes.linear_body += 9;
      sizes.function_body = nested_size(sizes.linear_body);
    } else if (sizes.form == FunctionForm::Message) {
      sizes.function_body = ommx::v1::encoded_size(family_.message_function(j));
    }
    std::size_t parameters = 0;
    for (std::size_t i = 0; i < arity_; ++i)
      parameters += nested_size(keys_[i].size() + nested_size(sizes.texts.size(i)));
    sizes.packed = 0;
    for (std::size_t i = 0; i < arity_; ++i)
      sizes.packed += varint_size(static_cast<std::uint64_t>(subscripts_.component(j, i)));
    sizes.body = (sizes.id == 0 ? 0 : 1 + varint_size(sizes.id)) +
                 (sizes.equality == 0 ? 0 : 1 + varint_size(sizes.equality)) +
                 nested_size(sizes.function_body) + parameters +
                 nested_size(family_.instance_name(j).size()) +
                 (arity_ == 0 ? 0 : nested_size(sizes.packed));
  }

  // The constraint written at `p` (its function held in place); returns its end.
  char* put(char* p, const Sizes& sizes) const {
    char* const end = p + size(sizes);
    p = put_start(p, sizes);
    p = put_function(p, sizes.form == FunctionForm::Linear,
                     sizes.form == FunctionForm::Zero ? 0.0 : family_.constants_[sizes.j],
                     sizes.terms, sizes.linear_body);
    p = put_rest(p, sizes);
    support::check_invariant(p == end, "constraint size differs from its encoding");
    return p;
  }
  // The tag, the length and the fields before the function's body.
  char* put_start(char* p, const Sizes& sizes) const {
    p = WireWriter::put_tag(p, field_, WireWriter::kLengthDelimited);
    p = WireWriter::put_varint(p, sizes.body);
    return put_head(p, sizes.id, sizes.equality, sizes.function_body);
  }
  // The fields after the function: the parameters, the name, the subscripts.
  char* put_rest(char* p, const Sizes& sizes) const {
    for (std::size_t position : family_.key_order_) {
      const std::size_t text = sizes.texts.size(position);
      *p++ = 0x2a;
      p = WireWriter::put_varint(p, keys_[position].size() + nested_size(text));
      std::memcpy(p, keys_[position].data(), keys_[position].size());
      p += keys_[position].size();
      *p++ = 0x12;
      p = WireWriter::put_varint(p, text);
      p = sizes.texts.put(p, position);
    }
    p = put_string_field(p, 0x32, family_.instance_name(sizes.j));
    if (arity_ > 0) {
      *p++ = 0x42;
      p = WireWriter::put_varint(p, sizes.packed);
      for (std::size_t i = 0; i < arity_; ++i)
        p = WireWriter::put_varint(p,
                                   static_cast<std::uint64_t>(subscripts_.component(sizes.j, i)));
    }
    return p;
  }
};

bool CompiledFamily::writes_plain() const {
  const CompactSubscripts& subscripts = *subscripts_;
  return subscripts.arity() <= kFastArity && !subscripts.has_non_integers() &&
         message_instances_.empty();
}

bool CompiledFamily::write_plain(WireWriter& out, std::uint32_t field, std::size_t first,
                                 std::size_t end) const {
  // Otherwise each constraint is written by the writer of any family (ConstraintWriter).
  if (!writes_plain() || !support::fast_road(support::FastRoad::kPlainConstraints)) return false;
  write_in_parts(out, PlainConstraintWriter(*this, field), first, end);
  return true;
}

bool CompiledFamily::runs_cells() const {
  const CompactSubscripts& subscripts = *subscripts_;
  return subscripts.arity() <= kFastArity && message_instances_.empty() &&
         (!subscripts.has_non_integers() || subscripts.labels_only());
}

std::optional<ommx::v1::ConstraintRun> CompiledFamily::run_writer(std::uint32_t field) const {
  // Instances in id order, of one form other than a message, one constant and as many terms,
  // their subscripts integers or labels.
  if (!runs_cells() || !order_.empty() || !instance_names_.empty() || forms_.size() == 0 ||
      !forms_.uniform() || !constants_.uniform() || !counts_uniform_ || !equalities_.uniform() ||
      forms_[0] == FunctionForm::Message)
    return std::nullopt;
  const CompactSubscripts& subscripts = *subscripts_;
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < subscripts.arity(); ++i) keys.push_back(parameter_key(i));
  // A label cell is written from its set's prepared text and the component its label received.
  std::vector<ommx::v1::ConstraintRun::LabelColumn> labels;
  if (subscripts.has_non_integers()) {
    labels.resize(subscripts.arity());
    for (std::size_t i = 0; i < subscripts.arity(); ++i) {
      const LabelTexts* texts = subscripts.position_labels(i);
      if (texts == nullptr) continue;
      static_assert(LabelTexts::kPadding >= ommx::v1::ConstraintRun::kBlock);
      labels[i] = {.texts = texts->data(),
                   .starts = texts->starts(),
                   .components = subscripts.label_components(i),
                   .longest = texts->longest()};
    }
  }
  const ommx::v1::ConstraintRun::Layout layout{
      .name = name_,
      .equality = equality_,
      .linear = forms_[0] == FunctionForm::Linear,
      .constant = forms_[0] == FunctionForm::Zero ? 0.0 : constants_[0],
      .terms = uniform_terms_,
      .keys = keys,
      .labels = labels};
  // Otherwise each constraint is written alone (write_plain, ConstraintWriter).
  if (!ommx::v1::ConstraintRun::writes(layout) ||
      !support::fast_road(support::FastRoad::kConstraintRuns))
    return std::nullopt;
  return ommx::v1::ConstraintRun(field, layout);
}

bool CompiledFamily::write_run(WireWriter& out, std::uint32_t field, std::size_t first,
                               std::size_t end) const {
  const std::optional<ommx::v1::ConstraintRun> written = run_writer(field);
  if (!written) return false;
  const ommx::v1::ConstraintRun& run = *written;
  const std::size_t count = end - first;
  const std::size_t parts = support::parallel_parts(count, kConstraintsPerPart);
  // One stretch of one list, as the loop below would cut it, without its lists: a family of
  // one constraint per row of a Python loop is written this way once for each row.
  if (parts <= 1 && kept_terms_lists_.empty()) {
    const std::size_t stop = std::min(end, forms_.size());
    if (first >= stop) return true;
    const ommx::v1::ConstraintRun::Columns columns{.first_id = ids_.first,
                                                   .ids = ids_.ids,
                                                   .terms = terms_,
                                                   .cells = subscripts_->cells(),
                                                   .terms_first = 0};
    const ommx::v1::ConstraintRun::Count counted = run.count(columns, first, stop);
    char* const base = out.claim(counted.bytes + kDigitsSlack);
    char* const p = run.write(base, columns, first, stop, counted);
    support::check_invariant(p == base + counted.bytes,
                             "a stretch of a family's constraints differs from its size");
    out.commit(p);
    return true;
  }
  // Pieces of the run, a few for each part taking them, so that a part the machine holds back
  // holds back one piece; each piece cut where its terms go on in another list, a stretch each.
  const std::size_t pieces = parts <= 1 ? 1 : parts * support::kPiecesPerPart;
  struct Stretch {
    std::size_t begin = 0, end = 0;
    ommx::v1::ConstraintRun::Columns columns;
  };
  std::vector<Stretch> stretches;
  std::vector<std::size_t> piece_stretches(pieces + 1, 0);
  // List l holds the terms of the instances from its first term's on (none have terms when
  // the lists are one).
  const std::size_t lists = kept_terms_lists_.size() + 1;
  auto list_first = [&](std::size_t l) {
    return l == 0 ? 0 : (l < kept_starts_.size() ? kept_starts_[l] : kept_terms_) / uniform_terms_;
  };
  for (std::size_t piece = 0; piece < pieces; ++piece) {
    const std::size_t piece_begin = first + support::part_begin(count, pieces, piece);
    const std::size_t piece_end = first + support::part_begin(count, pieces, piece + 1);
    for (std::size_t l = 0; l < lists; ++l) {
      const bool last = l + 1 == lists;
      const std::size_t begin = std::max(piece_begin, list_first(l));
      const std::size_t stop = std::min(piece_end, last ? forms_.size() : list_first(l + 1));
      if (begin >= stop) continue;
      stretches.push_back(
          {begin,
           stop,
           {.first_id = ids_.first,
            .ids = ids_.ids,
            .terms = last ? std::span<const LinearTerm>(terms_) : kept_terms_lists_[l],
            .cells = subscripts_->cells(),
            .terms_first = list_first(l)}});
    }
    piece_stretches[piece + 1] = stretches.size();
  }
  auto in_parts = [&](auto&& each) {
    auto piece_work = [&](std::size_t piece, std::size_t /*worker*/) {
      for (std::size_t s = piece_stretches[piece]; s < piece_stretches[piece + 1]; ++s) each(s);
    };
    if (parts <= 1)
      piece_work(0, 0);
    else
      support::run_items(pieces, parts, piece_work);
  };
  // Each stretch's bytes counted, then every stretch written at its place, at once where long.
  std::vector<ommx::v1::ConstraintRun::Count> counts(stretches.size());
  std::vector<std::size_t> offsets(stretches.size() + 1, 0);
  in_parts([&](std::size_t s) {
    counts[s] = run.count(stretches[s].columns, stretches[s].begin, stretches[s].end);
  });
  for (std::size_t s = 0; s < stretches.size(); ++s) offsets[s + 1] = offsets[s] + counts[s].bytes;
  // The writer puts a number's digits through room of the longest one's.
  char* const base = out.claim(offsets.back() + kDigitsSlack);
  in_parts([&](std::size_t s) {
    const Stretch& stretch = stretches[s];
    char* const p =
        run.write(base + offsets[s], stretch.columns, stretch.begin, stretch.end, counts[s]);
    support::check_invariant(p == base + offsets[s + 1],
                             "a stretch of a family's constraints differs from its size");
  });
  out.commit(base + offsets.back());
  return true;
}

namespace {

// A stretch of a family whose instances share their function's layout, counted by its run.
class CountedRun final : public ommx::v1::CountedConstraints {
 public:
  CountedRun(ommx::v1::ConstraintRun run, const ommx::v1::ConstraintRun::Columns& columns,
             std::size_t first, std::size_t end)
      : run_(std::move(run)),
        columns_(columns),
        first_(first),
        end_(end),
        count_(run_.count(columns_, first, end)) {}
  std::size_t bytes() const override { return count_.bytes; }
  char* write(char* out) const override {
    char* const p = run_.write(out, columns_, first_, end_, count_);
    support::check_invariant(p == out + count_.bytes,
                             "a counted stretch of a family differs from its size");
    return p;
  }

 private:
  ommx::v1::ConstraintRun run_;
  ommx::v1::ConstraintRun::Columns columns_;
  std::size_t first_;
  std::size_t end_;
  ommx::v1::ConstraintRun::Count count_;
};

// A stretch of a plain family, each constraint measured when counted and again when written.
class CountedPlain final : public ommx::v1::CountedConstraints {
 public:
  CountedPlain(const CompiledFamily& family, std::uint32_t field, std::size_t first,
               std::size_t end)
      : writer_(family, field), first_(first), end_(end) {
    support::InterruptCountdown countdown;
    PlainConstraintWriter::Sizes sizes;
    for (std::size_t k = first; k < end; ++k) {
      countdown.tick();
      writer_.measure(k, sizes);
      bytes_ += writer_.size(sizes);
    }
  }
  std::size_t bytes() const override { return bytes_; }
  char* write(char* out) const override {
    support::InterruptCountdown countdown;
    PlainConstraintWriter::Sizes sizes;
    char* p = out;
    for (std::size_t k = first_; k < end_; ++k) {
      countdown.tick();
      writer_.measure(k, sizes);
      p = writer_.put(p, sizes);
    }
    support::check_invariant(p == out + bytes_,
                             "a counted stretch of a family differs from its size");
    return p;
  }

 private:
  PlainConstraintWriter writer_;
  std::size_t first_;
  std::size_t end_;
  std::size_t bytes_ = 0;
};

}  // namespace

std::unique_ptr<ommx::v1::CountedConstraints> CompiledFamily::counted(std::uint32_t field,
                                                                      std::size_t first,
                                                                      std::size_t end) const {
  // A family whose terms lie in several lists is written by write(), a stretch of each list.
  if (!kept_terms_lists_.empty()) return nullptr;
  if (std::optional<ommx::v1::ConstraintRun> run = run_writer(field))
    return std::make_unique<CountedRun>(
        std::move(*run),
        ommx::v1::ConstraintRun::Columns{.first_id = ids_.first,
                                         .ids = ids_.ids,
                                         .terms = terms_,
                                         .cells = subscripts_->cells()},
        first, end);
  if (!writes_plain() || !support::fast_road(support::FastRoad::kPlainConstraints)) return nullptr;
  return std::make_unique<CountedPlain>(*this, field, first, end);
}

void CompiledFamily::write(WireWriter& out, std::uint32_t field, std::size_t first,
                           std::size_t end) const {
  if (write_run(out, field, first, end) || write_plain(out, field, first, end)) return;
  // The general road: each constraint's message, encoded as any message is.
  if (!support::fast_road(support::FastRoad::kConstraintWriter)) {
    for (std::size_t k = first; k < end; ++k) {
      support::poll_interrupt();
      const auto mark = out.begin_message(field);
      ommx::v1::write_fields(out, message(k));
      out.end_message(mark);
    }
    return;
  }
  const ConstraintWriter writer(*this, field);
  if (message_instances_.empty()) {
    write_in_parts(out, writer, first, end);
    return;
  }
  // A function that is a message is written by its encoder, between the head and the rest.
  ConstraintWriter::Sizes sizes;
  for (std::size_t k = first; k < end; ++k) {
    support::poll_interrupt();
    writer.measure(k, sizes);
    if (sizes.form != FunctionForm::Message) {
      out.commit(writer.put(out.claim(writer.size(sizes)), sizes));
      continue;
    }
    out.commit(writer.put_start(out.claim(writer.size(sizes)), sizes));
    ommx::v1::write_fields(out, message_function(sizes.j));
    out.commit(writer.put_rest(out.claim(sizes.body), sizes));
  }
}

std::size_t CompiledFamily::encoded_size() const {
  // The functions exactly; subscripts, parameters and ids at their largest.
  const std::size_t arity = subscripts_->arity();
  std::size_t size = forms_.size() * (16 + nested_size(name_.size()) + arity * 40);
  for (std::size_t j = 0; j < instance_names_.size(); ++j)
    size += nested_size(instance_names_[j].size());
  size += term_count() * 20;
  for (const auto& function : messages_) size += ommx::v1::encoded_size(function);
  // A text item at its longest escaped form; other items are small; a label's text as it is.
  const CompactSubscripts& subscripts = *subscripts_;
  size += 6 * subscripts.text_item_bytes() + 2 * subscripts.text_item_count() +
          64 * (subscripts.item_count() - subscripts.text_item_count()) +
          subscripts.label_text_bytes();
  return size;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> CompiledFamily::variable_id_range() const {
  return variable_range_;
}

void CompiledFamily::add_variable_ids(std::vector<std::uint64_t>& out) const {
  out.reserve(out.size() + term_count());
  for (const values::TermList& list : kept_terms_lists_)
    for (const LinearTerm& term : list) out.push_back(term.id);
  for (const LinearTerm& term : terms_) out.push_back(term.id);
  for (const auto& function : messages_) {
    const std::vector<std::uint64_t> ids = ommx::required_ids(function);
    out.insert(out.end(), ids.begin(), ids.end());
  }
}

void CompiledFamily::settle_terms_low() noexcept {
  for (values::TermList& list : kept_terms_lists_) support::settle_low(list);
  support::settle_low(terms_);
  // A family of many messages holds short lists in each; one of a few may hold long ones.
  constexpr std::size_t kFewMessages = 16;
  if (messages_.size() <= kFewMessages)
    for (ommx::v1::Function& function : messages_) ommx::v1::settle_terms_low(function);
}

void CompiledFamily::variable_ids(std::size_t k, std::vector<std::uint64_t>& out) const {
  const std::size_t j = instance_at(k);
  if (forms_[j] == FunctionForm::Message) {
    const std::vector<std::uint64_t> ids = ommx::required_ids(message_function(j));
    out.insert(out.end(), ids.begin(), ids.end());
    return;
  }
  for (const LinearTerm& term : instance_terms(j)) out.push_back(term.id);
}

}  // namespace bq::compiler
