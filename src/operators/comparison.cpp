// The six comparisons: the host's rules between single values, numpy 1.26's
// element-wise rules as soon as an array takes part.
#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/column_reader.hpp"
#include "core/numbers.hpp"
#include "operators/kernels.hpp"

namespace expr::ops {

namespace {

using host::Cmp;

const char* ufunc_name(Cmp c) {
  switch (c) {
    case Cmp::Eq: return "equal";
    case Cmp::Ne: return "not_equal";
    case Cmp::Lt: return "less";
    case Cmp::Le: return "less_equal";
    case Cmp::Gt: return "greater";
    case Cmp::Ge: return "greater_equal";
  }
  return "";
}

struct Compare {
  Cmp cmp;
  const char* name;
  DType loop(const ufunc::Operand& a, const ufunc::Operand& b) const {
    if (a.dtype == DType::Object || b.dtype == DType::Object) return DType::Object;
    const auto p = ufunc::promote(a.dtype, b.dtype);
    if (!p) ufunc::no_loop_classes(name, a.dtype, b.dtype);
    return *p;
  }
  bool operator()(bool x, bool y) const { return host::holds(cmp, x, y); }
  bool operator()(int64_t x, int64_t y) const { return host::holds(cmp, x, y); }
  bool operator()(double x, double y) const { return host::holds(cmp, x, y); }
  bool operator()(TextView x, TextView y) const { return host::holds(cmp, x, y); }
  // numpy's object comparison loop: the host's rich comparison, then its truth.
  bool operator()(const Value& x, const Value& y) const { return truth(compare_values(cmp, x, y)); }
  static Value compare_values(Cmp c, const Value& x, const Value& y);
};

// `f.template operator()<C>()` for the comparison `c`: a loop written once
// runs with its comparison fixed at compile time, no choice per element.
template <class F>
decltype(auto) with_cmp(Cmp c, F&& f) {
  switch (c) {
    case Cmp::Eq: return f.template operator()<Cmp::Eq>();
    case Cmp::Ne: return f.template operator()<Cmp::Ne>();
    case Cmp::Lt: return f.template operator()<Cmp::Lt>();
    case Cmp::Le: return f.template operator()<Cmp::Le>();
    case Cmp::Gt: return f.template operator()<Cmp::Gt>();
    case Cmp::Ge: break;
  }
  return f.template operator()<Cmp::Ge>();
}

// Each x[i] `C` y into out[i]: a function of its own with restrict
// parameters, so that the loop holds its pointers in registers and compares
// in vector registers where the machine has them.
template <Cmp C>
[[gnu::noinline]] void ints_against(const int64_t* __restrict x, int64_t y, uint8_t* __restrict out, size_t n) {
  for (size_t i = 0; i < n; ++i) out[i] = host::holds(C, x[i], y);
}

// The comparison fixed at compile time for the number loops, so that the loop
// over a column holds no choice per element and the compiler can widen it.
template <Cmp C>
struct CompareAs : Compare {
  using Compare::operator();
  bool operator()(int64_t x, int64_t y) const { return host::holds(C, x, y); }
  bool operator()(double x, double y) const { return host::holds(C, x, y); }
};

// The places of an object column kept in a typed form that hold something
// else (None; a float among texts; for floats with NaN for None, each NaN),
// answered one by one as the object loop answers them, in order: the first
// that raises (None ordered against a text) raises as the loop would.
void compare_apart(const ColumnReader& column, const Value& scalar, Cmp c, uint8_t* out) {
  const ObjectColumn& objects = column.array().objects;
  // The other operand as the loop reads it: a numpy scalar as the host's value.
  const Value y = ufunc::object_item(*ufunc::operand(scalar).data, 0);
  const uint8_t* none = column.none_mask();
  const FloatsAmongTexts* floats = column.floats_among();
  const size_t* place = floats ? floats->places.data() : nullptr;
  const size_t* last = floats ? place + floats->places.size() : nullptr;
  const auto one = [&](size_t i) { out[i] = truth(Compare::compare_values(c, objects.get(i), y)); };
  if (none || column.storage() == ColumnReader::Storage::NanFloats) {
    interrupt::in_blocks(column.size(), [&](size_t lo, size_t hi) {
      for (size_t i = lo; i < hi; ++i) {
        const bool among = place != last && *place == i;
        if (among) ++place;
        if (among || column.is_none(i)) one(i);
      }
    });
  } else {
    for (; place != last; ++place) one(*place);
  }
}

// A column of texts kept as Latin-1 (with a few wide texts beside them or not;
// a text array, or an object column of host texts) against one text whose
// every character fits a byte: its texts are compared as bytes, whose order is
// that of their code points, none widened. Null where the operands are no
// such pair.
ArrayRef latin1_against_text(const Value& a, const Value& b, Cmp c) {
  if (!a.is_array() || !b.is_text()) return nullptr;
  const Array& column = a.as_array();
  if (column.ndim() == 0) return nullptr;
  // A text array of any shape, or an object column of host texts (None places
  // and floats among them or not).
  const ColumnReader reader(column, ColumnReader::Items::Flat, ColumnReader::Among::Floats);
  if (!reader.texts()) return nullptr;
  const TextColumn& texts = *reader.text_column();
  const TextColumn::Latin1Views* narrow = texts.latin1();
  const TextColumn::Mixed mixed = texts.mixed();
  if (!narrow && !mixed) return nullptr;
  std::string room;
  std::string_view y;
  if (const std::string_view* bytes = b.latin1_text()) {
    y = *bytes;
  } else {
    const Text& t = b.as_text();
    if (std::any_of(t.begin(), t.end(), [](char32_t ch) { return ch > 0xFF; })) return nullptr;
    room.assign(t.begin(), t.end());
    y = room;
  }
  ArrayRef r = Array::make(DType::Bool, column.shape());
  uint8_t* out = r->bools.data();
  const Latin1View* x = narrow ? narrow->data() : mixed.narrow->data();
  with_cmp(c, [&]<Cmp C>() {
    interrupt::in_blocks(texts.size(), [&](size_t lo, size_t hi) {
      for (size_t i = lo; i < hi; ++i) out[i] = host::holds(C, x[i], y);
    });
  });
  if (mixed) {
    const TextView wide_y = b.as_text();
    for (size_t k = 0; k < mixed.wide->places.size(); ++k)
      out[mixed.wide->places[k]] = host::holds(c, mixed.wide->texts[k], wide_y);
  }
  if (reader.storage() == ColumnReader::Storage::HostTexts) compare_apart(reader, b, c, out);
  return r;
}

// The order of two texts by their code points, whichever form each is kept
// in (Latin-1 bytes or code points): below 0, 0 or above 0.
template <class A, class B>
int code_point_order(const A& a, const B& b) {
  const auto unit = [](auto ch) { return static_cast<char32_t>(static_cast<std::make_unsigned_t<decltype(ch)>>(ch)); };
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k)
    if (unit(a[k]) != unit(b[k])) return unit(a[k]) < unit(b[k]) ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// One side of a comparison of two columns of texts: a text array or an
// object column of host texts (None places and floats among them or not),
// its texts read as Latin-1 bytes or as code points. A mixed column (a few
// wide texts among Latin-1 ones) is no such side.
struct TextsSide {
  const Array* array = nullptr;
  const Latin1View* narrow = nullptr;  // the texts as Latin-1, else
  const TextColumn* texts = nullptr;   // as code points
  const uint8_t* none = nullptr;
  const size_t* among = nullptr;  // the places of the floats among the texts, ascending
  const size_t* among_end = nullptr;

