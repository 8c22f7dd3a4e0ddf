// The host's unicodedata module on texts of code points: normalisation forms
// and the nonspacing-mark category, at the host's Unicode version (14.0).
//
// ICU's tables are newer than the host's. Code points assigned after 14.0 are
// treated as the host treats them, as unassigned: no decomposition, combining
// class 0, no composition, no category of their own.
#pragma once

#include <optional>

#include "core/value.hpp"

namespace expr::unicodedata {

enum class Form { NFC, NFD, NFKC, NFKD };

// The form named exactly "NFC", "NFD", "NFKC" or "NFKD"; nothing for any other text.
std::optional<Form> form_named(const Text& name);

// unicodedata.normalize(form, s). Linear in the text's length: canonical
// ordering sorts each run of combining marks, so a million marks after one
// letter cost no more than a million letters.
Text normalize(Form form, const Text& s);

// unicodedata.category(c) == "Mn".
bool is_nonspacing_mark(char32_t c);

}  // namespace expr::unicodedata
