// How the date built-ins read a column of dates, whatever form the binding
// gave it, and the element-wise adapter they share on top of it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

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
  DateColumn(const Array& array, bool only_date) : array_(array), only_date_(only_date) {
    if (array.dtype() == DType::Str) {
      texts_.emplace(array.texts);
    } else if (array.dtype() == DType::Object) {
      if (const TextColumn* t = array.objects.host_texts()) {
        texts_.emplace(*t);
        none_ = &array.objects.none_mask();
      } else {
        ordinals_ = array.objects.date_ordinals();
      }
    }
    if (none_ && none_->empty()) none_ = nullptr;
  }
  size_t size() const noexcept { return array_.length(); }
  // The date (or date-time) element i reads as, or none where the cast must decide.
  Value read(size_t i) const {
    if (texts_) {
      if (none_ && (*none_)[i] != 0) return Value();
      return read_compact((*texts_)[i], only_date_);
    }
    if (ordinals_) return ObjectColumn::date_value((*ordinals_)[i]);
    const Value v = array_.item(i);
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
  Value element(size_t i) const { return array_.item(i); }

 private:
  const Array& array_;
  bool only_date_;
  std::optional<TextReader> texts_;
  const BoolVector* none_ = nullptr;
  const ObjectColumn::Ordinals* ordinals_ = nullptr;
};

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
  FunctionRef func = declare(std::move(name), std::move(params), std::move(doc), body);
  Callable impl = [func, body, make_answer, only_date](const Args& args, const Kwargs& kwargs) -> Value {
    return detail::map_call(*func, args, kwargs, [&](const Array& array, size_t n, const BoundArguments& bound) {
      if (array.ndim() != 1)
        return detail::map_items(array, n, [&](const Value& item) { return detail::invoke(body, bound, &item); });
      const DateColumn dates(array, only_date);
      auto answer = make_answer(bound);
      return detail::gather(n, [&](size_t i) -> Value {
        if (const Value d = dates.read(i); !d.is_none()) return answer(d);
        const Value item = dates.element(i);
        return detail::invoke(body, bound, &item);
      });
    });
  };
  return Member{func->name, detail::make_wrapper(func, std::move(impl))};
}

}  // namespace expr::fn::date
