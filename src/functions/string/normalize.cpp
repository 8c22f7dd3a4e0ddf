// Unicode normalisation with the diacritics taken off.
#include <array>
#include <optional>

#include "core/interrupt.hpp"
#include "core/text/text_columns.hpp"
#include "core/text/unicodedata.hpp"
#include "functions/framework/declare.hpp"
#include "functions/string/families.hpp"

namespace expr::fn::string {

namespace {

// U+00C5, the form every capital A with ring above takes once composed.
constexpr char32_t kCapitalARing = 0xC5;

// The text under `form` without its non-spacing marks.
Text without_marks(unicodedata::Form form, const Text& s) {
  Text out = unicodedata::normalize(form, s);
  // After normalising, so that every way of writing the capital ring-A (U+212B,
  // U+00C5, "A" with U+030A) ends the same under every form.
  size_t kept = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    interrupt::at(i);
    char32_t c = out[i];
    if (c == kCapitalARing)
      c = U'A';
    else if (unicodedata::is_nonspacing_mark(c))
      continue;
    out[kept++] = c;
  }
  out.resize(kept);
  return out;
}

Value normalize_value(const Value& source_string, const Value& form) {
  const Value text = cast_string(source_string);
  if (text.is_none()) return Value();
  if (!form.is_text()) type_error("normalize() argument 1 must be str, not " + py_tp_name(form));
  const Text& s = text.as_text();
  // An empty text comes back before the form's name is read, as the host's database does.
  if (s.empty()) return Value::str(Text());
  const auto named = unicodedata::form_named(form.as_text());
  if (!named) return Value();
  return Value::str(without_marks(*named, s));
}

// What each Latin-1 character becomes under a form, found by the work above
// done once for each. A text of Latin-1 characters becomes theirs one after
// another: none is a combining mark, so none composes with a neighbour or is
// reordered around one, and the marks a character decomposes into are its own.
struct Latin1Normalized {
  std::array<char, 256> to{};
  // Whether the character becomes one Latin-1 character (all but the micro
  // sign and the fractions do, these under the compatibility forms only).
  std::array<bool, 256> single{};

  void fill(unicodedata::Form form) {
    for (size_t c = 0; c < to.size(); ++c) {
      const Text t = without_marks(form, Text(1, static_cast<char32_t>(c)));
      single[c] = t.size() == 1 && t[0] < 0x100;
      to[c] = static_cast<char>(single[c] ? t[0] : 0);
    }
  }
};

const Latin1Normalized& latin1_normalized(unicodedata::Form form) {
  static const std::array<Latin1Normalized, 4> forms = [] {
    std::array<Latin1Normalized, 4> made;
    for (size_t f = 0; f < made.size(); ++f) made[f].fill(static_cast<unicodedata::Form>(f));
    return made;
  }();
  return forms[static_cast<size_t>(form)];
}

// A text kept as Latin-1 bytes, written into the room of its answer a
// character at a time; the general work where the form is no form's name or
// a character becomes other than one Latin-1 character.
void normalize_latin1(Latin1View s, const Value& form, TextAnswers& out) {
  const std::optional<unicodedata::Form> named =
      form.is_text() && !s.empty() ? unicodedata::form_named(form.as_text()) : std::nullopt;
  if (named) {
    const Latin1Normalized& map = latin1_normalized(*named);
    char* room = out.room(s.size());
    bool single = true;
    interrupt::in_blocks(s.size(), [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        single &= map.single[c];
        room[i] = map.to[c];
      }
    });
    if (single) return out.wrote_or_view(s.size(), s);
  }
  Text t(s.size(), U'\0');
  widen_latin1(s, t.data());
  out.value(normalize_value(Value::str(std::move(t)), form));
}

Member func_str_normalize() {
  return vectorized(
      "func_str_normalize", {positional("source_string"), positional("form", Value::str(U"NFKD"))},
      doc_text("Normalizes a Unicode string to a specified form and removes all non-spacing marks "
               "(diacritics).\nThe Angstrom sign (U+212B) is normalized to 'A'.",
               {"source_string (Any): The string to be normalized.",
                "form (str, optional): The Unicode normalization form: 'NFC', 'NFD', 'NFKC' or 'NFKD'. "
                "Defaults to 'NFKD'."},
               "str | None: The normalized string without its non-spacing marks. Returns None if input "
               "is invalid or if the normalization form is invalid.",
               {{"func_str_normalize('Crème Brûlée')", "'Creme Brulee'"}}),
      [](const Value& source_string, const Value& form) { return normalize_value(source_string, form); },
      [](Latin1View source_string, const Value& form, TextAnswers& out) {
        normalize_latin1(source_string, form, out);
      });
}

}  // namespace

ModuleTable normalize_members() { return {func_str_normalize()}; }

}  // namespace expr::fn::string
