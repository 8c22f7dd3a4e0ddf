// How the date built-ins read a column of dates, whatever form the binding
// gave it, and the element-wise adapter they share on top of it.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/array_build.hpp"
#include "core/column_reader.hpp"
#include "core/text.hpp"
#include "functions/declare.hpp"

namespace expr::fn::date {

// The dates of a one-dimensional array: a text array (one-byte or wide
// texts), an object column of texts with its None places, a column of date
// ordinals, or any other array, whose elements are then read one by one.
// `read(i)` is what the date cast answers for a readable element, found
// without a value per element; every other element (None, an unreadable
// text, a value of another kind) is left to the cast itself, which alone
// knows its warning.
class DateColumn {
 public:
  // `only_date` reduces a date-time to its date, as the cast's flag does.
  DateColumn(const Array& array, bool only_date) : column_(array), only_date_(only_date) {}
  size_t size() const noexcept { return column_.size(); }
  // How the column holds its elements, for a built-in that reads them in their storage.
  const ColumnReader& column() const noexcept { return column_; }
  // The date (or date-time) element i reads as, or none where the cast must decide.
  Value read(size_t i) const {
    switch (column_.storage()) {
      case ColumnReader::Storage::Texts:
      case ColumnReader::Storage::HostTexts:
        if (column_.is_none(i)) return Value();
        // One-byte texts are read as their bytes, never widened.
        if (const TextColumn::Latin1Views* bytes = column_.latin1()) return read_compact((*bytes)[i], only_date_);
        return read_compact((*column_.text_column())[i], only_date_);
      case ColumnReader::Storage::Dates: return ObjectColumn::date_value(column_.dates()[i]);
      default: break;
    }
    const Value v = element(i);
    if (v.is_text()) return read_compact(v.as_text(), only_date_);
    if (v.is(Kind::Date)) return v;
    if (v.is(Kind::DateTime)) return only_date_ ? Value::date(v.as_datetime().date()) : v;
    return Value();
  }
  // The date element i reads as, for a column read with `only_date`.
  std::optional<dt::Date> date(size_t i) const {
    const Value d = read(i);
    return d.is_none() ? std::nullopt : std::optional<dt::Date>(d.as_date());
  }
  // Element i as a call per element gets it.
  Value element(size_t i) const { return column_.array().item(i); }

