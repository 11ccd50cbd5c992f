// Hint records whose variables are the side of their own constraint: a one-hot set (the
// equality c·(x_1 + … + x_n) − c = 0 over distinct binaries) or the binaries of an SOS1 record
// without big-M constraints (the same sum, ≤ 0, c > 0). What such a record says is what its
// constraint says, so the compiler names the constraint and the set is read from the constraint
// itself. Reading it back after the compile costs a pass over every term of those constraints,
// long out of the cache by then (a million ids for a large assignment); the encoder reads them
// anyway when it writes the constraints. So the sets are taken, and checked, while the
// constraints are written (`SideSetCapture`), and each record is written among the listed
// records of its kind at its position. A constraint that is no such sum when it is written (an
// empty sum, a variable named twice or fixed to 1, another coefficient or a non-binary
// variable) gets no record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ommx/constraint_source.h"

namespace bq::ommx {
class WireWriter;
}

namespace bq::ommx::v1 {

struct Constraint;
struct ConstraintHints;
struct Instance;
struct LinearTerm;
enum class Equality : std::int32_t;

// What the constraint of a side record must be.
enum class SideSetKind : std::uint8_t {
  OneHot,     // the sum equals 1: a one-hot record
  AtMostOne,  // the sum is at most 1: an SOS1 record without big-M constraints
};

// Ascending, disjoint id runs [first, end): the ids of the binary decision variables.
class IdRuns {
 public:
  IdRuns() = default;
  explicit IdRuns(std::vector<std::pair<std::uint64_t, std::uint64_t>> runs);
  // Whether every id of the ascending list lies in a run: one search per run the ids pass.
  bool contain_all(std::span<const std::uint64_t> ascending) const;
  // Whether one run holds every id from `first` to `last`.
  bool contain_range(std::uint64_t first, std::uint64_t last) const;
  // The run [first, end) that holds every id from `first` to `last`; none when none does.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> run_holding(std::uint64_t first,
                                                                     std::uint64_t last) const;

 private:
  const std::pair<std::uint64_t, std::uint64_t>* run_of(std::uint64_t id) const;

  std::vector<std::pair<std::uint64_t, std::uint64_t>> runs_;
};

// Whether a function whose first coefficient is c and whose constant is `constant` can be
// c·(x_1 + … + x_n) − c under the equality of `kind` (for AtMostOne, c > 0).
bool side_sense_fits(SideSetKind kind, Equality equality, double coefficient, double constant);

// Whether the terms and constant make such a sum with n ≥ 1, found in one pass over the terms
// with whether their ids ascend (else they must be sorted, and none may repeat).
enum class UnitSum : std::uint8_t { None, Ascending, Unordered };
UnitSum unit_sum(SideSetKind kind, Equality equality, std::span<const LinearTerm> terms,
                 double constant);

// The ids of constraint `c` as a side set of `kind`: ascending, distinct and all in `binaries`,
// when its function is such a sum; none otherwise.
std::optional<std::vector<std::uint64_t>> side_set_ids(const Constraint& c, SideSetKind kind,
                                                       const IdRuns& binaries);
std::optional<std::vector<std::uint64_t>> side_set_ids(SideSetKind kind, Equality equality,
                                                       std::span<const LinearTerm> terms,
                                                       double constant, const IdRuns& binaries);

// The fields of the hints message that hold records of `kind`, and of a record that hold its
// set's ids.
struct SideRecordFields {
  std::uint32_t record;
  std::uint32_t ids;
};
SideRecordFields side_record_fields(SideSetKind kind);

struct SideRecord {
  SideSetKind kind = SideSetKind::OneHot;
  std::uint64_t constraint_id = 0;
  // Its index among the records of its kind, the listed ones included.
  std::size_t position = 0;
  // The set when it was read from the constraint already, as the ids one apart from
  // `run_first` (checked as a side set of `kind`): taken without reading its terms once more.
  // None when `run_count` is 0 (always, for a record of many constraints).
  std::uint64_t run_first = 0;
  std::size_t run_count = 0;
  // The records of constraints constraint_id, constraint_id + 1, … at positions position,
  // position + 1, …, as many as `constraints`, each what a record of its own would be: a family's
  // records named at once, or the records of rows hinted one by one whose ids follow each other.
  // Every one of those constraints is one the instance holds.
  std::size_t constraints = 1;
  // Whether one source holds those constraints one after the other (a family's), so that the
  // encoder may write their records at once from its terms; else they are constraints hinted
  // one by one whose ids follow each other (rows written in a loop).
  bool in_one_source = false;
};

