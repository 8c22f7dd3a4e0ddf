// The date column reader of the date module's built-ins, and the column
// paths over it.
#pragma once

#include <optional>

#include "core/array_build.hpp"
#include "core/column_reader.hpp"
#include "core/dates.hpp"
#include "core/python_semantics.hpp"
#include "functions/framework/declare.hpp"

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

// The column path of a built-in whose first parameter is a date, which the
// body casts itself: for a one-dimensional array, the call's state is made
// once with `make_answer(bound)` (a calendar snapshot, a checked format), and
// each readable element answered with that state, every other element left to
// the body, in order, so that the cast's warnings are the same as a call per
// element would log. `answer(date)` must give what the body gives for that date.
template <class MakeAnswer>
auto read_as_dates(bool only_date, MakeAnswer make_answer) {
  return column_path([only_date, make_answer](const Array& array, const auto& items) -> ArrayRef {
    if (array.ndim() != 1) return nullptr;
    const DateColumn dates(array, only_date);
    auto answer = make_answer(items.bound());
    return gather(dates.size(), [&](size_t i) -> Value {
      if (const Value d = dates.read(i); !d.is_none()) return answer(d);
      return items(i);
    });
  });
}

// read_as_dates for a built-in whose answer to a date is a one-byte text:
// `make_write(bound)` gives the call's `write(date, texts)`, which writes that
// answer into the one writer of text answers (a room it fills, or a text) and
// must write what the body answers for the date. The answers are written
// straight into a column of one-byte texts, None places kept as a mask; every
// other element goes to the body, in order.
template <class MakeWrite>
auto written_from_dates(bool only_date, MakeWrite make_write) {
  return column_path([only_date, make_write](const Array& array, const auto& items) -> ArrayRef {
    if (array.ndim() != 1) return nullptr;
    const DateColumn dates(array, only_date);
    auto write = make_write(items.bound());
    return gather_texts(dates.size(), [&](size_t i, TextAnswers& texts) {
      if (const Value d = dates.read(i); !d.is_none()) return write(d, texts);
      texts.value(items(i));
    });
  });
}

}  // namespace expr::fn::date
