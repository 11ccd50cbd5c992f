// An allocator for the large tables a long walk builds and drops before its result is written
// (the writer's node index): each block of a megabyte or more is mapped from the system and
// unmapped as it is freed. glibc's heap keeps freed blocks below its moving mmap threshold (up
// to 32 MB) for reuse, so tables dropped on the way would otherwise stay in the process's
// resident size while the result is written beside them. Smaller blocks come from operator new.
#pragma once

#include <cstddef>
#include <new>

namespace bq::support {

inline constexpr std::size_t kMappedBlockBytes = std::size_t{1} << 20;

void* map_block(std::size_t bytes);  // throws std::bad_alloc
void unmap_block(void* block, std::size_t bytes) noexcept;
// The whole pages of [begin, end) of a heap block, a part already copied, dropped while the
// block is still held (the heap keeps no record inside a block it has handed out, and a page
// dropped reads back as zeros).
void drop_pages(char* block, std::size_t begin, std::size_t end) noexcept;

template <class T>
struct MappedAllocator {
  using value_type = T;

  MappedAllocator() = default;
  template <class U>
  MappedAllocator(const MappedAllocator<U>&) {}  // NOLINT: allocators convert implicitly

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kMappedBlockBytes) return static_cast<T*>(map_block(bytes));
    // The aligned operator new takes the heap's slower aligned road even for an alignment that
    // every block has (the small chunks of a compact sum's logs, made by the ten thousand).
    if constexpr (alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
      return static_cast<T*>(::operator new(bytes));
    else
      return static_cast<T*>(::operator new (bytes, std::align_val_t{alignof(T)}));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kMappedBlockBytes) return unmap_block(p, bytes);
    if constexpr (alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__)
      ::operator delete(p, bytes);
    else
      ::operator delete (p, bytes, std::align_val_t{alignof(T)});
  }
  friend bool operator==(const MappedAllocator&, const MappedAllocator&) { return true; }
};

}  // namespace bq::support
