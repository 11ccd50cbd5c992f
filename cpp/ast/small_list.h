// SmallList<T, N>: a vector that keeps up to N items inside itself and moves to the heap past
// them. A subscript's indices live in it: x[i] and x[i, j], written once per row of a Python
// loop, then cost no allocation of their own, when built nor when typed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace bq::ast {

template <class T, std::size_t N>
class SmallList {
  static_assert(N > 0);
  // Growing moves the items: a move that cannot throw leaves no list half moved.
  static_assert(std::is_nothrow_move_constructible_v<T>);

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  SmallList() noexcept {}
  SmallList(std::vector<T>&& items) {  // NOLINT(implicit): a vector of indices is one
    reserve(items.size());
    for (T& item : items) new (data() + size_++) T(std::move(item));
    items.clear();
  }
  SmallList(std::initializer_list<T> items) : SmallList(items.begin(), items.end()) {}
  template <std::forward_iterator It>
  SmallList(It first, It last) {
    reserve(static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first) new (data() + size_++) T(*first);
  }
  SmallList(const SmallList& other) : SmallList(other.begin(), other.end()) {}
  SmallList(SmallList&& other) noexcept { take(other); }
  SmallList& operator=(const SmallList& other) {
    if (this != &other) {
      SmallList copy(other);
      clear();
      take(copy);
    }
    return *this;
  }
  SmallList& operator=(SmallList&& other) noexcept {
    if (this != &other) {
      clear();
      take(other);
    }
    return *this;
  }
  ~SmallList() { clear(); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return on_heap() ? heap_ : inline_; }
  const T* data() const { return on_heap() ? heap_ : inline_; }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  const T& front() const { return data()[0]; }
  const T& back() const { return data()[size_ - 1]; }

  void reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    const std::size_t grown = capacity < 2 * capacity_ ? 2 * capacity_ : capacity;
    T* fresh = std::allocator<T>().allocate(grown);
    T* old = data();
    for (std::uint32_t k = 0; k < size_; ++k) {
      new (fresh + k) T(std::move(old[k]));
      old[k].~T();
    }
    if (on_heap()) std::allocator<T>().deallocate(heap_, capacity_);
    heap_ = fresh;
    capacity_ = static_cast<std::uint32_t>(grown);
  }
  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) {
      // Made before growing: an argument may be an item of this list.
      T item(std::forward<Args>(args)...);
      reserve(size_ + 1);
      return *new (data() + size_++) T(std::move(item));
    }
    return *new (data() + size_++) T(std::forward<Args>(args)...);
  }
  // The last item, taken out (the list holds one at least); the heap block stays.
  T pop_back() {
    T* last = data() + --size_;
    T item(std::move(*last));
    last->~T();
    return item;
  }
  // Empties the list and gives back its heap block.
  void clear() noexcept {
    T* items = data();
    for (std::uint32_t k = 0; k < size_; ++k) items[k].~T();
    size_ = 0;
    if (on_heap()) std::allocator<T>().deallocate(heap_, capacity_);
    capacity_ = N;
  }

  friend bool operator==(const SmallList& a, const SmallList& b) {
    if (a.size_ != b.size_) return false;
    for (std::uint32_t k = 0; k < a.size_; ++k)
      if (!(a[k] == b[k])) return false;
    return true;
  }

 private:
  bool on_heap() const { return capacity_ > N; }
  // Takes the items of `other`, which is left empty; this list is empty before.
  void take(SmallList& other) noexcept {
    if (other.on_heap()) {
      heap_ = other.heap_;
      capacity_ = other.capacity_;
      size_ = other.size_;
    } else {
      for (std::uint32_t k = 0; k < other.size_; ++k) {
        new (inline_ + k) T(std::move(other.inline_[k]));
        other.inline_[k].~T();
      }
      size_ = other.size_;
    }
    other.size_ = 0;
    other.capacity_ = N;
  }

  union {
    T inline_[N];
    T* heap_;
  };
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = N;  // N: the items are inline_
};

}  // namespace bq::ast