// The side records of an instance's hints, by position within each kind.
class SideRecords {
 public:
  // `size_estimate`: at least the bytes the records take when written.
  SideRecords(std::vector<SideRecord> records, IdRuns binaries, std::size_t size_estimate)
      : records_(std::move(records)),
        binaries_(std::move(binaries)),
        size_estimate_(size_estimate) {}

  const std::vector<SideRecord>& records() const { return records_; }
  const IdRuns& binaries() const { return binaries_; }
  std::size_t size_estimate() const { return size_estimate_; }

 private:
  std::vector<SideRecord> records_;
  IdRuns binaries_;
  std::size_t size_estimate_ = 0;
};

// The ids of a side record's set as the varints of its packed field: the ascending ids of the
// terms of its constraint, whose owner holds them while the instance is written, ids one step
// apart, or bytes taken while the constraint was written (a constraint made for the moment, or a
// set whose ids had to be sorted).
class PackedIds {
 public:
  PackedIds(std::span<const LinearTerm> terms, std::size_t size) : terms_(terms), size_(size) {}
  explicit PackedIds(std::string_view bytes) : bytes_(bytes), size_(bytes.size()) {}
  // The ids first + k·step for k < count (step > 0), whose varints take `size` bytes.
  static PackedIds stepped(std::uint64_t first, std::uint64_t step, std::size_t count,
                           std::size_t size);
  // The bytes of the varints.
  std::size_t size() const { return size_; }
  // Writes them at `out`; returns their end.
  char* put(char* out) const;

 private:
  std::span<const LinearTerm> terms_;
  std::string_view bytes_;
  std::size_t size_ = 0;
  std::uint64_t first_ = 0;
  std::uint64_t step_ = 0;  // not 0: ids computed from `first_`
  std::size_t count_ = 0;
};

// Writes the packed ids of the side records of an instance's hints straight into its bytes:
// each set's room is claimed as the records are written, and `finish`, before the message that
// holds them is closed, fills it, many sets in parts at once (a large assignment's sets are a
// million ids, their terms long out of the cache).
class SideIdsWriter {
 public:
  // Room for the sets of `count` records.
  void reserve(std::size_t count) { rooms_.reserve(count); }
  void write(WireWriter& out, const PackedIds& ids);
  void finish(WireWriter& out);

 private:
  struct Room {
    std::size_t offset;  // in the writer's bytes, which may move as they grow
    PackedIds ids;
  };
  std::vector<Room> rooms_;
  std::size_t bytes_ = 0;
};

// The sets of side records taken from the constraints as the encoder writes them: each checked
// while its constraint's terms were just read, and its varints' length counted. A record of many
// constraints (a family's) has its records written whole as they are taken, one after the other,
// rather than a set kept for each. When the records are known only after the constraints are
// written (`LateHints`), the set of every constraint that can be one is taken, and the records
// are matched to them once known (`bind`).
class SideSetCapture {
 public:
  explicit SideSetCapture(const SideRecords& records);
  // Every constraint that is a side set of the kind its sense allows, for records known later.
  explicit SideSetCapture(const IdRuns& binaries);

  // Every constraint written, in ascending id order: a message, or the parts of a linear one
  // that an owner writing many constraints from arrays of its own holds (other functions make
  // no set, and need not be told).
  void written(const Constraint& constraint);
  void linear_written(std::uint64_t id, Equality equality, std::span<const LinearTerm> terms,
                      double constant);
  // Constraints [first, end) of `source`, written in `written_bytes` (0 when they were not
  // written here: read on this thread): a long stretch is read in parts at once, each part's
  // sets taken into bytes of its own and then appended in order.
  void source_written(const ConstraintSource& source, std::size_t first, std::size_t end,
                      std::size_t written_bytes);
  // The records of the sets taken by a capture made without them; `records` outlives it.
  void bind(const SideRecords& records);
  // The ids of record k (of `records()`, a record of one constraint), or none when its
  // constraint was no side set of its kind (or was not written).
  std::optional<PackedIds> packed_ids(std::size_t k) const;
  // The bytes of the records of record k, of many constraints: whole record messages, those of
  // its constraints that were side sets of its kind, in id order.
  std::size_t records_size(std::size_t k) const;
  void write_records(std::size_t k, WireWriter& out) const;

