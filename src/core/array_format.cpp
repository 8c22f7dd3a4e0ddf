// Follows numpy's array2string with its default options. Widths are measured in
// code points, as Python's len() measures the lines numpy builds.
#include "core/array_format.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/float_format.hpp"
#include "core/python_semantics.hpp"
#include "core/text/text.hpp"
#include "core/text/text_repr.hpp"
#include "core/ufunc.hpp"

namespace expr {
namespace {

constexpr size_t kLineWidth = 75;
// An array is summarised above this many elements: 1000 are printed in full, 1001 are not.
constexpr size_t kThreshold = 1000;
constexpr size_t kEdgeItems = 3;
constexpr int kPrecision = 8;

using Fmt = std::function<Text(size_t)>;

Text bracketed(const Text& body) {
  Text out;
  out.reserve(body.size() + 2);
  out.push_back(U'[');
  out.append(body);
  out.push_back(U']');
  return out;
}

// Indices shown along an axis of length n: all, or the edge items when summarised.
std::vector<size_t> shown(size_t n, bool summarise) {
  std::vector<size_t> out;
  // An axis of 6 is shown whole; one of 7 gives 0, 1, 2, 4, 5, 6.
  if (summarise && 2 * kEdgeItems < n) {
    for (size_t i = 0; i < kEdgeItems; ++i) out.push_back(i);
    for (size_t i = n - kEdgeItems; i < n; ++i) out.push_back(i);
  } else {
    for (size_t i = 0; i < n; ++i) out.push_back(i);
  }
  return out;
}

// Flat indices of the elements that will be printed; the formatters size their
// columns on these only, as numpy does.
std::vector<size_t> shown_flat(const Array& a, bool summarise) {
  if (a.ndim() == 1) return shown(a.size(), summarise);
  // The shown positions of every axis, crossed in row order.
  std::vector<size_t> out{0};
  // Each pass turns a position over the axes so far into one that includes axis d. Shape (2, 1000)
  // goes from {0} to {0, 1}, then to 0, 1, 2, 997, 998, 999 and the same six plus 1000.
  for (size_t d = 0; d < a.ndim(); ++d) {
    const size_t n = static_cast<size_t>(a.shape()[d]);
    const auto along = shown(n, summarise);
    std::vector<size_t> next;
    next.reserve(out.size() * along.size());
    for (size_t base : out)
      for (size_t i : along) next.push_back(base * n + i);
    out = std::move(next);
  }
  return out;
}

Text pad_left(const std::string& s, size_t width) {
  Text t = ascii_text(s);
  // Text already wider than the column is left whole, never cut.
  if (t.size() < width) t.insert(0, width - t.size(), U' ');
  return t;
}

Fmt float_formatter(const Array& a, const std::vector<size_t>& idx) {
  std::vector<double> finite;
  bool any_nonfinite = false, neg_inf = false;
  for (size_t i : idx) {
    const double x = a.floats[i];
    if (std::isfinite(x)) {
      finite.push_back(x);
    } else {
      any_nonfinite = true;
      if (std::isinf(x) && x < 0) neg_inf = true;
    }
  }
  bool exp_format = false;
  double max_val = 0, min_val = 0;
  bool have_nonzero = false;
  for (double x : finite) {
    // Zeros have no say in the choice of notation; counted, they would make the minimum 0 and the
    // ratio below a division by zero.
    if (x == 0) continue;
    const double ax = std::fabs(x);
    if (!have_nonzero) {
      max_val = min_val = ax;
      have_nonzero = true;
    } else {
      max_val = std::max(max_val, ax);
      min_val = std::min(min_val, ax);
    }
  }
  // The values 0.5 and 600 have a ratio of 1200, so both are printed with exponents although
  // neither is extreme alone.
  if (have_nonzero && (max_val >= 1e8 || min_val < 0.0001 || max_val / min_val > 1000.)) exp_format = true;

  int pad_l = 0, pad_r = 0, precision = kPrecision, exp_size = -1;
  if (finite.empty()) {
    exp_format = false;
  } else if (exp_format) {
    // The precision shrinks to the longest fraction found, so that a column is no wider than its
    // digits need.
    precision = 0;
    for (double x : finite) {
      const Scientific s = scientific_digits(x, kPrecision);
      const int ed = std::max(2, static_cast<int>(std::to_string(std::abs(s.exp)).size()));
      exp_size = std::max(exp_size, ed);
      precision = std::max(precision, static_cast<int>(s.frac_part.size()));
      pad_l = std::max(pad_l, static_cast<int>(s.int_part.size()));
    }
    // Counts what follows the point: the fraction, "e", the sign and the exponent digits. For
    // 1.5e+10 that is 1 + 2 + 2 = 5.
    pad_r = exp_size + 2 + precision;
  } else {
    for (double x : finite) {
      const Positional p = positional_digits(x, kPrecision);
      pad_l = std::max(pad_l, static_cast<int>(p.int_part.size()));
      pad_r = std::max(pad_r, static_cast<int>(p.frac_part.size()));
    }
  }
  if (any_nonfinite) {
    // A nan or inf may also fill the columns of the point and the fraction, so only the rest must
    // come from the left part. With 1.5 and -inf, pad_r is 1 and offset 2, so pad_l grows from 1
    // to 4 - 2 = 2.
    const int offset = pad_r + 1;
    pad_l = std::max({pad_l, 3 - offset, 3 + (neg_inf ? 1 : 0) - offset});
  }
  // The array is captured by reference and must outlive the formatter; the widths are copies.
  return [&a, exp_format, pad_l, pad_r, precision, exp_size](size_t i) -> Text {
    const double x = a.floats[i];
    if (!std::isfinite(x)) {
      const std::string r = std::isnan(x) ? "nan" : (x < 0 ? "-inf" : "inf");
      return pad_left(r, static_cast<size_t>(pad_l + pad_r + 1));
    }
    if (exp_format) {
      const Scientific s = scientific_digits(x, precision);
      std::string frac = s.frac_part;
      // Exponent form fills short fractions with zeros. The `min` keeps the unsigned subtraction
      // from wrapping.
      frac.append(static_cast<size_t>(precision) - std::min(frac.size(), static_cast<size_t>(precision)), '0');
      std::string e = std::to_string(std::abs(s.exp));
      if (static_cast<int>(e.size()) < exp_size) e.insert(0, static_cast<size_t>(exp_size) - e.size(), '0');
      return pad_left(s.int_part, static_cast<size_t>(pad_l)) +
             ascii_text("." + frac + "e" + (s.exp < 0 ? "-" : "+") + e);
    }
    const Positional p = positional_digits(x, kPrecision);
    Text out = pad_left(p.int_part, static_cast<size_t>(pad_l)) + ascii_text("." + p.frac_part);
    // Positional form fills with spaces instead, so beside 2.25 the value 1.5 is followed by one
    // space and the points line up.
    out.append(static_cast<size_t>(pad_r) - std::min(p.frac_part.size(), static_cast<size_t>(pad_r)), U' ');
    return out;
  };
}

Fmt int_formatter(const Array& a, const std::vector<size_t>& idx) {
  size_t width = 0;
  // The minus sign counts towards the width: -5 and 100 share a width of 3.
  for (size_t i : idx) width = std::max(width, std::to_string(a.ints[i]).size());
  return [&a, width](size_t i) { return pad_left(std::to_string(a.ints[i]), width); };
}

Fmt formatter(const Array& a, const std::vector<size_t>& idx) {
  switch (a.dtype()) {
    // " True" has a leading space to match the five characters of "False".
    case DType::Bool: return [&a](size_t i) { return ascii_text(a.bools[i] ? " True" : "False"); };
    case DType::Int64: return int_formatter(a, idx);
    case DType::Float64: return float_formatter(a, idx);
    // A text at a time: indexing a column kept as Latin-1 would widen all of
    // it, where only the few texts shown are read.
    case DType::Str: return [&a](size_t i) { return text_repr(TextReader(a.texts)[i]); };
    case DType::Object: return [&a](size_t i) { return py_repr_text(a.objects[i]); };
  }
  return [](size_t) { return Text(); };
}

// `s` gathers finished lines and `line` is the one being filled. A word that does not fit starts a
// new line at `next_prefix`, unless the line holds nothing beyond its indent; then an overlong
// word is placed there anyway.
void extend_line(Text& s, Text& line, const Text& word, size_t width, const Text& next_prefix) {
  bool needs_wrap = line.size() + word.size() > width;
  if (line.size() <= next_prefix.size()) needs_wrap = false;  // wrapping would not help
  if (needs_wrap) {
    while (!line.empty() && line.back() == U' ') line.pop_back();
    s += line + U"\n";
    line = next_prefix;
  }
  line += word;
}

// numpy's _formatArray: the last axis wrapped into lines, each axis above it
// one line (and one more blank line per axis below it) per item.
Text format_array(const Array& a, const Fmt& fmt, size_t line_width, const Text& next_prefix, const Text& sep) {
  // The separator without its trailing spaces: ", " becomes ",". For " " the search finds nothing,
  // npos + 1 wraps to 0 and the result is empty.
  const Text sep_r = sep.substr(0, sep.find_last_not_of(U' ') + 1);
  const bool summarise = a.size() > kThreshold;
  // At least one column stays free after each element, for the separator or a closing bracket.
  const size_t sep_len = std::max<size_t>(sep_r.size(), 1);

  // The item of axis `axis` whose first element is at `base`, with the
  // hanging indent `hanging` and `width` left for it.
  std::function<Text(size_t, size_t, const Text&, size_t)> item = [&](size_t axis, size_t base, const Text& hanging,
                                                                      size_t width) -> Text {
    const size_t n = static_cast<size_t>(a.shape()[axis]);
    const size_t stride = a.shape().count(axis + 1);
    // Decided per axis: shape (2, 1001) shows both rows and shortens each of them. The test must
    // agree with `shown`, or elements would be printed that the column widths were not measured
    // on.
    const bool summary = summarise && 2 * kEdgeItems < n;
    const size_t lead = summary ? kEdgeItems : 0;
    // Without a summary the leading loop is empty and the trailing one covers the whole axis. It
    // stops before the last item, which is added on its own because no separator follows it.
    const size_t trail = summary ? kEdgeItems : n;
    Text s;
    if (axis + 1 == a.ndim()) {
      const size_t elem_width = width - sep_len;
      Text line = hanging;
      for (size_t i = 0; i < lead; ++i) {
        extend_line(s, line, fmt(base + i), elem_width, hanging);
        line += sep;
      }
      if (summary) {
        extend_line(s, line, U"...", elem_width, hanging);
        line += sep;
      }
      for (size_t i = trail; i > 1; --i) {
        extend_line(s, line, fmt(base + n - i), elem_width, hanging);
        line += sep;
      }
      extend_line(s, line, fmt(base + n - 1), elem_width, hanging);
      s += line;
    } else {
      const Text inner_hanging = hanging + U" ";
      const size_t inner_width = width - 1;
      // With three dimensions, axis 0 gets two line breaks between items, hence one blank line,
      // and axis 1 gets one.
      const Text line_sep = sep_r + Text(a.ndim() - axis - 1, U'\n');
      auto nested = [&](size_t i) { return item(axis + 1, base + i * stride, inner_hanging, inner_width); };
      for (size_t i = 0; i < lead; ++i) s += hanging + nested(i) + line_sep;
      if (summary) s += hanging + U"..." + line_sep;
      for (size_t i = trail; i > 1; --i) s += hanging + nested(n - i) + line_sep;
      s += hanging + nested(n - 1);
    }
    // The indent is cut off because the caller has already written it, or its own opening text,
    // before this item.
    return bracketed(s.substr(hanging.size()));
  };
  return item(0, 0, next_prefix, line_width);
}

Text array_body(const Array& a, size_t line_width, const Text& next_prefix, const Text& sep) {
  // Must come first: `format_array` reads the item at n - 1, which would wrap on an axis of length
  // 0.
  if (a.size() == 0) return U"[]";
  const auto idx = shown_flat(a, a.size() > kThreshold);
  return format_array(a, formatter(a, idx), line_width, next_prefix, sep);
}

}  // namespace

Text array_str_text(const Array& a) {
  if (a.ndim() == 0) return py_str_text(a.item(0));
  return array_body(a, kLineWidth, U" ", U" ");
}

Text array_repr_text(const Array& a) {
  if (a.ndim() == 0) return U"array(" + py_repr_text(a.item(0)) + U")";
  // The kind is left out where the printed elements show it; an empty array shows none, so it is
  // always named.
  const bool typeless =
      a.size() > 0 && (a.dtype() == DType::Bool || a.dtype() == DType::Int64 || a.dtype() == DType::Float64);
  const Text prefix = U"array(";
  const Text suffix = typeless ? U")" : U",";
  Text lst;
  if (a.size() > 0 || (a.ndim() == 1 && a.shape()[0] == 0)) {
    // The suffix's column is kept free, and the indent of 7 puts continued lines under the first
    // element, past "array(" and the bracket.
    lst = array_body(a, kLineWidth - suffix.size(), Text(prefix.size() + 1, U' '), U", ");
  } else {
    // Empty arrays other than shape (0,) print their shape too, since "[]" alone would not tell
    // (0, 3) from (0,).
    lst = ascii_text("[], shape=" + ufunc::shape_repr({a.shape().begin(), a.shape().size()}));
  }
  Text out = prefix + lst + suffix;
  if (typeless) return out;
  std::string dtype;
  switch (a.dtype()) {
    case DType::Bool: dtype = "bool"; break;
    case DType::Int64: dtype = "int64"; break;
    case DType::Float64: dtype = "float64"; break;
    case DType::Object: dtype = "object"; break;
    case DType::Str: {
      // Starts at 1, so empty texts still give <U1. The width covers the texts left out of a
      // summary as well.
      size_t width = 1;
      const TextReader texts(a.texts);
      for (size_t i = 0; i < texts.size(); ++i) width = std::max(width, texts.length(i));
      dtype = "'<U" + std::to_string(width) + "'";
      break;
    }
  }
  const Text dtype_str = ascii_text("dtype=" + dtype + ")");
  const size_t nl = out.rfind(U'\n');
  // Only the last line matters for whether the dtype still fits beside it.
  const size_t last_len = nl == Text::npos ? out.size() : out.size() - nl - 1;
  // "dtype=object)" has 13 characters and needs a space before it: after a last line of 61 it fits
  // at exactly 75, after 62 it moves to its own line, indented under the bracket.
  if (last_len + dtype_str.size() + 1 > kLineWidth) return out + U"\n" + Text(prefix.size(), U' ') + dtype_str;
  return out + U" " + dtype_str;
}

}  // namespace expr
