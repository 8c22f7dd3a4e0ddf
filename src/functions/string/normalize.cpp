// Unicode normalisation with the diacritics taken off.
#include "core/interrupt.hpp"
#include "core/unicodedata.hpp"
#include "functions/declare.hpp"
#include "functions/string/families.hpp"

namespace expr::fn::string {

namespace {

// U+00C5, the form every capital A with ring above takes once composed.
constexpr char32_t kCapitalARing = 0xC5;

Value normalize_value(const Value& source_string, const Value& form) {
  const Value text = cast_string(source_string);
  if (text.is_none()) return Value();
  if (!form.is_text()) type_error("normalize() argument 1 must be str, not " + py_tp_name(form));
  const Text& s = text.as_text();
  // An empty text comes back before the form's name is read, as the host's database does.
  if (s.empty()) return Value::str(Text());
  const auto named = unicodedata::form_named(form.as_text());
  if (!named) return Value();
  Text out = unicodedata::normalize(*named, s);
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
  return Value::str(std::move(out));
}

Member func_str_normalize() {
  return vectorized("func_str_normalize", {positional("source_string"), positional("form", Value::str(U"NFKD"))},
                    doc_text("Normalizes a Unicode string to a specified form and removes all non-spacing marks "
                             "(diacritics).\nThe Angstrom sign (U+212B) is normalized to 'A'.",
                             {"source_string (Any): The string to be normalized.",
                              "form (str, optional): The Unicode normalization form: 'NFC', 'NFD', 'NFKC' or 'NFKD'. "
                              "Defaults to 'NFKD'."},
                             "str | None: The normalized string without its non-spacing marks. Returns None if input "
                             "is invalid or if the normalization form is invalid.",
                             {{"func_str_normalize('Crème Brûlée')", "'Creme Brulee'"}}),
                    [](const Value& source_string, const Value& form) { return normalize_value(source_string, form); });
}

}  // namespace

ModuleTable normalize_members() { return {func_str_normalize()}; }

}  // namespace expr::fn::string