 private:
  // A set taken: the `count` ids first + k·step when `step` is not 0, else `terms` of its
  // constraint, held by their owner, else bytes' sets[offset, offset + size); none when `size`
  // is 0.
  struct Span {
    const LinearTerm* terms = nullptr;
    std::size_t count = 0;
    std::size_t offset = 0;
    std::size_t size = 0;
    std::uint64_t first = 0;
    std::uint64_t step = 0;
    bool in_bytes() const { return size != 0 && step == 0 && terms == nullptr; }
  };
  // A stretch of records' bytes: of bytes' records when `buffer` is 0, else of
  // record_buffers_[buffer - 1].
  struct Piece {
    std::size_t buffer;
    std::size_t offset;
    std::size_t size;
  };
  // A record of many constraints; its records' bytes lie in pieces.
  struct Run {
    std::size_t record;
    SideSetKind kind;
    std::uint64_t first;  // its constraints' ids [first, end)
    std::uint64_t end;
    std::vector<Piece> pieces;
    std::size_t size = 0;
    // Appends the piece, merged into the last when it follows it.
    void add(Piece piece);
  };
  // The bytes taken: the varints of sets made for the moment, and the runs' whole records.
  struct Bytes {
    std::string sets;
    std::string records;
  };
  // The first records of each sort not passed yet: records of one constraint by constraint id,
  // and the runs of each kind (disjoint) by their first ids.
  struct Cursor {
    std::size_t single = 0;
    std::size_t runs[2] = {0, 0};
  };
  static constexpr std::size_t kCandidate = static_cast<std::size_t>(-1);
  // Calls found(record, kind, span) for each set of a record of one constraint that constraint
  // `id` makes, its varints appended to `bytes.sets`, and found_records(run, offset, size) for the
  // record it makes of each run that holds it, written whole to `bytes.records`: `record`
  // indexes `records()`, or is kCandidate when taking every candidate (then only sets that fit
  // are found). The cursor passes the records below `id`.
  // `held`: whether the terms' owner keeps them until the hints are written.
  template <class Found, class FoundRecords>
  void sets_of(std::uint64_t id, Equality equality, std::span<const LinearTerm> terms,
               double constant, bool held, Bytes& bytes, Cursor& cursor, Found found,
               FoundRecords found_records) const;
  template <class Found, class FoundRecords>
  void sets_of_source(const ConstraintSource& source, std::size_t k, Bytes& bytes, Cursor& cursor,
                      Found found, FoundRecords found_records) const;
  // The cursor at the first records not below `id`.
  Cursor cursor_at(std::uint64_t id) const;
  void found(std::size_t record, SideSetKind kind, std::uint64_t id, Span span);
  // The set of `kind` the terms make: the terms themselves when they are `held` and ascend,
  // else their varints appended to `sets`; none when they make none.
  Span take(SideSetKind kind, Equality equality, std::span<const LinearTerm> terms, double constant,
            bool held, std::string& sets) const;
  Span take_checked(SideSetKind kind, Equality equality, std::span<const LinearTerm> terms,
                    double constant, std::string& sets) const;
  static Span append(std::span<const std::uint64_t> ids, std::string& sets);
  static PackedIds packed(const Span& span, std::string_view sets);
  // The record of constraint `id` whose set is `span` appended whole to `out`.
  static void append_record(std::string& out, SideSetKind kind, std::uint64_t id,
                            const PackedIds& ids);
  // The records of constraints [first, end) of `source` when they are all of runs: written at
  // once, without a set taken for each, from their terms at once when the source holds them
  // alike (ommx::v1::ConstraintSource::uniform_linear), else each constraint's of a run read
  // on its own; false, taking nothing, otherwise.
  bool runs_taken_at_once(const ConstraintSource& source, std::size_t first, std::size_t end);
  // The sets of constraints [first, end) of `source` when none is of a run and few have records
  // of their own (rows written one by one, a few of them sides): each of those constraints found
  // by its id and read alone, the others passed unread, which make no set; false, taking
  // nothing, otherwise.
  bool singles_taken_by_place(const ConstraintSource& source, std::size_t first, std::size_t end);
  // The records of `run` for constraints [from, to) of a stretch, many in parts at once:
  // write(begin, stop, out) appends those of [begin, stop) to `out`.
  template <class Write>
  void take_run_records(Run& run, std::size_t from, std::size_t to, Write write);
  // The records of instances [from, to) of `uniform`, the constraints first_id + i, appended to
  // `out`.
  void write_run_records(SideSetKind kind, const ConstraintSource::UniformLinear& uniform,
                         std::uint64_t first_id, std::size_t from, std::size_t to,
                         std::string& out) const;
  // The same for constraints first + i of `source`, read one by one (first_id + i their ids).
  void write_row_records(SideSetKind kind, const ConstraintSource& source, std::size_t first,
                         std::uint64_t first_id, std::size_t from, std::size_t to,
                         std::string& out) const;
  class LastBinaries;
  // The record of constraint `id` of `kind` appended at `out`, which has room for it
  // (record_room); returns its end, `out` when the constraint is no side set of `kind`.
  char* put_record(char* out, SideSetKind kind, std::uint64_t id, Equality equality,
                   std::span<const LinearTerm> terms, double constant, LastBinaries& binaries,
                   std::string& scratch) const;
  // The same for a constraint of two terms: the usual pair (ascending ids of one run of
  // binaries, one coefficient) written at once, any other by put_record.
  char* put_pair_record(char* out, SideSetKind kind, std::uint64_t id, Equality equality,
                        std::span<const LinearTerm> terms, double constant, LastBinaries& binaries,
                        std::string& scratch) const;
  // The runs of the records and the records of one constraint by id.
  void index(const SideRecords& records);
  // The run of record k, by record; null for a record of one constraint.
  const Run* run_of(std::size_t k) const;

