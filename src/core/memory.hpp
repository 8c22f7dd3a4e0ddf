// Memory for array elements, and the refusal of an allocation the machine
// cannot serve.
#pragma once

#include <cstddef>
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

}  // namespace expr
