// A text written in pieces that never move, for a long text that is handed on whole once it is
// written (a document's LaTeX, which becomes a Python string): appending never copies what is
// written, nor holds two buffers at once as a string growing by doubling does. The first
// chunks double from 1 KiB, each as long as the text before it, so that a short text takes
// room in proportion (and reuses what the heap has free); from a megabyte on each chunk is a
// megabyte mapped from the system (support/mapped_allocator.h). As the text is moved out, each
// chunk of 64 KiB or more gives its pages back to the system 64 KiB at a time (a mapped one
// unmapped, a heap one's pages dropped), so that the text's copy elsewhere grows as this one
// shrinks, even when the heap has no freed room to make that copy in.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace bq::support {

class ChunkedText {
 public:
  ChunkedText() = default;
  ChunkedText(ChunkedText&& other) noexcept;
  ChunkedText& operator=(ChunkedText&& other) noexcept;
  ChunkedText(const ChunkedText&) = delete;
  ChunkedText& operator=(const ChunkedText&) = delete;
  ~ChunkedText();

  std::size_t size() const { return size_; }

  void append(std::string_view text) {
    if (text.size() <= room_) {
      std::memcpy(end_, text.data(), text.size());
      end_ += text.size();
      room_ -= text.size();
      size_ += text.size();
      return;
    }
    append_in_chunks(text);
  }

  // Appends `text` and empties it (its capacity kept for the next text), the whole pages of a text
  // of a megabyte or more given back as they are copied: a text assembled from parts each printed
  // into one string holds a long part no more than a piece twice.
  void append_moving(std::string& text);
  // Appends `text` and releases it, its whole pages given back 64 KiB at a time as they are
  // copied: a long text the caller is done with (a document's raw part) is not held whole beside
  // its copy, nor left in the heap's resident pages once freed.
  void append_giving_back(std::string& text);
  // Appends `other`'s chunks as they are, none copied, and empties it: a text written into chunks
  // of its own (a printer's, which a restart may throw away) joins this one at no cost. The room
  // left in this text's last chunk stays unused.
  void append_chunks(ChunkedText&& other);

  // Whether every byte is below 0x80.
  bool ascii() const;

  // Copies the text to `out` (room for size() bytes), each chunk given back as soon as it is
  // copied; the text is empty then.
  void move_to(char* out);
  // The text as one string, made the same way.
  std::string take();

 private:
  struct Chunk {
    char* data;
    std::size_t capacity;
    std::size_t size;
  };

  void append_in_chunks(std::string_view text);
  void release() noexcept;
  // The size of the chunk `end_` points into, brought up to date.
  void close_chunk();

  std::vector<Chunk> chunks_;
  char* end_ = nullptr;   // where the next byte goes, in the last chunk
  std::size_t room_ = 0;  // what the last chunk has left
  std::size_t size_ = 0;
};

// Copies `text` to `out` (room for its size) and empties it, its whole pages given back to the
// system 64 KiB at a time as they are copied, as ChunkedText::move_to does: a long text printed
// into one string becomes another object's text without both held whole at once.
void move_string_to(std::string& text, char* out);

}  // namespace bq::support