 private:
  ColumnReader column_;
  bool only_date_;
};

namespace detail_dates {

// The element-wise wrapper of a built-in whose first parameter is a date:
// `body` answers one element, casting it itself, and every array but a
// one-dimensional one item by item. A one-dimensional array is answered by
// `on_column(dates, bound, each)` with the other arguments bound once, where
// `each(i)` is `body`'s answer to element i, for the elements the column
// cannot read as dates.
template <class Body, class OnColumn>
Member on_date_columns(std::string name, std::vector<Param> params, std::string doc, bool only_date, Body body,
                       OnColumn on_column) {
  FunctionRef func = declare(std::move(name), std::move(params), std::move(doc), body);
  Callable impl = [func, body, on_column, only_date](const Args& args, const Kwargs& kwargs) -> Value {
    return detail::map_call(*func, args, kwargs, [&](const Array& array, size_t n, const BoundArguments& bound) {
      if (array.ndim() != 1)
        return detail::map_items(array, n, [&](const Value& item) { return detail::invoke(body, bound, &item); });
      const DateColumn dates(array, only_date);
      const auto each = [&](size_t i) {
        const Value item = dates.element(i);
        return detail::invoke(body, bound, &item);
      };
      return on_column(dates, bound, each);
    });
  };
  return Member{func->name, detail::make_wrapper(func, std::move(impl))};
}

}  // namespace detail_dates

// The element-wise wrapper of a built-in whose first parameter is a date.
// `body` answers one element, casting it itself; for a one-dimensional array
// the wrapper binds the other arguments once, makes the call's state once
// with `make_answer(bound)` (a calendar snapshot, a checked format), and
// answers each readable element with that state, leaving every other element
// to `body`, in order, so that the cast's warnings are the same as a call per
// element would log. `answer(date)` must give what `body` gives for that date.
template <class Body, class MakeAnswer>
Member vectorized_on_dates(std::string name, std::vector<Param> params, std::string doc, bool only_date, Body body,
                           MakeAnswer make_answer) {
  return detail_dates::on_date_columns(
      std::move(name), std::move(params), std::move(doc), only_date, std::move(body),
      [make_answer](const DateColumn& dates, const BoundArguments& bound, const auto& each) {
        auto answer = make_answer(bound);
        return detail::gather(dates.size(), [&](size_t i) -> Value {
          if (const Value d = dates.read(i); !d.is_none()) return answer(d);
          return each(i);
        });
      });
}

namespace detail_dates {

// The bytes of a text whose characters all lie below U+0100, else false.
inline bool latin1_bytes(TextView t, std::string& out) {
  out.resize(t.size());
  for (size_t k = 0; k < t.size(); ++k) {
    if (t[k] > 0xff) return false;
    out[k] = static_cast<char>(t[k]);
  }
  return true;
}

inline Text widened(Latin1View bytes) {
  Text t(bytes.size(), U'\0');
  widen_latin1(bytes, t.data());
  return t;
}

// The texts `produce(i, room)` answers for i in [0, n), gathered as
// detail::gather gathers them. `produce` writes a one-byte answer into `room`
// and gives none, or gives the answer as a value (None, or what a call per
// element answers); the one-byte texts go straight into a Latin-1 column, the
// None places into a mask, and only a value of another kind makes the results
// values.
template <class Produce>
ArrayRef gather_latin1(size_t n, const Produce& produce) {
  TextColumnBuilder<char> texts(n, n * 10);
  BoolVector none;
  std::string room;
  size_t nones = 0;
  for (size_t i = 0; i < n; ++i) {
    interrupt::at_call(i);
    room.clear();
    const std::optional<Value> r = produce(i, room);
    if (r) {
      if (r->is_none()) {
        if (none.empty()) none.assign(n, 0);
        none[i] = 1;
        ++nones;
        room = "None";
      } else if (!(r->is(Kind::Str) && latin1_bytes(r->as_text(), room))) {
        // A value of another kind: the results so far and from here on as values.
        ArrayCollector results(n);
        for (size_t k = 0; k < i; ++k)
          results.add(!none.empty() && none[k] ? Value() : Value::str(widened(texts.text(k))));
        results.add(*r);
        for (++i; i < n; ++i) {
          interrupt::at_call(i);
          room.clear();
          const std::optional<Value> v = produce(i, room);
          results.add(v ? *v : Value::str(widened(room)));
        }
        return results.finish();
      }
    }
    std::memcpy(texts.extend(room.size()), room.data(), room.size());
    texts.end_text();
  }
  if (nones == n) {
    ArrayCollector results(n);
    for (size_t k = 0; k < n; ++k) results.add(Value());
    return results.finish();
  }
  return none.empty() ? Array::from_texts(texts.finish()) : Array::from_host_texts(texts.finish(), std::move(none));
}

}  // namespace detail_dates

// vectorized_on_dates for a built-in whose answer to a date is a one-byte
// text: `make_write(bound)` gives the call's `write(date, bytes)`, which
// appends that answer to `bytes` and must write what `body` answers for the
// date. The answers are written straight into a column of one-byte texts,
// None places kept as a mask; every other element goes to `body`, in order.
template <class Body, class MakeWrite>
Member texts_on_dates(std::string name, std::vector<Param> params, std::string doc, bool only_date, Body body,
                      MakeWrite make_write) {
  return detail_dates::on_date_columns(
      std::move(name), std::move(params), std::move(doc), only_date, std::move(body),
      [make_write](const DateColumn& dates, const BoundArguments& bound, const auto& each) {
        auto write = make_write(bound);
        return detail_dates::gather_latin1(dates.size(), [&](size_t i, std::string& room) -> std::optional<Value> {
          if (const Value d = dates.read(i); !d.is_none()) {
            write(d, room);
            return std::nullopt;
          }
          return each(i);
        });
      });
}

}  // namespace expr::fn::date
