// The members of an error record or call-stack item over a large variant (`Variant value;`).
// Such a record is built from any alternative, as an aggregate would be, and declares its
// copies, moves and destructor here to define them in one .cpp: inline, every file that
// handles the record would instantiate them for every alternative, nested records included,
// at a cost of seconds per file.
#pragma once

#include <type_traits>
#include <utility>

// Inside the record, after `Variant value;`.
#define BQ_DECLARE_RECORD_MEMBERS(Record)                                     \
  template <class V>                                                          \
  requires std::is_constructible_v<Variant, V&&> Record(V&& v) /* implicit */ \
      : value(std::forward<V>(v)) {}                                          \
  Record() = default;                                                         \
  Record(const Record&);                                                      \
  Record(Record&&) noexcept;                                                  \
  Record& operator=(const Record&);                                           \
  Record& operator=(Record&&) noexcept;                                       \
  ~Record()

// In the record's .cpp.
#define BQ_DEFINE_RECORD_MEMBERS(Record)                  \
  Record::Record(const Record&) = default;                \
  Record::Record(Record&&) noexcept = default;            \
  Record& Record::operator=(const Record&) = default;     \
  Record& Record::operator=(Record&&) noexcept = default; \
  Record::~Record() = default
