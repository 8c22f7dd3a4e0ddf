// The refusal of an allocation the machine cannot serve.
#pragma once

#include <cstddef>
#include <string>

namespace expr {

// MemoryError "Unable to allocate 4.00 GiB (4294967296 bytes) for <what>": an
// allocation the size limits let through and the machine cannot serve.
[[noreturn]] void unable_to_allocate(size_t bytes, const std::string& what);

}  // namespace expr
