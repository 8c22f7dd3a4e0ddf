#include "core/text/unicodedata.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/element_columns.hpp"
#include "core/interrupt.hpp"
#include "core/text/pystr.hpp"

namespace expr::unicodedata {

namespace {

// Below these no code point has a decomposition (U+00A0 is the first with a
// compatibility one, U+00C0 the first with a canonical one) or a nonzero
// combining class (U+0300 is the first).
constexpr char32_t kFirstDecomposable = 0xA0;
constexpr char32_t kFirstCombining = 0x300;

const icu::Normalizer2& instance(const icu::Normalizer2* (*get)(UErrorCode&)) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = get(status);
  if (U_FAILURE(status) || n == nullptr)
    raise(ErrorKind::RuntimeError, std::string("Unicode normalisation data unavailable: ") + u_errorName(status));
  return *n;
}

const icu::Normalizer2& canonical() {
  static const icu::Normalizer2& n = instance(&icu::Normalizer2::getNFDInstance);
  return n;
}
const icu::Normalizer2& compatibility() {
  static const icu::Normalizer2& n = instance(&icu::Normalizer2::getNFKDInstance);
  return n;
}
const icu::Normalizer2& composer() {
  static const icu::Normalizer2& n = instance(&icu::Normalizer2::getNFCInstance);
  return n;
}

uint8_t combining_class(char32_t c) {
  if (c < kFirstCombining || !pystr::in_host_unicode(c)) return 0;
  return u_getCombiningClass(static_cast<UChar32>(c));
}

// Appends the full decomposition of `c` (itself when it has none).
void decompose(const icu::Normalizer2& norm, char32_t c, icu::UnicodeString& buffer, Text& out) {
  if (c < kFirstDecomposable || !pystr::in_host_unicode(c) || !norm.getDecomposition(static_cast<UChar32>(c), buffer)) {
    out.push_back(c);
    return;
  }
  const UChar* units = buffer.getBuffer();
  const int32_t n = buffer.length();
  for (int32_t i = 0; i < n;) {
    UChar32 cp;
    U16_NEXT(units, i, n, cp);
    out.push_back(static_cast<char32_t>(cp));
  }
}

// Stable sort of one run of combining marks by class. Short runs (the usual
// case) by insertion; long ones by counting, so that no run costs more than
// linear time whatever its order.
void sort_run(char32_t* text, uint8_t* classes, size_t n) {
  if (n < 32) {
    for (size_t i = 1; i < n; ++i) {
      const char32_t c = text[i];
      const uint8_t k = classes[i];
      size_t j = i;
      for (; j > 0 && classes[j - 1] > k; --j) {
        text[j] = text[j - 1];
        classes[j] = classes[j - 1];
      }
      text[j] = c;
      classes[j] = k;
    }
    return;
  }
  std::array<size_t, 257> start{};
  for (size_t i = 0; i < n; ++i) ++start[classes[i] + 1];
  for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  std::vector<char32_t> sorted(n);
  std::vector<uint8_t> sorted_classes(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = start[classes[i]]++;
    sorted[at] = text[i];
    sorted_classes[at] = classes[i];
  }
  std::copy(sorted.begin(), sorted.end(), text);
  std::copy(sorted_classes.begin(), sorted_classes.end(), classes);
}

// Canonical ordering: every run of non-starters sorted by combining class.
// Returns the classes of the reordered text, which composition reads again.
// They lie in an element block, which the engine keeps for the next call: a
// block of the C library's heap would be handed back and faulted in anew.
ElementVector<uint8_t> reorder(Text& text) {
  ElementVector<uint8_t> classes(text.size());
  interrupt::in_blocks(text.size(), [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) classes[i] = combining_class(text[i]);
  });
  interrupt::Meter meter;
  for (size_t i = 0; i < text.size();) {
    meter.add(1);
    if (classes[i] == 0) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    bool ordered = true;
    for (; end < text.size() && classes[end] != 0; ++end) ordered = ordered && classes[end - 1] <= classes[end];
    if (!ordered) sort_run(text.data() + i, classes.data() + i, end - i);
    meter.add(end - i);
    i = end;
  }
  return classes;
}

