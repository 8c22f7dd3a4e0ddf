// pandas.to_numeric(errors="coerce"), as pandas 1.5 computes it: the scalar
// shortcuts of to_numeric itself, and maybe_convert_numeric for text and object
// arrays, with pandas' own text-to-number reader (not Python's float()).
#include "functions/framework/to_numeric.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "core/array.hpp"
#include "core/bigint.hpp"
#include "core/column_reader.hpp"
#include "core/interrupt.hpp"

namespace expr::fn {

namespace {

bool is_space_ascii(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit_ascii(char32_t c) { return c >= '0' && c <= '9'; }

// pandas' precise_xstrtod over the code points [0, end): returns the number and
// the position where reading stopped, or nullopt when no digit was read or the
// magnitude overflowed (pandas then reports a range error).
struct Read {
  double number;
  size_t stop;
};
std::optional<Read> precise_xstrtod(const Text& s, size_t end, bool& maybe_int) {
  static const double e[] = {
      1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15,
      1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,  1e28,  1e29,  1e30,  1e31,
      1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,  1e39,  1e40,  1e41,  1e42,  1e43,  1e44,  1e45,  1e46,  1e47,
      1e48,  1e49,  1e50,  1e51,  1e52,  1e53,  1e54,  1e55,  1e56,  1e57,  1e58,  1e59,  1e60,  1e61,  1e62,  1e63,
      1e64,  1e65,  1e66,  1e67,  1e68,  1e69,  1e70,  1e71,  1e72,  1e73,  1e74,  1e75,  1e76,  1e77,  1e78,  1e79,
      1e80,  1e81,  1e82,  1e83,  1e84,  1e85,  1e86,  1e87,  1e88,  1e89,  1e90,  1e91,  1e92,  1e93,  1e94,  1e95,
      1e96,  1e97,  1e98,  1e99,  1e100, 1e101, 1e102, 1e103, 1e104, 1e105, 1e106, 1e107, 1e108, 1e109, 1e110, 1e111,
      1e112, 1e113, 1e114, 1e115, 1e116, 1e117, 1e118, 1e119, 1e120, 1e121, 1e122, 1e123, 1e124, 1e125, 1e126, 1e127,
      1e128, 1e129, 1e130, 1e131, 1e132, 1e133, 1e134, 1e135, 1e136, 1e137, 1e138, 1e139, 1e140, 1e141, 1e142, 1e143,
      1e144, 1e145, 1e146, 1e147, 1e148, 1e149, 1e150, 1e151, 1e152, 1e153, 1e154, 1e155, 1e156, 1e157, 1e158, 1e159,
      1e160, 1e161, 1e162, 1e163, 1e164, 1e165, 1e166, 1e167, 1e168, 1e169, 1e170, 1e171, 1e172, 1e173, 1e174, 1e175,
      1e176, 1e177, 1e178, 1e179, 1e180, 1e181, 1e182, 1e183, 1e184, 1e185, 1e186, 1e187, 1e188, 1e189, 1e190, 1e191,
      1e192, 1e193, 1e194, 1e195, 1e196, 1e197, 1e198, 1e199, 1e200, 1e201, 1e202, 1e203, 1e204, 1e205, 1e206, 1e207,
      1e208, 1e209, 1e210, 1e211, 1e212, 1e213, 1e214, 1e215, 1e216, 1e217, 1e218, 1e219, 1e220, 1e221, 1e222, 1e223,
      1e224, 1e225, 1e226, 1e227, 1e228, 1e229, 1e230, 1e231, 1e232, 1e233, 1e234, 1e235, 1e236, 1e237, 1e238, 1e239,
      1e240, 1e241, 1e242, 1e243, 1e244, 1e245, 1e246, 1e247, 1e248, 1e249, 1e250, 1e251, 1e252, 1e253, 1e254, 1e255,
      1e256, 1e257, 1e258, 1e259, 1e260, 1e261, 1e262, 1e263, 1e264, 1e265, 1e266, 1e267, 1e268, 1e269, 1e270, 1e271,
      1e272, 1e273, 1e274, 1e275, 1e276, 1e277, 1e278, 1e279, 1e280, 1e281, 1e282, 1e283, 1e284, 1e285, 1e286, 1e287,
      1e288, 1e289, 1e290, 1e291, 1e292, 1e293, 1e294, 1e295, 1e296, 1e297, 1e298, 1e299, 1e300, 1e301, 1e302, 1e303,
      1e304, 1e305, 1e306, 1e307, 1e308};
  constexpr int max_digits = 17;
  constexpr int max_exponent_digits = 8;  // (sizeof(unsigned int) * 8) / 4
  auto at = [&](size_t i) -> char32_t { return i < end ? s[i] : U'\0'; };

  size_t p = 0;
  while (is_space_ascii(at(p))) ++p;
  bool negative = false;
  if (at(p) == '-') {
    negative = true;
    ++p;
  } else if (at(p) == '+') {
    ++p;
  }
  double number = 0.0;
  int exponent = 0, num_digits = 0, num_decimals = 0;
  while (is_digit_ascii(at(p))) {
    if (num_digits < max_digits) {
      number = number * 10. + static_cast<double>(at(p) - '0');
      ++num_digits;
    } else {
      ++exponent;
    }
    ++p;
  }
  if (at(p) == '.') {
    maybe_int = false;
    ++p;
    while (num_digits < max_digits && is_digit_ascii(at(p))) {
      number = number * 10. + static_cast<double>(at(p) - '0');
      ++p;
      ++num_digits;
      ++num_decimals;
    }
    if (num_digits >= max_digits)
      while (is_digit_ascii(at(p))) ++p;
    exponent -= num_decimals;
  }
  if (num_digits == 0) return std::nullopt;
  if (negative) number = -number;
  if (at(p) == 'e' || at(p) == 'E') {
    maybe_int = false;
    bool exp_negative = false;
    ++p;
    if (at(p) == '-') {
      exp_negative = true;
      ++p;
    } else if (at(p) == '+') {
      ++p;
    }
    int digits = 0, n = 0;
    while (digits < max_exponent_digits && is_digit_ascii(at(p))) {
      n = n * 10 + static_cast<int>(at(p) - '0');
      ++digits;
      ++p;
    }
    exponent += exp_negative ? -n : n;
    if (digits == 0) --p;  // no digits after the 'e' (or its sign): give one character back
  }
  if (exponent > 308) return std::nullopt;
  if (exponent > 0) {
    number *= e[exponent];
  } else if (exponent < -308) {
    if (exponent < -616) {
      number = 0.;
    } else {
      number /= e[-308 - exponent];
      number /= e[308];
    }
  } else {
    number /= e[-exponent];
  }
  if (std::isinf(number)) return std::nullopt;
  while (is_space_ascii(at(p))) ++p;
  return Read{number, p};
}

bool equals_ignoring_ascii_case(const Text& s, size_t end, std::string_view word) {
  if (end != word.size()) return false;
  for (size_t i = 0; i < end; ++i) {
    char32_t c = s[i];
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    if (c != static_cast<char32_t>(word[i])) return false;
  }
  return true;
}

struct Floatified {
  double value;
  bool maybe_int;
};

// pandas' floatify: nullopt where it raises (then the element becomes NaN).
std::optional<Floatified> floatify(const Text& s) {
  // The text goes to C as UTF-8: a lone surrogate cannot be encoded, and the
  // reader stops at the first NUL.
  size_t end = s.size();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] >= 0xD800 && s[i] <= 0xDFFF) return std::nullopt;
    if (s[i] == 0 && end == s.size()) end = i;
  }
  bool maybe_int = true;
  if (auto r = precise_xstrtod(s, end, maybe_int); r && r->stop == end) return Floatified{r->number, maybe_int};
  // Only code points below 0x80 can match these words, so code-point length is byte length here.
  const double inf = std::numeric_limits<double>::infinity();
  if (equals_ignoring_ascii_case(s, end, "inf") || equals_ignoring_ascii_case(s, end, "+inf") ||
      equals_ignoring_ascii_case(s, end, "infinity") || equals_ignoring_ascii_case(s, end, "+infinity"))
    return Floatified{inf, false};
  if (equals_ignoring_ascii_case(s, end, "-inf") || equals_ignoring_ascii_case(s, end, "-infinity"))
    return Floatified{-inf, false};
  return std::nullopt;
}

