/*
 * Converts volatilities to normal value at risk and expected shortfall and back, annualizes them,
 * and maps signed values onto two limits. Each conversion first reduces its parameters to a
 * Scaling, a form and one factor, which scaled then applies to a number or to a whole array in one
 * loop. Bad parameters are therefore reported before the values are looked at. scale works apart
 * from this, since its mapping depends on the extremes of the data and needs a pass to find them.
 */
#include "platform/helpers/mathematical_risk.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/float_format.hpp"
#include "core/numbers.hpp"
#include "core/python_semantics.hpp"
#include "core/text/text.hpp"
#include "core/text/text_number.hpp"
#include "core/text/text_repr.hpp"
#include "core/vector_clones.hpp"

namespace expr::helpers::mathematical {

namespace {

const Array& numeric_array(const Value& value) {
  const Array& a = value.as_array();
  if (!numbers::is_numeric_dtype(a.dtype()))
    type_error(std::string("expected a numeric array, not one of ") + dtype_name(a.dtype()));
  return a;
}

// f applied to every element, as float64: a scalar gives a numpy float64.
template <class F>
Value map_floats(const Value& value, F f) {
  if (!value.is_array()) {
    if (!value.is_number()) type_error("expected a number or a numeric array, not '" + py_type_name(value) + "'");
    return Value::np_float(f(numbers::as_double(value)));
  }
  const Array& a = numeric_array(value);
  ArrayRef out = Array::make(DType::Float64, a.shape());
  const size_t n = a.size();
  if (a.dtype() == DType::Float64) {
    for (size_t i = 0; i < n; ++i) out->floats[i] = f(a.floats[i]);
  } else {
    for (size_t i = 0; i < n; ++i) out->floats[i] = f(numbers::element_as_double(a, i));
  }
  return Value::array(out);
}

// The confidence level in (0, 1) that a text (or a number) names.
double read_confidence(const Value& confidence) {
  // A float's text reads back as the float itself: no text made for a level
  // in range (a fixed cost that showed beside a vector loop over 10**5 numbers).
  if (confidence.is_floating()) {
    // A float out of range, NaN included, goes on to the text path below, which words the error.
    const double c = confidence.as_float();
    if (c > 0.0 && c < 1.0) return c;
  }
  const Text text = confidence.is_text() ? confidence.as_text() : py_str_text(confidence);
  const auto shown = [&text] { return text_to_utf8(text_repr(text)); };
  double c = std::numeric_limits<double>::quiet_NaN();
  try {
    c = float_from_text(text);
  } catch (const PyError&) {
    value_error("The confidence level must be a number between 0 and 1, not " + shown() + ".");
  }
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too.
  if (!(c > 0.0 && c < 1.0))
    value_error("The confidence level must lie strictly between 0 and 1, not " + shown() + ".");
  return c;
}

void require_positive_days(const char* name, double days) {
  if (!(std::isfinite(days) && days > 0.0))
    value_error(std::string(name) + " must be a positive number of days, not " + float_repr(days) + ".");
}

void require_finite_limit(const char* name, double limit) {
  if (!std::isfinite(limit))
    value_error(std::string(name) + " must be a finite number, not " + float_repr(limit) + ".");
}

// Minimum and maximum of one part of the values.
struct Range {
  // The bounds start reversed, so the first value added sets both.
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void add(double x) {
    low = x < low ? x : low;
    high = x > high ? x : high;
  }
};

}  // namespace

// Inverse of the standard normal distribution function, by a ratio of two polynomials chosen from
// three ranges of p. It needs p strictly between 0 and 1, which read_confidence ensures for the
// callers here; at 0 or 1 the logarithm or the ratio would no longer be finite. For p = 0.975, q
// is 0.475, so the tail branch runs with r = sqrt(-log(0.025)), about 1.92, and the result is
// about 1.96.
double normal_quantile(double p) {
  const double q = p - 0.5;
  if (std::fabs(q) <= 0.425) {
    // 0.180625 is 0.425 squared, so r runs from 0 at the edges of the central range to 0.180625 in
    // its middle. The factor q in the numerator gives the sign, and an exact 0 at p = 0.5.
    const double r = 0.180625 - q * q;
    const double num =
        (((((((2.5090809287301226727e+3 * r + 3.3430575583588128105e+4) * r + 6.7265770927008700853e+4) * r +
             4.5921953931549871457e+4) *
                r +
            1.3731693765509461125e+4) *
               r +
           1.9715909503065514427e+3) *
              r +
          1.3314166789178437745e+2) *
             r +
         3.3871328727963666080e+0) *
        q;
    const double den =
        (((((((5.2264952788528545610e+3 * r + 2.8729085735721942674e+4) * r + 3.9307895800092710610e+4) * r +
             2.1213794301586595867e+4) *
                r +
            5.3941960214247511077e+3) *
               r +
           6.8718700749205790830e+2) *
              r +
          4.2313330701600911252e+1) *
             r +
         1.0);
    return num / den;
  }
  // The curve is symmetric, so both tails are computed from the smaller probability and the sign
  // is put back at the end.
  double r = q <= 0.0 ? p : 1.0 - p;
  r = std::sqrt(-std::log(r));
  double num, den;
  // r is 5 where the tail probability is exp(-25), about 1.4e-11; farther out the other pair of
  // polynomials takes over.
  if (r <= 5.0) {
    r = r - 1.6;
    num = (((((((7.7454501427834140764e-4 * r + 2.2723844989269184583e-2) * r + 2.4178072517745061177e-1) * r +
               1.2704582524523683826e+0) *
                  r +
              3.6478483247632045960e+0) *
                 r +
             5.7694972214606914055e+0) *
                r +
            4.6303378461565452959e+0) *
               r +
           1.4234371107496835773e+0);
    den = (((((((1.0507500716444168432e-9 * r + 5.4759380849953449460e-4) * r + 1.5198666563616457197e-2) * r +
               1.4810397642748007459e-1) *
                  r +
              6.8976733498510000455e-1) *
                 r +
             1.6763848301838038494e+0) *
                r +
            2.0531916266377588219e+0) *
               r +
           1.0);
  } else {
    r = r - 5.0;
    num = (((((((2.0103343992922881327e-7 * r + 2.7115555687434875782e-5) * r + 1.2426609473880784386e-3) * r +
               2.6532189526576123093e-2) *
                  r +
              2.9656057182850489123e-1) *
                 r +
             1.7848265399172913358e+0) *
                r +
            5.4637849111641143699e+0) *
               r +
           6.6579046435011037772e+0);
    den = (((((((2.0442631033899397856e-15 * r + 1.4215117583164458887e-7) * r + 1.8463183175100546818e-5) * r +
               7.8686913114561325910e-4) *
                  r +
              1.4875361290850614853e-2) *
                 r +
             1.3692988092273580531e-1) *
                r +
            5.9983220655588793769e-1) *
               r +
           1.0);
  }
  const double x = num / den;
  return q < 0.0 ? -x : x;
}

double normal_density(double x) {
  constexpr double tau = 6.283185307179586;
  return std::exp(x * x / -2.0) / std::sqrt(tau);
}

namespace {

// The three forms' loops, at the machine's widest vectors (numpy's `r * z`
// runs at them too); -(x * f), not x * -f, as the conversions are written.
EXPR_VECTOR_CLONES void times(const double* __restrict in, double* __restrict out, size_t n, double f) {
  for (size_t i = 0; i < n; ++i) out[i] = in[i] * f;
}
EXPR_VECTOR_CLONES void negated_times(const double* __restrict in, double* __restrict out, size_t n, double f) {
  for (size_t i = 0; i < n; ++i) out[i] = -(in[i] * f);
}
// Divides instead of multiplying by 1 / f, which would round twice and could change the last
// digit.
EXPR_VECTOR_CLONES void negated_over(const double* __restrict in, double* __restrict out, size_t n, double f) {
  for (size_t i = 0; i < n; ++i) out[i] = -(in[i] / f);
}

}  // namespace

Value scaled(const Value& value, const Scaling& scaling) {
  if (!value.is_array()) {
    if (!value.is_number()) type_error("expected a number or a numeric array, not '" + py_type_name(value) + "'");
    const double x = numbers::as_double(value);
    double answer = 0.0;
    // A single number takes the same loop as an array, with n = 1, so both follow one formula.
    scaling.map(&x, &answer, 1);
    return Value::np_float(answer);
  }
  const Array& a = numeric_array(value);
  ArrayRef out = Array::make(DType::Float64, a.shape());
  const size_t n = a.size();
  if (n == 0) return Value::array(out);
  double* answers = out->floats.data();
  if (a.dtype() == DType::Float64) {
    scaling.map(a.floats.data(), answers, n);
  } else {
    // The loops read plain doubles, so elements of other dtypes are converted into a temporary
    // array first.
    std::vector<double> elements(n);
    for (size_t i = 0; i < n; ++i) elements[i] = numbers::element_as_double(a, i);
    scaling.map(elements.data(), answers, n);
  }
  return Value::array(out);
}

// The loops take their pointers as __restrict, so in and out must not overlap; out needs room for
// n values.
void Scaling::map(const double* in, double* out, size_t n) const {
  switch (form) {
    case Form::Times: times(in, out, n, factor); break;
    case Form::NegatedTimes: negated_times(in, out, n, factor); break;
    case Form::NegatedOver: negated_over(in, out, n, factor); break;
  }
}

Scaling vol_to_var_scaling(const Value& confidence) {
  // Above confidence 0.5 the quantile is positive, so a positive volatility gives a negative
  // result: at 0.95 the factor is about 1.645 and 0.2 becomes about -0.329. Below 0.5 the sign
  // turns.
  return {Scaling::Form::NegatedTimes, normal_quantile(read_confidence(confidence))};
}

Scaling vol_to_cvar_scaling(const Value& confidence) {
  const double c = read_confidence(confidence);
  // The mean of a standard normal beyond its c quantile is the density there over the tail
  // probability. At 0.95 that is about 0.1031 / 0.05 = 2.063, so a volatility of 0.2 becomes about
  // -0.413.
  return {Scaling::Form::NegatedTimes, normal_density(normal_quantile(c)) / (1.0 - c)};
}

Scaling var_to_vol_scaling(const Value& confidence) {
  const double z = normal_quantile(read_confidence(confidence));
  // An exact comparison is enough, since normal_quantile returns exactly 0 at 0.5. Without it the
  // division in negated_over would give infinities or NaN.
  if (z == 0.0)
    value_error("The value at risk at confidence 0.5 is zero for every volatility: it cannot be turned back into one.");
  return {Scaling::Form::NegatedOver, z};
}

Scaling annualize_scaling(double horizon, double year_base) {
  require_positive_days("horizon", horizon);
  require_positive_days("year_base", year_base);
  // Volatility grows with the square root of time: a horizon of 10 days in a year of 250 gives
  // sqrt(25) = 5, so 0.02 becomes 0.1.
  return {Scaling::Form::Times, std::sqrt(year_base / horizon)};
}

Value vol_to_var(const Value& value, const Value& confidence) { return scaled(value, vol_to_var_scaling(confidence)); }
Value vol_to_cvar(const Value& value, const Value& confidence) {
  return scaled(value, vol_to_cvar_scaling(confidence));
}
Value var_to_vol(const Value& value, const Value& confidence) { return scaled(value, var_to_vol_scaling(confidence)); }
Value annualize(const Value& value, double horizon, double year_base) {
  return scaled(value, annualize_scaling(horizon, year_base));
}

Value scale(const Value& value, double lower, double upper) {
  require_finite_limit("lower_limit", lower);
  require_finite_limit("upper_limit", upper);
  if (!value.is_array()) {
    // A single number has no range to be placed in, so it goes straight to the limit of its sign,
    // zero to the upper one; NaN stays NaN.
    return map_floats(value, [lower, upper](double x) { return std::isnan(x) ? x : x >= 0.0 ? upper : lower; });
  }
  // Two passes: the parts' ranges, then the mapping.
  const Array& a = numeric_array(value);
  // Zero, -0.0 included, belongs to the positive part, and NaN to neither, so it does not disturb
  // the extremes.
  Range positive, negative;
  for (size_t i = 0; i < a.size(); ++i) {
    const double x = numbers::element_as_double(a, i);
    if (x >= 0.0) positive.add(x);
    if (x < 0.0) negative.add(x);
  }
  // A part with one distinct value has span 0 and maps to its limit, which avoids 0 / 0. The span
  // of a part without values is minus infinity, but then no element reaches the branch that uses
  // it.
  const double positive_span = positive.high - positive.low;
  const double negative_span = negative.high - negative.low;
  // Adding 0.0 turns the -0.0 of a zero share of a negative limit into 0.0.
  return map_floats(value, [&](double x) {
    // The parts are stretched separately, each from 0 at its value nearest zero to its limit at
    // the farthest. With limits -1 and 1, the values -4, -1, 2, 3 and 6 become -1, 0, 0, 0.25 and
    // 1.
    if (x >= 0.0) return positive_span == 0.0 ? upper : (x - positive.low) / positive_span * upper + 0.0;
    if (x < 0.0) return negative_span == 0.0 ? lower : (negative.high - x) / negative_span * lower + 0.0;
    return x;
  });
}

}  // namespace expr::helpers::mathematical
