/*
 * Checks and converts texts of code points: a scan for values beyond Latin-1, UTF-8 decoding and
 * encoding, and a length limit. The conversions return new strings and put U+FFFD where input
 * cannot be decoded or encoded, so such input does not come back unchanged from a round trip.
 */
#include "core/text/text.hpp"

#include "core/interrupt.hpp"
#include "core/size_limit.hpp"

namespace expr {

bool fits_latin1(std::u32string_view t) {
  constexpr size_t kRun = interrupt::kBytes / sizeof(char32_t);
  for (size_t lo = 0; lo < t.size(); lo += kRun) {
    if (lo != 0) interrupt::poll();
    char32_t high = 0;  // or-ed: no branch per code point
    // A high bit set by one code point survives: 0x41 | 0x20AC is 0x20ED, above 0xff.
    for (const char32_t c : t.substr(lo, kRun)) high |= c;
    if (high > 0xff) return false;
  }
  return true;
}

std::u32string utf8_to_text(std::string_view s) {
  std::u32string out;
  // Enough room, since every pass consumes at least one byte and appends one code point.
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int len = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    // The length test also keeps s[i + k] below within the input.
    if (len == 0 || i + len > n) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // Keeps the lead byte's payload: E2 82 AC starts as 2, then becomes 0x82 and 0x20AC.
    char32_t cp = c & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok || cp > 0x10FFFF) {
      out.push_back(0xFFFD);
      // Skips only the lead byte, so E2 41 42 gives U+FFFD, "A", "B".
      ++i;
      continue;
    }
    out.push_back(cp);
    i += len;
  }
  return out;
}

std::string text_to_utf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= 0x10FFFF) {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out += "\xEF\xBF\xBD";
    }
  }
  return out;
}

std::u32string ascii_text(std::string_view s) { return std::u32string(s.begin(), s.end()); }

void check_text_length(uint64_t length) {
  if (length > kMaxTextLength) beyond_limit(length, kMaxTextLength, "a text of", "characters");
}

}  // namespace expr
