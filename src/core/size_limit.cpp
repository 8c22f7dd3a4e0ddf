/*
 * Builds the error for an oversized result and multiplies sizes so that overflow sticks at the
 * largest count.
 */
#include "core/size_limit.hpp"

#include <limits>
#include <string>

#include "core/errors.hpp"

namespace expr {

void beyond_limit(uint64_t asked, uint64_t limit, std::string_view thing, std::string_view unit) {
  std::string message = "Unable to make ";
  message.append(thing).append(" ");
  // An `asked` at or below the limit would contradict the refusal, so 10 against 10 reads "more
  // than 10", while 12 reads "12".
  if (asked == std::numeric_limits<uint64_t>::max() || asked <= limit)
    message.append("more than ").append(std::to_string(limit));
  else
    message.append(std::to_string(asked));
  message.append(" ").append(unit).append(": the limit is ").append(std::to_string(limit));
  raise(ErrorKind::MemoryError, message);
}

uint64_t saturated_product(uint64_t a, uint64_t b) noexcept {
  uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<uint64_t>::max() : product;
}

}  // namespace expr
