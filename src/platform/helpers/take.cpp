#include "platform/helpers/take.hpp"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <utility>
#include <vector>

#include "core/interrupt.hpp"
#include "core/numbers.hpp"

namespace expr::helpers {

namespace {

// The texts of `texts` at the flat positions `flat`, in their storage form: a
// Latin-1 column's views picked (still the caller's objects), a mixed one's
// with its few wide texts beside them, and a column of code points sharing its
// blocks.
TextColumn taken_texts(const TextColumn& texts, const std::vector<size_t>& flat) {
  const size_t n = flat.size();
  if (const TextColumn::Latin1Views* narrow = texts.latin1()) {
    TextColumn::Latin1Views picked(n);
    interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
      for (size_t i = lo; i < hi; ++i) picked[i] = (*narrow)[flat[i]];
    });
    // Made from the picked views: an array of texts made first would hold
    // as many empty views for nothing.
    return texts.with_latin1_views(std::move(picked));
  }
  if (const TextColumn::Mixed mixed = texts.mixed()) {
    // Positions mostly ascend (distinct values, a filter): the wide place
    // at or after the last one met is found by a step or two from there,
    // and only a position behind it is searched for.
    const auto& places = mixed.wide->places;
    TextColumn::Latin1Views picked(n);
    TextColumn::WideTexts wide;
    auto next = places.begin();
    interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
      for (size_t i = lo; i < hi; ++i) {
        const size_t from = flat[i];
        picked[i] = (*mixed.narrow)[from];
        if (next != places.begin() && *(next - 1) >= from) next = places.begin();
        for (int step = 0; step < 4 && next != places.end() && *next < from; ++step) ++next;
        if (next != places.end() && *next < from) next = std::lower_bound(next, places.end(), from);
        if (next != places.end() && *next == from) {
          wide.places.push_back(i);
          wide.texts.push_back(mixed.wide->texts[static_cast<size_t>(next - places.begin())]);
          ++next;
        }
      }
    });
    return texts.with_latin1_views(std::move(picked)).with_wide(std::move(wide), nullptr);
  }
  TextColumn out(n);
  out.keep(texts);
  interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) out.set_view(i, texts[flat[i]]);
  });
  return out;
}

// The elements of `from` at the flat positions `flat`, in order.
template <class Vector>
Vector picked(const Vector& from, const std::vector<size_t>& flat) {
  Vector out(flat.size());
  interrupt::in_blocks(flat.size(), [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i) out[i] = from[flat[i]];
  });
  return out;
}

// The floats among picked texts: those at the positions `flat` picks, at
// their new places.
FloatsAmongTexts picked_floats(const FloatsAmongTexts& floats, size_t size, const std::vector<size_t>& flat) {
  BoolVector is_float(size, 0);
  for (size_t place : floats.places) is_float[place] = 1;
  FloatsAmongTexts out;
  interrupt::in_blocks(flat.size(), [&](size_t lo, size_t hi) {
    for (size_t i = lo; i < hi; ++i)
      if (is_float[flat[i]] != 0) [[unlikely]] {
        out.places.push_back(i);
        out.values.push_back(*floats.at(flat[i]));
      }
  });
  return out;
}

// take of a one-dimensional object column kept packed (host floats, ints or
// texts with their None places, floats with NaN for None, date ordinals): the
// same form of the picked elements, no value made per element. Null for a
// column kept otherwise.
ArrayRef take_packed(const ObjectColumn& o, const std::vector<size_t>& flat, const Shape& shape) {
  if (const FloatVector* f = o.nan_floats()) return Array::from_nan_floats(picked(*f, flat), shape);
  if (shape.size() != 1) return nullptr;
  if (const ObjectColumn::Ordinals* d = o.date_ordinals()) return Array::from_date_ordinals(picked(*d, flat));
  const BoolVector& none = o.none_mask();
  auto none_picked = [&] { return none.empty() ? BoolVector() : picked(none, flat); };
  if (const FloatVector* f = o.host_floats()) return Array::from_host_floats(picked(*f, flat), none_picked());
  if (const IntVector* ints = o.host_ints()) return Array::from_host_ints(picked(*ints, flat), none_picked());
  if (const TextColumn* t = o.texts_among_floats()) {
    TextColumn texts = taken_texts(*t, flat);
    if (const FloatsAmongTexts* floats = o.floats_among_texts())
      return Array::from_host_texts(std::move(texts), none_picked(), picked_floats(*floats, o.size(), flat));
    return Array::from_host_texts(std::move(texts), none_picked());
  }
  return nullptr;
}

}  // namespace

