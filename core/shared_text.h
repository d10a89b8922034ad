// Immutable text shared by reference counting, so a worker can keep what the
// main thread wrote without a copy. Any thread; one handle per thread at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

class SharedText {
 public:
  SharedText() = default;
  explicit SharedText(std::string_view text);
  SharedText(const SharedText& other) noexcept : block_(other.block_) { retain(); }
  SharedText(SharedText&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  SharedText& operator=(const SharedText& other) noexcept;
  SharedText& operator=(SharedText&& other) noexcept;
  ~SharedText() { release(); }

  std::string_view view() const { return block_ ? std::string_view(block_->data, block_->size) : std::string_view(); }
  bool empty() const { return !block_ || block_->size == 0; }
  explicit operator bool() const { return block_ != nullptr; }
  bool same_as(const SharedText& other) const { return block_ == other.block_; }

 private:
  struct Block {
    std::atomic<size_t> refs;
    size_t size;
    char data[1];
  };
  void retain() noexcept {
    if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  void release() noexcept;
  Block* block_ = nullptr;
};
