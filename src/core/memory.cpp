#include "core/memory.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include "core/errors.hpp"

namespace expr {

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
// What a process keeps beyond its start after any call is this reserve, the
// free pages of the C library's heap (under kHeapTopKept) and the host's own:
// 32 MiB keeps the whole within 64 MiB.
constexpr size_t kReserve = size_t{32} << 20;
// From half a megabyte up (the positions and views of a column of 100 000
// texts) a block goes through the cache below instead of the system.
constexpr size_t kHugeThreshold = size_t{512} << 10;

size_t rounded_size(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// Large blocks are mapped here rather than taken from the C library's heap:
// there, freed among blocks still in use, they stayed resident, and each
// repeat of a large call left the process larger. A block starts at a huge
// page, so the kernel can back it with huge pages. Under AddressSanitizer they
// come from its allocator instead, which then sees every access beyond them.
#if defined(__SANITIZE_ADDRESS__)
void* map_block(size_t rounded) { return std::aligned_alloc(kHugePage, rounded); }
void unmap_block(void* p, size_t) noexcept { std::free(p); }
#else
void* map_block(size_t rounded) {
  const size_t span = rounded + kHugePage;
  void* m = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(m);
  const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  const uintptr_t end = start + span;
  if (aligned > start) ::munmap(m, aligned - start);
  if (end > aligned + rounded) ::munmap(reinterpret_cast<void*>(aligned + rounded), end - (aligned + rounded));
  void* p = reinterpret_cast<void*>(aligned);
  ::madvise(p, rounded, MADV_HUGEPAGE);  // a hint: failure only costs speed
  return p;
}
void unmap_block(void* p, size_t rounded) noexcept { ::munmap(p, rounded); }
#endif

#ifdef __GLIBC__
// Left to itself, the C library maps a block of 128 KiB and more afresh and
// unmaps it when freed, raising that threshold to the size of each such block
// freed (up to 32 MiB) and its threshold for giving back the heap's free top
// to twice that. Both are fixed for the process, so that what it keeps
// between calls is bounded whatever the host allocated before: blocks under
// 32 MiB (glibc's own ceiling, so that the host's code runs as in any process
// that has freed a large block) come from the heap, whose top keeps up to 16
// MiB free. A lower mapping threshold made every larger block of the host's
// own code a fresh mapping faulted in page by page: upper() of a text of 10**7
// characters took 30 ms instead of 3 once the module was imported.
constexpr size_t kMappedBlock = size_t{32} << 20;
constexpr size_t kHeapTopKept = size_t{16} << 20;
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
    for (size_t k = 0; k < n_evicted; ++k) unmap_block(evicted[k].ptr, evicted[k].size);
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
    for (size_t k = 0; k < n_evicted; ++k) unmap_block(evicted[k].ptr, evicted[k].size);
    return true;
  }

 private:
  struct Block {
    void* ptr;
    size_t size;
  };
  // One call over 100 000 texts can free more than eight large blocks (the
  // texts read and the answer's: views, bytes, places): with eight slots the
  // first of them were evicted before the call ended, and every repeat mapped
  // them and had the kernel clear their huge pages again (`replace` over
  // texts one in three beyond Latin-1, 14% of its time). What is held stays
  // bounded in bytes.
  static constexpr size_t kSlots = 32;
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
    void* p = map_block(rounded);
    if (!p) unable_to_allocate(bytes, "the elements of an array");
    return p;
  }
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (!p) unable_to_allocate(bytes, "the elements of an array");
  return p;
}

void free_elements(void* p, size_t bytes) noexcept {
  if (p && bytes >= kHugeThreshold && block_cache().give(p, rounded_size(bytes))) return;
  free_elements_now(p, bytes);
}

void free_elements_now(void* p, size_t bytes) noexcept {
  if (p && bytes >= kHugeThreshold)
    unmap_block(p, rounded_size(bytes));
  else
    std::free(p);
}

void release_spare_elements() noexcept { block_cache().trim(kReserve); }

size_t spare_element_bytes() noexcept { return block_cache().held(); }

namespace {

// Every call reads the clock twice, so it reads the coarse one: a few
// nanoseconds where the precise clock costs about 30 on a virtual machine's
// clock source, a sixth of the whole of `solve("1")`. Its tick (1 to 4 ms) is
// fine enough to tell a call of milliseconds from one of microseconds.
int64_t coarse_now_ns() noexcept {
#ifdef CLOCK_MONOTONIC_COARSE
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
#else
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
#endif
}

}  // namespace

CallMemory::CallMemory() noexcept : start_ns_(coarse_now_ns()) {}

#ifdef __GLIBC__
namespace {

// The process's resident memory in bytes, or 0 where the system does not say.
size_t resident_bytes() noexcept {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long size = 0, resident = 0;
  const bool read = std::fscanf(f, "%llu %llu", &size, &resident) == 2;
  std::fclose(f);
  static const long page = ::sysconf(_SC_PAGESIZE);
  return read && page > 0 ? static_cast<size_t>(resident) * static_cast<size_t>(page) : 0;
}

// The resident memory the process came down to at the end of its last trim,
// lowered to any lower one read since (at the end of a long call that found
// the heap's kept top free): 0 until the first trim, so that the first long
// call with free heap to give back trims. And what that trim gave back: the
// process grown again by no more than it (up to kKeptTogether, less the
// reserve held) holds the same free heap again, which a call repeated would
// fault in and free on every repeat.
std::atomic<size_t> resident_floor{0};
std::atomic<size_t> given_back{0};
// What the reserve of large blocks and the heap taken again after a trim may
// keep together between calls: 48 MiB, so that with the host's own the whole
// stays within 64 MiB.
constexpr size_t kKeptTogether = size_t{48} << 20;

}  // namespace
#endif

CallMemory::~CallMemory() {
  release_spare_elements();
#ifdef __GLIBC__
  // A trim walks every free block of the heap, and what it gives back the next
  // call that needs it faults in again. So only a call long enough for the walk
  // not to show trims (the coarse clock blurs the line by a tick), only with at
  // least the heap's kept top free, and only once the process has grown past
  // its last trim's floor by more than the kept top and more than that trim
  // gave back (a repeated call's scratch): else a call repeated would give its
  // scratch back and fault it in anew on every repeat.
  constexpr int64_t kLongCallNs = 5'000'000;
  if (coarse_now_ns() - start_ns_ < kLongCallNs || ::mallinfo2().fordblks < kHeapTopKept) return;
  const size_t resident = resident_bytes();
  size_t floor = resident_floor.load(std::memory_order_relaxed);
  if (resident != 0 && resident < floor) {
    resident_floor.store(resident, std::memory_order_relaxed);
    floor = resident;
  }
  // The same scratch again is never quite the same size: an eighth more.
  const size_t again = given_back.load(std::memory_order_relaxed);
  const size_t spare = spare_element_bytes();
  const size_t regrown = std::min(again + again / 8, kKeptTogether > spare ? kKeptTogether - spare : size_t{0});
  const size_t kept = std::max(kHeapTopKept, regrown);
  if (resident != 0 && resident < floor + kept) return;
  ::malloc_trim(0);
  const size_t after = resident_bytes();
  resident_floor.store(after, std::memory_order_relaxed);
  given_back.store(resident > after ? resident - after : 0, std::memory_order_relaxed);
#endif
}

}  // namespace expr
