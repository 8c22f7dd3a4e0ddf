// The refusal of a result beyond a size limit, before anything is allocated.
#pragma once

#include <cstdint>
#include <string_view>

namespace expr {

// MemoryError "Unable to make a text of 1000000000 characters: the limit is
// 67108864": a size the limits refuse before anything is allocated, so that an
// absurd request fails at once rather than after exhausting the machine, and
// the caller sees which number to change. `thing` leads the size ("a text
// of"), `unit` follows it ("characters"). `asked` is UINT64_MAX when the size
// is past counting (a saturated sum or product, or a size known only to be
// beyond the limit): the message then says "more than" the limit.
[[noreturn]] void beyond_limit(uint64_t asked, uint64_t limit, std::string_view thing, std::string_view unit);

// The product, or UINT64_MAX when it is past counting.
uint64_t saturated_product(uint64_t a, uint64_t b) noexcept;

}  // namespace expr
