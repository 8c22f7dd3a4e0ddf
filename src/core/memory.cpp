#include "core/memory.hpp"

#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include "core/errors.hpp"

namespace expr {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kReserve = size_t{48} << 20;
// From half a megabyte up (the positions and views of a column of 100 000
// texts) a block goes through the cache below instead of the system.
constexpr size_t kHugeThreshold = size_t{512} << 10;

size_t rounded_size(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

#ifdef __GLIBC__
// The C library maps a block of 128 KiB and more on its own and unmaps it when
// it is freed, but each such block freed raises that threshold to its size (up
// to 32 MiB), and its threshold for giving back the top of the heap with it:
// after one large call, the host's lists and the arrays of a call's answer came
// from the heap instead and, once freed, stayed there among blocks still in
// use. Both are fixed here. From 4 MiB a block is mapped on its own (a column of
// 10**6 elements), so it goes back whole when freed; below, the heap serves
// it, and keeps up to 8 MiB free at its top: a call over 100 000 elements then
// takes its blocks of a few hundred KiB from pages already faulted in, where a
// threshold of 128 KiB mapped them afresh on every call (upper of 100 000 texts
// 2.5 -> 5 ms, 0 -> 196 page faults a call).
constexpr size_t kMappedBlock = size_t{4} << 20;
constexpr size_t kHeapTopKept = size_t{8} << 20;
[[maybe_unused]] const bool heap_thresholds_fixed =
    ::mallopt(M_MMAP_THRESHOLD, int{kMappedBlock}) == 1 && ::mallopt(M_TRIM_THRESHOLD, int{kHeapTopKept}) == 1;
#endif

// Large blocks freed recently, kept for the next column of the same size: a
// formula over whole columns frees and allocates blocks of one size over and
// over, and handing a block back to the system costs a fresh round of page
// faults (and the kernel's zeroing) on the next allocation. When full, the
// block given back longest ago makes room: the sizes in use change from one
// formula to the next, and blocks of sizes no longer asked for must not keep
// the current ones out.
class BlockCache {
 public:
  void* take(size_t rounded) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t k = count_; k-- > 0;) {
      if (blocks_[k].size == rounded) {
        void* p = blocks_[k].ptr;
        std::copy(blocks_ + k + 1, blocks_ + count_, blocks_ + k);
        --count_;
        held_ -= rounded;
        held_now_.store(held_, std::memory_order_relaxed);
        return p;
      }
    }
    return nullptr;
  }
  // Frees the blocks given back longest ago until at most `keep` bytes are held.
  void trim(size_t keep) noexcept {
    // Most calls end with no more than the reserve held: no lock for them.
    if (held_now_.load(std::memory_order_relaxed) <= keep) return;
    Block evicted[kSlots];
    size_t n_evicted = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (held_ > keep) {
        evicted[n_evicted++] = blocks_[0];
        held_ -= blocks_[0].size;
        std::copy(blocks_ + 1, blocks_ + count_, blocks_);
        --count_;
      }
      held_now_.store(held_, std::memory_order_relaxed);
    }
    for (size_t k = 0; k < n_evicted; ++k) std::free(evicted[k].ptr);
  }
  size_t held() noexcept {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
  }
  // False when the block is larger than the whole cache: the caller frees it.
  bool give(void* p, size_t rounded) {
    if (rounded > kMaxHeld) return false;
    Block evicted[kSlots];
    size_t n_evicted = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (count_ == kSlots || held_ + rounded > kMaxHeld) {
        evicted[n_evicted++] = blocks_[0];
        held_ -= blocks_[0].size;
        std::copy(blocks_ + 1, blocks_ + count_, blocks_);
        --count_;
      }
      blocks_[count_++] = Block{p, rounded};
      held_ += rounded;
      held_now_.store(held_, std::memory_order_relaxed);
    }
    for (size_t k = 0; k < n_evicted; ++k) std::free(evicted[k].ptr);
    return true;
  }

 private:
  struct Block {
    void* ptr;
    size_t size;
  };
  static constexpr size_t kSlots = 8;
  static constexpr size_t kMaxHeld = size_t{256} << 20;
  std::mutex mutex_;
  Block blocks_[kSlots] = {};  // oldest first
  size_t count_ = 0;
  size_t held_ = 0;
  std::atomic<size_t> held_now_{0};  // held_, for reading without the lock
};

BlockCache& block_cache() {
  static auto* cache = new BlockCache();  // never destroyed: blocks may be freed during exit
  return *cache;
}

}  // namespace

void unable_to_allocate(size_t bytes, const std::string& what) {
  char size[64];
  std::snprintf(size, sizeof size, "%.2f GiB", static_cast<double>(bytes) / double(uint64_t{1} << 30));
  raise(ErrorKind::MemoryError,
        std::string("Unable to allocate ") + size + " (" + std::to_string(bytes) + " bytes) for " + what);
}

void* allocate_elements(size_t bytes) {
  if (bytes >= kHugeThreshold) {
    const size_t rounded = rounded_size(bytes);
    if (void* cached = block_cache().take(rounded)) return cached;
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) unable_to_allocate(bytes, "the elements of an array");
    ::madvise(p, rounded, MADV_HUGEPAGE);  // a hint: failure only costs speed
    return p;
  }
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (!p) unable_to_allocate(bytes, "the elements of an array");
  return p;
}

void free_elements(void* p, size_t bytes) noexcept {
  if (p && bytes >= kHugeThreshold && block_cache().give(p, rounded_size(bytes))) return;
  std::free(p);
}

void free_elements_now(void* p, size_t) noexcept { std::free(p); }

// What a process keeps beyond its start after any call is this reserve, the
// free pages of the C library's heap (under 8 MiB, kHeapTopKept) and the
// host's own: 48 MiB keeps it within 64 MiB.
void release_spare_elements() noexcept { block_cache().trim(kReserve); }

size_t spare_element_bytes() noexcept { return block_cache().held(); }

CallMemory::~CallMemory() {
  release_spare_elements();
#ifdef __GLIBC__
  // A shorter call touches too little memory to matter, and the trim walks
  // every free block of the heap: on calls of microseconds that would show.
  // Nor is a heap with less than its kept top free trimmed: the pages given
  // back are faulted in again by the next call, and a call over 100 000
  // elements that takes 5 ms on a busy machine paid that on every repeat.
  constexpr auto kLongCall = std::chrono::milliseconds(5);
  if (std::chrono::steady_clock::now() - start_ >= kLongCall && ::mallinfo2().fordblks >= kHeapTopKept) {
    ::malloc_trim(0);
  }
#endif
}

}  // namespace expr
