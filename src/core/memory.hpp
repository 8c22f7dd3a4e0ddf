// Memory for array elements, and the refusal of an allocation the machine
// cannot serve.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace expr {

// MemoryError "Unable to allocate 4.00 GiB (4294967296 bytes) for <what>": an
// allocation the size limits let through and the machine cannot serve.
[[noreturn]] void unable_to_allocate(size_t bytes, const std::string& what);

// Storage of numeric array elements. Elements are left uninitialised when a
// vector grows (every producer writes each element before it is read), and
// large blocks are aligned to 2 MiB and marked for transparent huge pages, as
// numpy does: a whole-column operation then pays no page fault per 4 KiB of
// fresh memory, which otherwise costs more than the arithmetic itself.
void* allocate_elements(size_t bytes);
void free_elements(void* p, size_t bytes) noexcept;
// Frees a block straight back to the system, not to the reserve: for blocks
// whose size no column asks for again (a hash table's), which the reserve
// would only keep resident through the rest of the call.
void free_elements_now(void* p, size_t bytes) noexcept;

// Gives the large blocks kept for reuse back to the system beyond a reserve of
// 32 MiB, those freed longest ago first: called when a call ends, so that a
// process between calls holds no more than the reserve for the next one.
void release_spare_elements() noexcept;
// The bytes of large blocks kept for reuse.
size_t spare_element_bytes() noexcept;

// Held through a call, made before anything the call allocates: when the call
// ends, the large blocks kept for reuse go back beyond their reserve
// (`release_spare_elements`), and after a long call the C library's heap gives
// back the pages it holds free. A long call frees many small blocks (texts, the
// host's objects made for its answer) among others still in use, and the C
// library returns only the top of its heap by itself: the free pages between
// kept blocks stayed resident, and each repeat of such a call left the
// process larger.
class CallMemory {
 public:
  CallMemory() noexcept;
  ~CallMemory();
  CallMemory(const CallMemory&) = delete;
  CallMemory& operator=(const CallMemory&) = delete;

 private:
  int64_t start_ns_;
};

}  // namespace expr
