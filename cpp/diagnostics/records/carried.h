// An error or call-stack item of another category that an alternative carries unchanged. It is
// held behind a shared pointer, so the carrier's header needs only a forward declaration of the
// carried record (records/declarations.h): a change to the carried record recompiles the files
// that build or read it, not every file that names its carrier. Never empty; the record is
// immutable once carried, so copies share it.
#pragma once

#include <memory>
#include <utility>

namespace bq::diagnostics {

template <class Record>
class Carried {
 public:
  // Implicit, so that a carrier is built as from the record itself: `Carrier{record}`. Not a
  // template: overload resolution that merely probes a carrier (a debug form or a variant
  // looking for a match) must never ask whether an incomplete record is constructible.
  Carried(Record record);  // NOLINT(google-explicit-constructor)

  const Record& operator*() const { return *record_; }
  const Record* operator->() const { return record_.get(); }

 private:
  std::shared_ptr<const Record> record_;
};

// Instantiated only where a record is carried, which builds it and so has its definition.
template <class Record>
Carried<Record>::Carried(Record record)
    : record_(std::make_shared<const Record>(std::move(record))) {}

}  // namespace bq::diagnostics