ArrayRef take(const Array& a, const std::vector<size_t>& flat, const Shape& shape) {
  const size_t n = flat.size();
  if (a.dtype() == DType::Str) return Array::from_texts(taken_texts(a.texts, flat), shape);
  if (a.dtype() == DType::Object && a.objects.packed())
    if (ArrayRef packed = take_packed(a.objects, flat, shape)) return packed;
  auto out = Array::make(a.dtype(), shape);
  interrupt::in_blocks(n, [&](size_t lo, size_t hi) {
    switch (a.dtype()) {
      case DType::Bool:
        for (size_t i = lo; i < hi; ++i) out->bools[i] = a.bools[flat[i]];
        break;
      case DType::Int64:
        for (size_t i = lo; i < hi; ++i) out->ints[i] = a.ints[flat[i]];
        break;
      case DType::Float64:
        for (size_t i = lo; i < hi; ++i) out->floats[i] = a.floats[flat[i]];
        break;
      case DType::Str: break;
      case DType::Object:
        // Each picked element read alone: a column kept packed builds no value for the others.
        for (size_t i = lo; i < hi; ++i) out->objects[i] = a.objects.get(flat[i]);
        break;
    }
  });
  return out;
}

ArrayRef take_rows(const Array& a, const std::vector<size_t>& rows) {
  if (a.ndim() <= 1) return take(a, rows, {static_cast<int64_t>(rows.size())});
  Shape shape = a.shape();
  shape[0] = static_cast<int64_t>(rows.size());
  return take_blocks(a, rows, a.shape().count(1), shape);
}

ArrayRef take_blocks(const Array& a, const std::vector<size_t>& blocks, size_t size, const Shape& shape) {
  std::vector<size_t> flat;
  flat.reserve(blocks.size() * size);
  interrupt::Meter meter;
  for (size_t b : blocks) {
    meter.add(size + 1);
    append_row(flat, b, size);
  }
  return take(a, flat, shape);
}

ArrayRef take_row_range(const Array& a, size_t start, size_t count) {
  const size_t cols = a.ndim() >= 1 ? a.shape().count(1) : 1;
  const auto copied = [&](const auto& column, auto& into) {
    const auto* from = column.data() + start * cols;
    auto* to = into.data();
    interrupt::in_blocks(count * cols, [&](size_t lo, size_t hi) { std::copy(from + lo, from + hi, to + lo); });
  };
  if (a.ndim() >= 1 && numbers::is_numeric_dtype(a.dtype())) {
    Shape shape = a.shape();
    shape[0] = static_cast<int64_t>(count);
    ArrayRef out = Array::make(a.dtype(), shape);
    if (a.dtype() == DType::Float64)
      copied(a.floats, out->floats);
    else if (a.dtype() == DType::Int64)
      copied(a.ints, out->ints);
    else
      copied(a.bools, out->bools);
    return out;
  }
  std::vector<size_t> rows(count);
  std::iota(rows.begin(), rows.end(), start);
  return take_rows(a, rows);
}

void append_row(std::vector<size_t>& flat, size_t row, size_t cols) {
  interrupt::in_blocks(cols, [&](size_t lo, size_t hi) {
    for (size_t c = lo; c < hi; ++c) flat.push_back(row * cols + c);
  });
}

}  // namespace expr::helpers