  bool read(const Value& v) {
    if (!v.is_array()) return false;
    const Array& a = v.as_array();
    // Told by its kind before a reader is set up: most columns compared are numbers.
    if (a.ndim() != 1 || (a.dtype() != DType::Str && a.dtype() != DType::Object)) return false;
    const ColumnReader column(a, ColumnReader::Items::FirstAxis, ColumnReader::Among::Floats);
    if (!column.texts() || column.mixed()) return false;
    array = &a;
    if (const TextColumn::Latin1Views* bytes = column.latin1())
      narrow = bytes->data();
    else
      texts = column.text_column();
    none = column.none_mask();
    if (const FloatsAmongTexts* floats = column.floats_among()) {
      among = floats->places.data();
      among_end = among + floats->places.size();
    }
    return true;
  }
  // Whether place i holds no text (asked for ascending places).
  bool apart(size_t i) {
    const bool float_here = among != among_end && *among == i;
    if (float_here) ++among;
    return float_here || (none && none[i]);
  }
  bool has_apart() const noexcept { return none || among != among_end; }
};

// Two columns of texts of one length, one an object column at least: the
// host's comparison of the texts at each place, in their storage; the places
// where either holds something else (None, a float) are answered one by one
// as the object loop answers them, in order, so that the first that raises
// (None ordered against a text) raises as the loop would. Null where the
// operands are no such pair.
ArrayRef texts_against_texts(const Value& a, const Value& b, Cmp c) {
  TextsSide x, y;
  if (!x.read(a) || !y.read(b)) return nullptr;
  if (x.array->dtype() != DType::Object && y.array->dtype() != DType::Object) return nullptr;
  const size_t n = x.array->size();
  if (y.array->size() != n) return nullptr;
  ArrayRef r = Array::make(DType::Bool, x.array->shape());
  uint8_t* out = r->bools.data();
  const bool any_apart = x.has_apart() || y.has_apart();
  const auto item = [](const Array& column, size_t i) { return ufunc::object_item(column, i); };
  const auto each = [&]<Cmp C>(const auto& xt, const auto& yt) {
    interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
      for (size_t i = lo; i < hi; ++i) {
        if (any_apart) {
          const bool x_apart = x.apart(i), y_apart = y.apart(i);
          if (x_apart || y_apart) {
            out[i] = truth(Compare::compare_values(C, item(*x.array, i), item(*y.array, i)));
            continue;
          }
        }
        if constexpr (std::is_same_v<decltype(xt(i)), decltype(yt(i))>)
          out[i] = host::holds(C, xt(i), yt(i));
        else
          out[i] = host::holds(C, code_point_order(xt(i), yt(i)), 0);
      }
    });
  };
  const auto bytes = [](const Latin1View* v) { return [v](size_t i) { return v[i]; }; };
  const auto points = [](const TextColumn* t) { return [t](size_t i) { return (*t)[i]; }; };
  with_cmp(c, [&]<Cmp C>() {
    if (x.narrow && y.narrow)
      each.template operator()<C>(bytes(x.narrow), bytes(y.narrow));
    else if (x.narrow)
      each.template operator()<C>(bytes(x.narrow), points(y.texts));
    else if (y.narrow)
      each.template operator()<C>(points(x.texts), bytes(y.narrow));
    else
      each.template operator()<C>(points(x.texts), points(y.texts));
  });
  return r;
}