// Python's int() of a text that floatify read as an integer: optional ASCII
// blanks, a sign and ASCII digits. It fails only when a NUL cut the reading short.
std::optional<BigInt> int_of_integer_text(const Text& s) {
  std::string digits;
  for (char32_t c : s) {
    if (c == 0) return std::nullopt;
    if (is_digit_ascii(c) || c == '-') digits.push_back(static_cast<char>(c));
  }
  if (!digits.empty() && digits[0] == '-' && digits.size() > 1) {
    BigInt v(digits.substr(1), 10);
    return BigInt(-v);
  }
  return BigInt(digits, 10);
}

const BigInt& int64_min() {
  static const BigInt v(std::to_string(std::numeric_limits<int64_t>::min()), 10);
  return v;
}
const BigInt& int64_max() {
  static const BigInt v(std::to_string(std::numeric_limits<int64_t>::max()), 10);
  return v;
}
const BigInt& uint64_max() {
  static const BigInt v(std::to_string(std::numeric_limits<uint64_t>::max()), 10);
  return v;
}

BigInt to_big(const Value& v) {
  if (v.is(Kind::BigInt)) return v.as_big();
  return BigInt(std::to_string(v.as_int()), 10);
}

// float(int) rounds to nearest, where GMP's get_d would cut toward zero.
double nearest_double(const Value& v) {
  if (!v.is(Kind::BigInt)) return static_cast<double>(v.as_int());
  return std::strtod(v.as_big().get_str().c_str(), nullptr);
}

