/*
 * Allocates, shares and frees the single block that holds a text and its reference count.
 */
#include "core/shared_text.h"

#include <cstdlib>
#include <cstring>
#include <new>

SharedText::SharedText(std::string_view text) {
  // Header, text and a closing zero share one allocation: 5 bytes of text need the header plus 6.
  void* mem = std::malloc(offsetof(Block, data) + text.size() + 1);
  if (!mem) throw std::bad_alloc();
  block_ = static_cast<Block*>(mem);
  new (&block_->refs) std::atomic<size_t>(1);
  block_->size = text.size();
  if (!text.empty()) std::memcpy(block_->data, text.data(), text.size());
  block_->data[text.size()] = '\0';
}

SharedText& SharedText::operator=(const SharedText& other) noexcept {
  // Handles on the same block need no change, which also covers self-assignment.
  if (block_ != other.block_) {
    release();
    block_ = other.block_;
    retain();
  }
  return *this;
}

SharedText& SharedText::operator=(SharedText&& other) noexcept {
  if (this != &other) {
    release();
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

void SharedText::release() noexcept {
  // fetch_sub returns the count before subtracting, so 1 means this was the last handle.
  if (block_ && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block_->refs.~atomic();
    std::free(block_);
  }
  block_ = nullptr;
}
