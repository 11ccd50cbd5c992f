// A vector of trivially copyable items that keeps up to N of them inline: index paths and
// dimension lists of the containers stay off the heap for the common small ranks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>
#include <type_traits>

namespace bq::containers {

// Stores items in an inline array until more than N are needed, then in one malloc block that it
// owns. data_ points at whichever storage is in use, and comparing it with inline_ is the only
// record of which that is, so data_, capacity_ and the block must change together. Growth goes
// through reserve, while release returns to the inline state and take moves contents between
// objects. Items are copied as raw bytes or by plain assignment and never destroyed, which the
// trivially copyable requirement permits. Indexes are not checked.
template <class T, std::size_t N>
class SmallVec {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  SmallVec() = default;
  SmallVec(std::initializer_list<T> items) { assign(items.begin(), items.size()); }
  explicit SmallVec(std::span<const T> items) { assign(items.data(), items.size()); }
  SmallVec(std::size_t count, T fill) {
    reserve(count);
    std::fill_n(data_, count, fill);
    size_ = count;
  }
  SmallVec(const SmallVec& other) { assign(other.data_, other.size_); }
  SmallVec(SmallVec&& other) noexcept { take(other); }
  SmallVec& operator=(const SmallVec& other) {
    if (this != &other) {
      // With the size at zero, a reserve inside assign does not copy old items that are about to
      // be overwritten.
      size_ = 0;
      assign(other.data_, other.size_);
    }
    return *this;
  }
  SmallVec& operator=(SmallVec&& other) noexcept {
    if (this != &other) {
      // take overwrites data_ without freeing it, so the old block has to go first.
      release();
      take(other);
    }
    return *this;
  }
  ~SmallVec() { release(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  operator std::span<const T>() const { return {data_, size_}; }  // NOLINT(implicit)
  std::span<const T> span() const { return {data_, size_}; }

  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    // At least doubling keeps repeated push_back cheap: with capacity 4, a request for 5 allocates
    // 8.
    const std::size_t grown = std::max(capacity, capacity_ * 2);
    T* fresh = static_cast<T*>(std::malloc(grown * sizeof(T)));
    if (!fresh) throw std::bad_alloc();
    if (size_) std::memcpy(fresh, data_, size_ * sizeof(T));
    // The old block may be freed only after the copy above; release also resets data_ and
    // capacity_, so both are set again afterwards.
    release();
    data_ = fresh;
    capacity_ = grown;
  }
  void push_back(T item) {
    if (size_ == capacity_) reserve(size_ + 1);
    data_[size_++] = item;
  }
  // The items must not lie in this vector's own storage, because reserve may free that before they
  // are copied.
  void append(std::span<const T> items) {
    reserve(size_ + items.size());
    copy_items(data_ + size_, items.data(), items.size());
    size_ += items.size();
  }
  // Valid for at <= size_; at == size_ moves nothing and acts as push_back.
  void insert(std::size_t at, T item) {
    if (size_ == capacity_) reserve(size_ + 1);
    std::memmove(data_ + at + 1, data_ + at, (size_ - at) * sizeof(T));
    data_[at] = item;
    ++size_;
  }
  // Needs at < size_, otherwise the unsigned count of items to move wraps around.
  void erase(std::size_t at) {
    std::memmove(data_ + at, data_ + at + 1, (size_ - at - 1) * sizeof(T));
    --size_;
  }
  void pop_back() { --size_; }
  // For writers that fill data() directly: the first `count` items (written after a reserve
  // of at least `count`) become the contents.
  void assume_size(std::size_t count) { size_ = count; }
  void clear() { size_ = 0; }
  void resize(std::size_t count, T fill = T{}) {
    reserve(count);
    if (count > size_) std::fill(data_ + size_, data_ + count, fill);
    size_ = count;
  }

  friend bool operator==(const SmallVec& a, const SmallVec& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  bool on_heap() const { return data_ != inline_; }
  void release() {
    if (on_heap()) std::free(data_);
    data_ = inline_;
    capacity_ = N;
  }
  // Paths and shapes are a handful of items: a plain loop beats a call of memcpy.
  static void copy_items(T* to, const T* from, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
  }
  void assign(const T* items, std::size_t count) {
    reserve(count);
    copy_items(data_, items, count);
    size_ = count;
  }
  void take(SmallVec& other) {
    if (other.on_heap()) {
      data_ = other.data_;
      capacity_ = other.capacity_;
      // The source goes back to its inline storage, so its destructor does not free the block that
      // now belongs here.
      other.data_ = other.inline_;
      other.capacity_ = N;
    } else {
      data_ = inline_;
      capacity_ = N;
      // Inline items live inside the other object, so they are copied; taking its pointer would
      // leave data_ aimed at foreign storage.
      copy_items(inline_, other.inline_, other.size_);
    }
    size_ = other.size_;
    other.size_ = 0;
  }

  T inline_[N];
  T* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t capacity_ = N;
};

}  // namespace bq::containers
