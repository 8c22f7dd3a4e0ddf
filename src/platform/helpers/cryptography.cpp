#include "platform/helpers/cryptography.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/errors.hpp"
#include "core/interrupt.hpp"
#include "core/text/text.hpp"

namespace expr::cryptography {

void random_bytes(void* out, size_t n) {
  auto* p = static_cast<unsigned char*>(out);
  while (n > 0) {
    const ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      raise(ErrorKind::RuntimeError, std::string("no secure random bytes from the system: ") + std::strerror(errno));
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
}

namespace {

// Random 32-bit words drawn from the system a block at a time. A long text
// draws many blocks: the draw polls for an interrupt, which costs nothing
// beside the system call.
class Words {
 public:
  uint32_t next() {
    if (at_ == block_.size()) {
      interrupt::poll();
      random_bytes(block_.data(), sizeof(block_));
      at_ = 0;
    }
    return block_[at_++];
  }

 private:
  std::array<uint32_t, 256> block_{};
  size_t at_ = block_.size();
};

}  // namespace

std::u32string generate_random_id(size_t length, std::u32string_view characters) {
  if (length == 0) return {};
  if (characters.empty()) value_error("Cannot choose from an empty set of characters");
  check_text_length(length);
  const uint64_t n = characters.size();
  if (n > std::numeric_limits<uint32_t>::max()) value_error("too many characters to choose from");
  // Words at or above the last whole multiple of n are drawn again, so that
  // every index is equally likely.
  const uint64_t span = uint64_t{1} << 32;
  const uint64_t limit = span - span % n;
  Words words;
  std::u32string out;
  out.reserve(length);
  while (out.size() < length) {
    const uint64_t w = words.next();
    if (w < limit) out.push_back(characters[w % n]);
  }
  return out;
}

}  // namespace expr::cryptography
