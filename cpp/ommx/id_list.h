// A list of ids in its own order, held as runs of consecutive ids: the ids a family's
// constraints were given, or the variables of an array, are one run each however long the list
// is. The packed field the list makes is counted and written from the runs, its bytes those of
// the ids one after the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace bq::ommx {

class WireWriter;

class IdList {
 public:
  // The ids first, first + 1, ..., first + count - 1.
  struct Run {
    std::uint64_t first = 0;
    std::uint64_t count = 0;  // at least 1
    std::uint64_t last() const { return first + (count - 1); }
    bool operator==(const Run&) const = default;
  };

  IdList() = default;
  IdList(std::initializer_list<std::uint64_t> ids) : IdList(std::span<const std::uint64_t>(ids)) {}
  // NOLINTNEXTLINE(google-explicit-constructor): a list of ids is an id list.
  IdList(std::span<const std::uint64_t> ids);
  IdList(const std::vector<std::uint64_t>& ids) : IdList(std::span<const std::uint64_t>(ids)) {}

  void push_back(std::uint64_t id) {
    if (!runs_.empty() && runs_.back().last() + 1 == id && id != 0)
      ++runs_.back().count;
    else
      runs_.push_back(Run{id, 1});
    ++size_;
  }
  // The ids first, ..., first + count - 1 (at most the largest id) after these.
  void append_run(std::uint64_t first, std::uint64_t count);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint64_t front() const { return runs_.front().first; }
  std::uint64_t back() const { return runs_.back().last(); }
  // The runs in order; two consecutive ones never continue each other.
  std::span<const Run> runs() const { return runs_; }
  // Whether the ids ascend strictly (and so never repeat).
  bool ascending() const;
  std::vector<std::uint64_t> to_vector() const;

  // The same ids in the same order.
  bool operator==(const IdList&) const = default;

  // The bytes of the ids' varints.
  std::size_t varint_bytes() const;
  // The bytes of the packed field of `field` (below 16) the list makes; none when it is empty.
  std::size_t packed_field_size() const;
  // Writes that field, nothing for an empty list.
  void write_packed_field(WireWriter& out, std::uint32_t field) const;
  // The varints of a run's ids at `out` (room for them claimed); returns their end.
  static char* put_varints(char* out, Run run);

 private:
  std::vector<Run> runs_;
  std::size_t size_ = 0;
};

}  // namespace bq::ommx