bool is_integer_object(const Value& v) { return v.is(Kind::Int) || v.is(Kind::NpInt) || v.is(Kind::BigInt); }
bool is_bool_object(const Value& v) { return v.is(Kind::Bool) || v.is(Kind::NpBool); }

// numpy's astype('i8') of an object array succeeding with every element equal to
// the original: pandas then answers with that int64 array straight away.
std::optional<std::vector<int64_t>> int_fast_path(const std::vector<Value>& values) {
  if (!is_integer_object(values[0])) return std::nullopt;
  std::vector<int64_t> out;
  out.reserve(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    interrupt::at(i);
    const Value& v = values[i];
    switch (v.kind()) {
      case Kind::Int:
      case Kind::NpInt: out.push_back(v.as_int()); break;
      case Kind::Bool:
      case Kind::NpBool: out.push_back(v.as_bool() ? 1 : 0); break;
      case Kind::Float:
      case Kind::NpFloat: {
        const double f = v.as_float();
        if (!(f >= -9223372036854775808.0 && f < 9223372036854775808.0) || std::trunc(f) != f) return std::nullopt;
        out.push_back(static_cast<int64_t>(f));
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

// maybe_convert_numeric(values, set(), coerce_numeric=True) of pandas 1.5, one
// element at a time: `add` reads any element, `text` a text one (a text
// column's element read straight from the column, no value made for it).
class NumericColumn {
 public:
  explicit NumericColumn(size_t n) : floats_(n, 0.0), ints_(n, 0), bools_(n, 0) {}

  void add(size_t i, const Value& v) {
    if (v.is_none()) {
      saw_null(i);
    } else if (v.is_floating()) {
      floats_[i] = v.as_float();
      float_ = true;
      if (std::isnan(floats_[i])) null_ = true;
    } else if (is_integer_object(v)) {
      const BigInt big = to_big(v);
      floats_[i] = nearest_double(v);
      saw_int(big);
      if (big >= 0 && big > uint64_max()) float_ = true;
      const bool fits = big >= int64_min() && big <= int64_max();
      if (fits) ints_[i] = big.get_si();
      if (big < int64_min() || (sint_ && uint_)) float_ = true;
    } else if (is_bool_object(v)) {
      floats_[i] = v.as_bool() ? 1.0 : 0.0;
      ints_[i] = v.as_bool() ? 1 : 0;
      bools_[i] = v.as_bool() ? 1 : 0;
      bool_ = true;
    } else if (v.is_text()) {
      text(i, v.as_text());
    } else if (v.is_array() && v.as_array().ndim() > 0 && v.as_array().length() == 0) {
      saw_null(i);
    } else {
      saw_null(i);
    }
  }

  void text(size_t i, const Text& t) {
    if (t.empty()) return saw_null(i);
    auto parsed = floatify(t);
    if (!parsed) return saw_null(i);
    floats_[i] = parsed->value;
    if (!parsed->maybe_int) {
      float_ = true;
      return;
    }
    auto as_int = int_of_integer_text(t);
    if (!as_int) return saw_null(i);
    saw_int(*as_int);
    if (*as_int < int64_min() || *as_int > uint64_max()) {
      float_ = true;
    } else if (*as_int <= int64_max()) {
      ints_[i] = as_int->get_si();
    }
    float_ = float_ || (uint_ && sint_);
  }

  ArrayRef finish() {
    if (float_) return Array::from_floats(std::move(floats_));
    // Integers above int64 and none negative: pandas answers uint64, which we do not have.
    if (int_) return uint_ ? Array::from_floats(std::move(floats_)) : Array::from_ints(std::move(ints_));
    if (bool_) return Array::from_bools(std::move(bools_));
    return Array::from_ints(std::move(ints_));
  }

 private:
  void saw_null(size_t i) {
    null_ = true;
    float_ = true;
    floats_[i] = std::numeric_limits<double>::quiet_NaN();
  }
  void saw_int(const BigInt& v) {
    int_ = true;
    sint_ = sint_ || v < 0;
    uint_ = uint_ || v > int64_max();
  }

  // The answer's candidates, in the element blocks as the answer's column will be.
  FloatVector floats_;
  IntVector ints_;
  BoolVector bools_;
  bool null_ = false, float_ = false, int_ = false, bool_ = false, sint_ = false, uint_ = false;
};

ArrayRef maybe_convert_numeric(const std::vector<Value>& values) {
  const size_t n = values.size();
  if (n == 0) return Array::from_ints({});
  if (auto ints = int_fast_path(values)) return Array::from_ints(std::move(*ints));
  NumericColumn column(n);
  for (size_t i = 0; i < n; ++i) {
    interrupt::at(i);
    column.add(i, values[i]);
  }
  return column.finish();
}

// maybe_convert_numeric of a text column's elements as the host's texts (and
// None at its None places), read from the column through one reused text
// instead of a value and its own text made per element.
ArrayRef texts_as_numeric(const ColumnReader& texts_column) {
  const TextColumn& texts = *texts_column.text_column();
  NumericColumn column(texts.size());
  Text scratch;
  const TextColumn::Latin1Views* narrow = texts.latin1();
  for (size_t i = 0; i < texts.size(); ++i) {
    interrupt::at(i);
    if (texts_column.is_none(i)) {
      column.add(i, Value());
      continue;
    }
    if (narrow) {
      const Latin1View t = (*narrow)[i];
      scratch.resize(t.size());
      std::transform(t.begin(), t.end(), scratch.begin(), [](char c) { return static_cast<unsigned char>(c); });
    } else {
      const TextView t = texts[i];
      scratch.assign(t.begin(), t.end());
    }
    column.text(i, scratch);
  }
  return column.finish();
}

// What maybe_convert_numeric answers for a column of host floats or ints kept
// with its None places, read from the typed column: the ints or floats
// themselves (a copy of the block) when none is None, else floats with NaN at
// each None (a float's own NaN keeps its bits). Null for a column kept otherwise.
ArrayRef host_numbers_as_numeric(const ColumnReader& c) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const bool host = c.storage() == ColumnReader::Storage::HostFloats || c.storage() == ColumnReader::Storage::HostInts;
  if (!host || c.size() == 0) return nullptr;
  const double* f = c.floats();
  const int64_t* i = c.ints();
  const size_t n = c.size();
  const uint8_t* mask = c.none_mask();
  if (i && !mask) return Array::from_ints(IntVector(i, i + n));
  if (f && !mask) return Array::from_floats(FloatVector(f, f + n));
  // Plain loops over blocks, one for each form, which the compiler writes as
  // vector code: an element's own branches would cost more than its copy.
  FloatVector floats(n);
  double* out = floats.data();
  interrupt::in_blocks(floats.size(), [&](size_t lo, size_t hi) {
    if (f) {
      std::copy(f + lo, f + hi, out + lo);
    } else {
      const int64_t* from = i;
      for (size_t k = lo; k < hi; ++k) out[k] = static_cast<double>(from[k]);
    }
    if (!mask) return;
    // None places are few: the mask is read eight bytes at a time, and
    // only a word with one in it is looked at byte by byte.
    size_t k = lo;
    for (; k + 8 <= hi; k += 8) {
      uint64_t word;
      std::memcpy(&word, mask + k, sizeof word);
      if (word == 0) continue;
      for (size_t j = k; j < k + 8; ++j)
        if (mask[j]) out[j] = nan;
    }
    for (; k < hi; ++k)
      if (mask[k]) out[k] = nan;
  });
  return Array::from_floats(std::move(floats));
}

}  // namespace

Value to_numeric(const Value& value) {
  // pandas reads a list or tuple as an array of its items as objects.
  if (value.is_sequence()) return to_numeric(Value::array(Array::from_objects(value.as_items())));
  if (value.is_array()) {
    // Its kind read without widening a caller's narrower numbers: a sum reads them as they are.
    const ArrayAsIs kind = value.array_as_is();
    if (kind.ndim() > 1) type_error("arg must be a list, tuple, 1-d array, or Series");
    if (kind.dtype() == DType::Bool || kind.dtype() == DType::Int64 || kind.dtype() == DType::Float64) return value;
    const Array& a = value.as_array();
    const ColumnReader column(a);
    // Floats and None read as the floats with NaN for each None, which is how
    // such a column is kept already, but for the sign and payload of its NaNs.
    if (column.storage() == ColumnReader::Storage::NanFloats && column.size() != 0) {
      const double nan = std::numeric_limits<double>::quiet_NaN();
      FloatVector floats(column.size());
      std::transform(column.floats(), column.floats() + column.size(), floats.begin(),
                     [nan](double x) { return std::isnan(x) ? nan : x; });
      return Value::array(Array::from_floats(std::move(floats)));
    }
    if (ArrayRef typed = host_numbers_as_numeric(column)) return Value::array(std::move(typed));
    if (column.texts() && a.size() != 0) return Value::array(texts_as_numeric(column));
    std::vector<Value> items;
    items.reserve(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
      interrupt::at(i);
      Value item = a.item(i);
      // ensure_object hands pandas host str objects for the elements of a text array.
      if (item.is(Kind::NpStr)) item = Value::str(item.text_ref());
      items.push_back(std::move(item));
    }
    if (a.ndim() == 0) {
      // pandas cannot convert a zero-dimensional array and keeps it as objects.
      auto out = Array::make(DType::Object, {});
      out->objects = std::move(items);
      return Value::array(out);
    }
    return Value::array(maybe_convert_numeric(items));
  }
  if (value.is_number()) return value;
  ArrayRef converted = maybe_convert_numeric({value});
  return converted->item(0);
}

}  // namespace expr::fn