// The primary composite of a starter and a following character, if the host's data has one.
bool compose_pair(char32_t a, char32_t b, char32_t& composite) {
  if (b < kFirstCombining) return false;  // nothing below the first combining mark combines backward
  if (!pystr::in_host_unicode(b) || !pystr::in_host_unicode(a)) return false;
  const UChar32 c = composer().composePair(static_cast<UChar32>(a), static_cast<UChar32>(b));
  if (c < 0 || !pystr::in_host_unicode(static_cast<char32_t>(c))) return false;
  composite = static_cast<char32_t>(c);
  return true;
}

// Canonical composition of a decomposed, reordered text, in place.
void compose(Text& text, const ElementVector<uint8_t>& classes) {
  size_t out = 0;
  size_t starter = SIZE_MAX;  // index in the output of the last starter
  int last_class = -1;        // class of the last character written
  for (size_t i = 0; i < text.size(); ++i) {
    interrupt::at(i);
    const char32_t c = text[i];
    const uint8_t k = classes[i];
    if (starter != SIZE_MAX) {
      // Not blocked: right after the starter, or every mark between has a lower class.
      const bool adjacent = out == starter + 1;
      char32_t composite;
      if ((adjacent || (last_class != 0 && last_class < k)) && compose_pair(text[starter], c, composite)) {
        text[starter] = composite;
        continue;
      }
    }
    if (k == 0) starter = out;
    last_class = k;
    text[out++] = c;
  }
  text.resize(out);
}

}  // namespace

std::optional<Form> form_named(const Text& name) {
  if (name == U"NFC") return Form::NFC;
  if (name == U"NFD") return Form::NFD;
  if (name == U"NFKC") return Form::NFKC;
  if (name == U"NFKD") return Form::NFKD;
  return std::nullopt;
}

Text normalize(Form form, const Text& s) {
  bool plain = true;
  interrupt::in_blocks(s.size(), [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) plain = plain && s[i] < kFirstDecomposable;
  });
  if (plain) return s;

  const bool compat = form == Form::NFKC || form == Form::NFKD;
  const icu::Normalizer2& norm = compat ? compatibility() : canonical();
  Text text;
  icu::UnicodeString buffer;
  interrupt::in_blocks(s.size(), [&](size_t lo, size_t hi) {
    // Room for the block at twice its length (the most of nearly every
    // decomposition), made before it: a long text that outgrew its room while
    // decomposing would be copied whole without a poll. The room is the rest
    // of the text at the length it has grown by so far (an eighth more), at
    // least half again what it holds: a long text is then copied once or
    // twice, where doubling from its own length copied it at every doubling
    // (60 MB for a text that grows to 72), all of it memory that the heap
    // hands back at the end of such a call and the next call faults in anew.
    if (text.capacity() - text.size() < 2 * (hi - lo)) {
      const size_t rest = s.size() - lo;
      const double grown = lo == 0 ? 1.0 : static_cast<double>(text.size()) / static_cast<double>(lo);
      const auto ahead = static_cast<size_t>(grown * 1.125 * static_cast<double>(rest));
      interrupt::reserve(text, std::max(text.size() + ahead + 2 * (hi - lo), text.size() + text.size() / 2));
    }
    for (size_t i = lo; i < hi; ++i) decompose(norm, s[i], buffer, text);
  });
  const ElementVector<uint8_t> classes = reorder(text);
  if (form == Form::NFC || form == Form::NFKC) compose(text, classes);
  return text;
}

bool is_nonspacing_mark(char32_t c) {
  return c >= kFirstCombining && u_charType(static_cast<UChar32>(c)) == U_NON_SPACING_MARK && pystr::in_host_unicode(c);
}

}  // namespace expr::unicodedata
