// SharedPayload<T>: an immutable value shared by its copies and freed with the last, held through
// one word (null: no value). The count sits in the value's own allocation, after it, so a holder
// is half a std::shared_ptr and a value one allocation without a control block: nodes carry
// several spans and LaTeX records each, and a loop's rows keep millions of nodes. The count is
// atomic, as a tree may be released on another thread than the one that built it.
#pragma once

#include <atomic>
#include <cstddef>
#include <utility>

namespace bq::ast {

template <class T>
class SharedPayload {
 public:
  SharedPayload() = default;  // no value
  template <class... Args>
  static SharedPayload make(Args&&... args) {
    SharedPayload made;
    made.cell_ = new Cell{T{std::forward<Args>(args)...}, {1}};
    return made;
  }

  SharedPayload(const SharedPayload& other) noexcept : cell_(other.cell_) {
    if (cell_ != nullptr) cell_->count.fetch_add(1, std::memory_order_relaxed);
  }
  SharedPayload(SharedPayload&& other) noexcept : cell_(std::exchange(other.cell_, nullptr)) {}
  SharedPayload& operator=(const SharedPayload& other) noexcept {
    SharedPayload copy(other);
    std::swap(cell_, copy.cell_);
    return *this;
  }
  SharedPayload& operator=(SharedPayload&& other) noexcept {
    SharedPayload taken(std::move(other));
    std::swap(cell_, taken.cell_);
    return *this;
  }
  ~SharedPayload() {
    if (cell_ == nullptr) return;
    // The only holder frees without the locked decrement: no other can copy it meanwhile.
    if (cell_->count.load(std::memory_order_acquire) == 1 ||
        cell_->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
      free_cell(cell_);
  }

  // The value, or nullptr when there is none (the value starts its cell: no test for null).
  const T* get() const { return cell_ == nullptr ? nullptr : &cell_->value; }
  const T& operator*() const { return cell_->value; }
  explicit operator bool() const { return cell_ != nullptr; }
  // Whether this holder is the value's only one (true with no value): a cache may then drop it,
  // since no other holder can tell a new value made later from it.
  bool held_alone() const {
    return cell_ == nullptr || cell_->count.load(std::memory_order_acquire) == 1;
  }

 private:
  struct Cell {
    const T value;
    std::atomic<std::size_t> count;
  };
  // Out of line: a holder's release is inlined where it goes, its value's destructor is not.
  [[gnu::noinline]] static void free_cell(Cell* cell) noexcept { delete cell; }
  Cell* cell_ = nullptr;
};

}  // namespace bq::ast