  const SideRecords* records_;  // null until bound, when taking every candidate
  const IdRuns& binaries_;
  std::vector<std::size_t> by_constraint_;  // indices of records of one constraint, by id
  Cursor next_;
  Bytes bytes_;
  std::vector<std::string> record_buffers_;   // runs' records written in parts at once
  std::vector<Span> spans_;                   // by record
  std::vector<Run> runs_;                     // by record
  std::vector<std::size_t> runs_by_kind_[2];  // indices of runs_, by first id
  struct Candidate {
    std::uint64_t constraint_id;
    SideSetKind kind;
    Span span;
  };
  std::vector<Candidate> candidates_;  // ascending ids, when taking every candidate
};

// Takes the sets of `capture`'s records from the constraints of `instance`, in the order the
// encoder writes them, without writing them: for hints made on a thread beside the encoding,
// whose maker takes their sets there rather than leave the encoder to read every term again.
void take_side_sets(const Instance& instance, SideSetCapture& capture);
// The bytes of the fields of `hints` (the body of an instance's hints field), their side
// records' sets from `capture` (null when they have none), as the encoder writes them.
std::string encode_hint_fields(const ConstraintHints& hints, const SideSetCapture* capture);

// Hints known only once the constraints are written (a detection run that goes on while the
// instance is encoded): the encoder asks for the hints once it has written the constraints, and
// writes them where the instance's hints go. Their maker may encode them itself, beside the
// encoding (`takes_side_sets`, then `hint_fields`); else the encoder takes every candidate set
// as it writes the constraints, and writes the hints.
class LateHints {
 public:
  virtual ~LateHints() = default;
  // The binary decision variables of the instance.
  virtual const IdRuns& binaries() const = 0;
  // The hints, checked against the instance; none when there are none.
  virtual std::optional<ConstraintHints> hints(const Instance& instance) = 0;
  // Whether the maker of the hints takes their side records' sets and encodes the hints
  // itself, asked before the constraints are written.
  virtual bool takes_side_sets() const { return false; }
  // Once `hints` has given hints, when the maker takes their sets: their fields' bytes
  // (encode_hint_fields over sets taken by take_side_sets), or null when the maker left that to
  // the encoder, which then takes the sets from the constraints written.
  virtual const std::string* hint_fields() const { return nullptr; }
};

// The hints with their side records made listed records in their places, each read from its
// constraint (`constraints` sorted by id), for readers that want every record as a message.
ConstraintHints listed_hints(const ConstraintHints& hints, std::span<const Constraint> constraints);

}  // namespace bq::ommx::v1