// An object column kept as host floats or ints (None places among them or
// not, or floats with NaN for None) against one number: the host's comparison
// of each element with it, on the column's own storage, as the object loop
// reads the number (a numpy number as the host's). Null where the operands
// are no such pair, or the comparison is not exact on doubles (an int beyond
// 2**53 against a float).
ArrayRef numbers_against_number(const Value& a, const Value& b, Cmp c) {
  if (!a.is_array() || a.as_array().dtype() != DType::Object || a.as_array().ndim() != 1) return nullptr;
  const bool float_y = b.is(Kind::Float) || b.is(Kind::NpFloat);
  const bool int_y = b.is(Kind::Int) || b.is(Kind::NpInt) || b.is(Kind::Bool) || b.is(Kind::NpBool);
  if (!float_y && !int_y) return nullptr;
  const ColumnReader column(a.as_array());
  const double* f = column.floats();
  const int64_t* w = column.ints();
  if (!f && !w) return nullptr;
  constexpr int64_t kExact = int64_t{1} << 53;
  const auto exact = [](int64_t v) { return v >= -kExact && v <= kExact; };
  const int64_t yi = int_y ? (b.is(Kind::Bool) || b.is(Kind::NpBool) ? int64_t{b.as_bool()} : b.as_int()) : 0;
  if (f && int_y && !exact(yi)) return nullptr;
  const double yd = float_y ? b.as_float() : static_cast<double>(yi);
  const Value y_item = ufunc::object_item(*ufunc::operand(b).data, 0);
  const size_t n = column.size();
  ArrayRef r = Array::make(DType::Bool, a.as_array().shape());
  uint8_t* out = r->bools.data();
  with_cmp(c, [&]<Cmp C>() {
    interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
      if (f) {
        for (size_t i = lo; i < hi; ++i) out[i] = host::holds(C, f[i], yd);
      } else if (int_y) {
        ints_against<C>(w + lo, yi, out + lo, hi - lo);
      } else {
        for (size_t i = lo; i < hi; ++i)
          out[i] = exact(w[i]) ? host::holds(C, static_cast<double>(w[i]), yd)
                               : truth(Compare::compare_values(C, Value::integer(w[i]), y_item));
      }
    });
  });
  compare_apart(column, b, c, out);
  return r;
}

// An int64 column against one int (the host's or numpy's) that int64 holds:
// a tight loop over the column's ints, which the element-wise driver reads one
// at a time through its views. Null where the operands are no such pair.
ArrayRef ints_against_int(const Value& a, const Value& b, Cmp c) {
  if (!a.is_array() || !(b.is(Kind::Int) || b.is(Kind::NpInt))) return nullptr;
  const Array& column = a.as_array();
  if (column.dtype() != DType::Int64 || column.ndim() == 0) return nullptr;
  const int64_t* x = std::as_const(column).ints.data();
  const int64_t y = b.as_int();
  ArrayRef r = Array::make(DType::Bool, column.shape());
  uint8_t* out = r->bools.data();
  with_cmp(c, [&]<Cmp C>() {
    interrupt::in_blocks(column.size(), [&](size_t lo, size_t hi) { ints_against<C>(x + lo, y, out + lo, hi - lo); });
  });
  return r;
}

Value compare_elementwise(const Value& a, const Value& b, Cmp c) {
  const Compare k{c, ufunc_name(c)};
  return with_cmp(c, [&]<Cmp C>() { return ufunc::binary(a, b, CompareAs<C>{k}); });
}

