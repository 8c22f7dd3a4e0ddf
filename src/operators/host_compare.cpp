// The host's comparison of single values.
#include <cmath>

#include "core/bigint.hpp"
#include "operators/host.hpp"

namespace expr::ops::host {

const char* cmp_symbol(Cmp c) noexcept {
  switch (c) {
    case Cmp::Eq: return "==";
    case Cmp::Ne: return "!=";
    case Cmp::Lt: return "<";
    case Cmp::Le: return "<=";
    case Cmp::Gt: return ">";
    case Cmp::Ge: return ">=";
  }
  return "";
}

namespace {

bool is_floating(const Value& v) { return v.is(Kind::Float) || v.is(Kind::NpFloat); }

// Sign of (integer - double), exactly, for a finite or infinite double.
int cmp_int_double(const Value& i, double d) {
  if (i.is(Kind::Int) || i.is(Kind::NpInt)) {
    const int64_t x = i.as_int();
    constexpr int64_t kExact = int64_t{1} << 53;
    if (x >= -kExact && x <= kExact) {
      const double xd = static_cast<double>(x);
      return xd < d ? -1 : (xd > d ? 1 : 0);
    }
  }
  const BigInt x = to_big(i);
  const int r = mpz_cmp_d(x.get_mpz_t(), d);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int64_t instant(const Value& v) {
  if (v.is(Kind::DateTime)) return v.as_datetime().micros;
  return (int64_t{v.as_date().ordinal} - 1) * dt::kMicrosPerDay;
}

bool numeric_compare(Cmp c, const Value& a, const Value& b) {
  if (is_floating(a) || is_floating(b)) {
    const double fa = is_floating(a) ? a.as_float() : 0.0;
    const double fb = is_floating(b) ? b.as_float() : 0.0;
    if ((is_floating(a) && std::isnan(fa)) || (is_floating(b) && std::isnan(fb))) return c == Cmp::Ne;
    if (is_floating(a) && is_floating(b)) return holds(c, fa, fb);
    const int s = is_floating(a) ? -cmp_int_double(b, fa) : cmp_int_double(a, fb);
    return holds(c, s, 0);
  }
  int64_t x, y;
  auto small = [](const Value& v, int64_t& out) {
    if (v.is(Kind::Int) || v.is(Kind::NpInt)) {
      out = v.as_int();
      return true;
    }
    if (v.is(Kind::Bool) || v.is(Kind::NpBool)) {
      out = v.as_bool();
      return true;
    }
    return false;
  };
  if (small(a, x) && small(b, y)) return holds(c, x, y);
  return holds(c, cmp(to_big(a), to_big(b)), 0);
}

}  // namespace

bool compare(Cmp c, const Value& a, const Value& b) {
  if (a.is_number() && b.is_number()) return numeric_compare(c, a, b);
  if (a.is_text() && b.is_text()) return holds(c, a.as_text(), b.as_text());
  const bool equality = c == Cmp::Eq || c == Cmp::Ne;
  // A caller's object of a kind the engine has none for compares as the host compares it.
  for (const Value* v : {&a, &b})
    if (v->is(Kind::Opaque) && v->as_opaque().reader)
      return v->as_opaque().reader->compare(a, b, static_cast<HostReader::Comparison>(static_cast<int>(c)));
  // A date stands for the midnight (UTC) that begins it, so dates and date-times
  // compare as instants.
  if (a.is_date_like() && b.is_date_like()) return holds(c, instant(a), instant(b));
  if (a.kind() == b.kind()) {
    switch (a.kind()) {
      case Kind::None:
        if (equality) return c == Cmp::Eq;
        break;
      case Kind::Time: return holds(c, a.as_time(), b.as_time());
      case Kind::List:
      case Kind::Tuple:
      case Kind::Dict:
        if (equality) return py_equal(a, b) == (c == Cmp::Eq);
        break;
      case Kind::Opaque:
        if (equality) return (a.identity() == b.identity()) == (c == Cmp::Eq);
        break;
      default: break;
    }
  }
  // Kinds without a comparison of their own: equality falls back to identity,
  // which values of different kinds never share.
  if (equality) return c == Cmp::Ne;
  type_error(std::string("'") + cmp_symbol(c) + "' not supported between instances of '" + py_tp_name(a) + "' and '" +
             py_tp_name(b) + "'");
}

}  // namespace expr::ops::host
