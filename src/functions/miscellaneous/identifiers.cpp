// Company registry numbers (CNPJ) and securities identification numbers (ISIN).
// These built-ins carry no documentation texts.
#include "core/text/text.hpp"
#include "functions/framework/declare.hpp"
#include "functions/miscellaneous/families.hpp"
#include "platform/identifiers/cnpj.hpp"
#include "platform/identifiers/isin.hpp"

namespace expr::fn::miscellaneous {

namespace {

namespace cnpj = helpers::cnpj;

// Whether the value is a company registry number (CNPJ).
Member func_is_valid_cnpj() {
  return vectorized("func_is_valid_cnpj", {positional("value"), positional("check_dv", Value::boolean(false))}, "",
                    [](const Value& value, const Value& check_dv) -> Value {
                      return Value::boolean(cnpj::is_valid(value, truth(check_dv)));
                    });
}

// A text kept as Latin-1 bytes as the general bodies take it.
Value latin1_value(Latin1View value) {
  Text t(value.size(), U'\0');
  widen_latin1(value, t.data());
  return Value::str(std::move(t));
}

// The plain 14-character form of a CNPJ.
Member func_sanitize_cnpj() {
  return vectorized(
      "func_sanitize_cnpj", {positional("value"), positional("zfill", Value::boolean(true))}, "",
      [](const Value& value, const Value& zfill) -> Value { return cnpj::sanitize(value, truth(zfill)); },
      [](Latin1View value, const Value& zfill, TextAnswers& out) {
        char* room = out.room(cnpj::plain_room(value.size()));
        out.wrote_or_view(cnpj::plain_into(value, truth(zfill), room), value);
      });
}

// The plain form of a CNPJ that reads as one; none or an error otherwise.
Member func_normalize_cnpj() {
  return vectorized(
      "func_normalize_cnpj",
      {positional("value"), positional("zfill", Value::boolean(false)), positional("errors", Value::str(U"raise"))}, "",
      [](const Value& value, const Value& zfill, const Value& errors) -> Value {
        return cnpj::normalize(value, truth(zfill), errors);
      },
      [](Latin1View value, const Value& zfill, const Value& errors, TextAnswers& out) {
        char* room = out.room(cnpj::plain_room(value.size()));
        const size_t used = cnpj::plain_into(value, truth(zfill), room);
        if (cnpj::has_shape(std::string_view(room, used))) return out.wrote_or_view(used, value);
        // None under "coerce", else the error naming the text.
        out.value(cnpj::normalize(latin1_value(value), truth(zfill), errors));
      });
}

// The punctuated form 12.345.678/0001-95 of a CNPJ.
Member func_format_cnpj() {
  return vectorized(
      "func_format_cnpj", {positional("value"), positional("errors", Value::str(U"raise"))}, "",
      [](const Value& value, const Value& errors) -> Value { return cnpj::format(value, errors); },
      [](Latin1View value, const Value& errors, TextAnswers& out) {
        // The plain form past the punctuated one's room, which it is then written into.
        char* room = out.room(cnpj::kPunctuated + cnpj::plain_room(value.size()));
        char* plain = room + cnpj::kPunctuated;
        const std::string_view written(plain, cnpj::plain_into(value, false, plain));
        if (!cnpj::has_shape(written)) return out.value(cnpj::format(latin1_value(value), errors));
        cnpj::punctuate(written, room);
        out.wrote_or_view(cnpj::kPunctuated, value);
      });
}

// A random CNPJ, with valid check digits when asked.
Member func_generate_cnpj() {
  return builtin(
      "func_generate_cnpj", {positional("valid_dv", Value::boolean(false))}, "",
      [](const Value& valid_dv) -> Value { return Value::str(ascii_text(cnpj::generate_random(truth(valid_dv)))); });
}

// Whether the value is a securities identification number (ISIN).
Member func_is_valid_isin() {
  return vectorized(
      "func_is_valid_isin", {positional("value"), positional("check_digit", Value::boolean(true))}, "",
      [](const Value& value, const Value& check_digit) -> Value {
        return Value::boolean(helpers::is_valid_isin(value, truth(check_digit)));
      },
      [](Latin1View value, const Value& check_digit) -> Value {
        return Value::boolean(helpers::is_valid_isin(value, truth(check_digit)));
      });
}

}  // namespace

ModuleTable identifiers_members() {
  return {func_is_valid_cnpj(), func_sanitize_cnpj(), func_normalize_cnpj(),
          func_format_cnpj(),   func_generate_cnpj(), func_is_valid_isin()};
}

}  // namespace expr::fn::miscellaneous