bool plain_number(const Value& v) {
  return v.is(Kind::Bool) || v.is(Kind::Int) || v.is(Kind::Float) || numbers::is_numpy_number(v);
}

// Text against numbers element-wise: numpy 1.25+ answers "==" with all False and
// "!=" with all True (after checking the shapes broadcast); orderings have no loop.
bool text_against_number(const Value& a, const Value& b, Cmp c, Value& out) {
  // Neither side texts, told without making operands (a host sequence is
  // looked into as the array numpy builds of it).
  const auto may_be_texts = [](const Value& v) {
    return v.is_text() || v.is_sequence() || (v.is_array() && v.array_as_is().dtype() == DType::Str);
  };
  if (!may_be_texts(a) && !may_be_texts(b)) return false;
  ufunc::Operand x = ufunc::operand(a), y = ufunc::operand(b);
  ufunc::settle_unsigned(x, y);
  ufunc::settle_unsigned(y, x);
  const bool numeric_x = numbers::is_numeric_dtype(x.dtype);
  const bool numeric_y = numbers::is_numeric_dtype(y.dtype);
  if (!((x.dtype == DType::Str && numeric_y) || (numeric_x && y.dtype == DType::Str))) return false;
  if (c != Cmp::Eq && c != Cmp::Ne) ufunc::no_loop_classes(ufunc_name(c), x.dtype, y.dtype);
  const ufunc::Shape shape = ufunc::broadcast_shapes(x.shape, y.shape);
  auto r = Array::make(DType::Bool, shape);
  std::fill(r->bools.begin(), r->bools.end(), uint8_t{c == Cmp::Ne});
  out = Value::array(r);
  return true;
}

Cmp reflect(Cmp c) {
  switch (c) {
    case Cmp::Lt: return Cmp::Gt;
    case Cmp::Le: return Cmp::Ge;
    case Cmp::Gt: return Cmp::Lt;
    case Cmp::Ge: return Cmp::Le;
    default: return c;
  }
}

Value host_number(const Value& v) {
  switch (v.kind()) {
    case Kind::NpBool: return Value::boolean(v.as_bool());
    case Kind::NpInt: return Value::integer(v.as_int());
    case Kind::NpFloat: return Value::real(v.as_float());
    default: return v;
  }
}

Value Compare::compare_values(Cmp c, const Value& a, const Value& b) {
  // A host value declines to compare with an array, so the array's reflected
  // comparison answers, its elements on the left (which shows in the messages).
  if (!a.is_array() && !a.is_numpy_scalar() && b.is_array()) return compare_values(reflect(c), b, a);
  if (a.is_array() || b.is_array()) {
    Value special;
    if (text_against_number(a, b, c, special)) return special;
    if (ArrayRef texts = latin1_against_text(a, b, c)) return ufunc::finish(std::move(texts), true);
    if (ArrayRef texts = texts_against_texts(a, b, c)) return ufunc::finish(std::move(texts), true);
    if (ArrayRef ints = ints_against_int(a, b, c)) return ufunc::finish(std::move(ints), true);
    if (ArrayRef numbers = numbers_against_number(a, b, c)) return ufunc::finish(std::move(numbers), true);
    return compare_elementwise(a, b, c);
  }
  // numpy's numbers against numbers compare in numpy (its promotion, its bool_);
  // everything else, numpy.str_ included, as the host compares.
  if (numbers::is_numpy_number(a) || numbers::is_numpy_number(b)) {
    if (plain_number(a) && plain_number(b)) return compare_elementwise(a, b, c);
    // numpy compares its number with a general object as the host number of the
    // same value, reflected when the numpy value is on the right.
    if (!a.is_text() && !b.is_text()) {
      const bool big = a.is(Kind::BigInt) || b.is(Kind::BigInt);
      const bool answer = numbers::is_numpy_number(a) ? host::compare(c, host_number(a), b)
                                                      : host::compare(reflect(c), host_number(b), a);
      return big ? Value::np_bool(answer) : Value::boolean(answer);
    }
  }
  return Value::boolean(host::compare(c, a, b));
}

}  // namespace

Value op_eq(const Value& a, const Value& b) { return Compare::compare_values(Cmp::Eq, a, b); }
Value op_ne(const Value& a, const Value& b) { return Compare::compare_values(Cmp::Ne, a, b); }
Value op_le(const Value& a, const Value& b) { return Compare::compare_values(Cmp::Le, a, b); }
Value op_lt(const Value& a, const Value& b) { return Compare::compare_values(Cmp::Lt, a, b); }
Value op_ge(const Value& a, const Value& b) { return Compare::compare_values(Cmp::Ge, a, b); }
Value op_gt(const Value& a, const Value& b) { return Compare::compare_values(Cmp::Gt, a, b); }

}  // namespace expr::ops
