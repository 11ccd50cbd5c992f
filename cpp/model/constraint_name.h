// A constraint's name, held in place when it is short. A loop's names (`f"conf_{u}_{v}_{c}"`,
// `f"balance{t}"`) are mostly longer than the 15 bytes std::string keeps in place and shorter
// than 24: as a std::string each would be a heap block of its own beside the constraint's cell,
// taken on malloc's slow road (a growing problem frees nothing to reuse) and a page's share of
// faults. Here a name of up to 23 bytes lives in the 24 bytes of the value itself; a longer one
// on the heap. Read as a std::string_view; made only explicitly, so that a copy into a
// std::string is always written out where it is made.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "support/debug_writer.h"

namespace bq::model {

class ConstraintName {
 public:
  // The longest name held in place.
  static constexpr std::size_t kInPlaceBytes = 23;

  ConstraintName() noexcept { bytes_[kTagAt] = 0; }
  explicit ConstraintName(std::string_view text) { assign(text); }
  ConstraintName(const ConstraintName& other) { assign(other.view()); }
  ConstraintName(ConstraintName&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.bytes_[kTagAt] = 0;
  }
  ConstraintName& operator=(const ConstraintName& other) {
    if (this != &other) *this = ConstraintName(other);
    return *this;
  }
  ConstraintName& operator=(ConstraintName&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(bytes_, other.bytes_, sizeof bytes_);
      other.bytes_[kTagAt] = 0;
    }
    return *this;
  }
  ~ConstraintName() { release(); }

  std::string_view view() const noexcept {
    if (!on_heap()) [[likely]]
      return {bytes_, static_cast<std::size_t>(bytes_[kTagAt])};
    return {heap_data(), heap_size()};
  }
  operator std::string_view() const noexcept { return view(); }  // NOLINT(implicit)
  std::size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return size() == 0; }

  friend bool operator==(const ConstraintName& a, const ConstraintName& b) noexcept {
    return a.view() == b.view();
  }
  friend bool operator==(const ConstraintName& a, std::string_view b) noexcept {
    return a.view() == b;
  }

 private:
  // The last byte tells: a size up to kInPlaceBytes for a name held in place, kOnHeap for one
  // whose pointer and size fill the first sixteen bytes.
  static constexpr std::size_t kTagAt = kInPlaceBytes;
  static constexpr char kOnHeap = static_cast<char>(0x7f);

  bool on_heap() const noexcept { return bytes_[kTagAt] == kOnHeap; }
  char* heap_data() const noexcept {
    char* data = nullptr;
    std::memcpy(&data, bytes_, sizeof data);
    return data;
  }
  std::size_t heap_size() const noexcept {
    std::size_t size = 0;
    std::memcpy(&size, bytes_ + sizeof(char*), sizeof size);
    return size;
  }
  void assign(std::string_view text) {
    if (text.size() <= kInPlaceBytes) {
      // Bytes past the name are never read: its size bounds every view.
      if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
      bytes_[kTagAt] = static_cast<char>(text.size());
      return;
    }
    char* data = new char[text.size()];
    std::memcpy(data, text.data(), text.size());
    const std::size_t size = text.size();
    std::memcpy(bytes_, &data, sizeof data);
    std::memcpy(bytes_ + sizeof data, &size, sizeof size);
    bytes_[kTagAt] = kOnHeap;
  }
  void release() noexcept {
    if (on_heap()) delete[] heap_data();
  }

  alignas(char*) char bytes_[kInPlaceBytes + 1];
};

static_assert(sizeof(ConstraintName) == 24);

// Quoted, as a std::string is.
inline void debug_fmt(support::DebugWriter& w, const ConstraintName& name) {
  w.write_str(name.view());
}

}  // namespace bq::model
