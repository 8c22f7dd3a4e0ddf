#include <algorithm>

#include "core/array_build.hpp"
#include "core/array_cast.hpp"
#include "core/column_reader.hpp"
#include "core/interrupt.hpp"
#include "core/python_semantics.hpp"
#include "core/text/text_answers.hpp"
#include "core/ufunc.hpp"
#include "functions/framework/string_vectorize.hpp"

namespace expr::fn {

namespace {

// `a`'s elements as the values of a new object array of `shape`, their kind
// decided once: a call and a switch per element cost as much as the writes.
ArrayRef to_objects(const Array& a, std::vector<int64_t> shape) {
  auto out = Array::make(DType::Object, std::move(shape));
  ObjectColumn::Values& values = out->objects.values();
  const auto fill = [&](const auto& item) {
    for (size_t i = 0; i < a.size(); ++i) {
      interrupt::at(i);
      values[i] = item(i);
    }
  };
  switch (a.dtype()) {
    case DType::Bool: fill([&](size_t i) { return Value::boolean(a.bools[i] != 0); }); break;
    case DType::Int64: fill([&](size_t i) { return Value::integer(a.ints[i]); }); break;
    case DType::Float64: fill([&](size_t i) { return Value::real(a.floats[i]); }); break;
    default: fill([&](size_t i) { return ufunc::object_item(a, i); });
  }
  return out;
}

// Writes the text of `v` as the next answer: a text as it is (one byte a
// character where it is so), any other value its str().
void text_form(TextAnswers& out, const Value& v) {
  if (!v.is_text()) return out.text(py_str_text(v));
  if (const std::string_view* bytes = v.latin1_text()) return out.latin1(*bytes);
  out.text(v.as_text());
}

// Room for the text forms of `values`, written one after another: each
// text's own length, a short guess for any other value.
size_t text_form_bytes(const std::vector<Value>& values) {
  size_t bytes = 0;
  for (const Value& v : values) bytes += v.is_text() ? v.text_size() : 8;
  return bytes;
}

ArrayRef to_texts(const Array& objects) {  // after the operation: the default among its results
  TextAnswers texts(objects.size());
  texts.reserve(text_form_bytes(objects.objects));
  for (size_t i = 0; i < objects.objects.size(); ++i) {
    interrupt::at(i);
    text_form(texts, objects.objects[i]);
  }
  return Array::from_texts(texts.texts(), objects.shape());
}

// One dimension's length in numpy's boolean-index error, 1 past the last.
std::string dimension_text(const std::vector<int64_t>& shape, size_t axis) {
  return axis < shape.size() ? std::to_string(shape[axis]) : "1";
}

// `result` as objects with the default at each place `mask` sets (every
// place of a single input), as numpy's masked assignment writes it.
template <class Mask>
Value with_default(const ArrayRef& result, const Shape& input_shape, const Mask& mask, const Value& default_value,
                   bool single, bool result_single) {
  ArrayRef out = to_objects(*result, result->shape());
  if (single) {
    // A zero-dimensional mask selects every element of the result.
    for (size_t i = 0; i < out->objects.size(); ++i) {
      interrupt::at(i);
      out->objects[i] = default_value;
    }
  } else {
    if (out->shape() != input_shape) {
      const std::vector<int64_t> in(input_shape), got(out->shape());
      size_t axis = 0;
      while (axis < in.size() && dimension_text(got, axis) == dimension_text(in, axis)) ++axis;
      index_error("boolean index did not match indexed array along dimension " + std::to_string(axis) +
                  "; dimension is " + dimension_text(got, axis) + " but corresponding boolean dimension is " +
                  dimension_text(in, axis));
    }
    for (size_t i = 0; i < mask.size(); ++i) {
      interrupt::at(i);
      if (mask[i]) out->objects[i] = default_value;
    }
  }
  const ArrayRef answer = default_value.is_text() ? to_texts(*out) : out;
  if (result_single) return answer->single_item();
  return Value::array(answer);
}

// What the operation gave, as it gives it back: a single value or an array.
Value answer(const ArrayRef& result, bool result_single) {
  return result_single ? result->single_item() : Value::array(result);
}

// The operation on `args` with its first argument replaced by `texts`.
ArrayRef called(const Callable& func, const Args& args, const Kwargs& kwargs, ArrayRef texts, bool& result_single) {
  Args call_args = args;
  call_args[0] = Value::array(std::move(texts));
  return at_least_one_dim(func(call_args, kwargs), result_single);
}

// A single text is its own text form, kept as it came (one byte a character,
// with the caller's object).
Value on_single_text(const Callable& func, const Args& args, const Kwargs& kwargs) {
  const Value& input = args[0];
  ArrayRef texts = Array::make(DType::Str, Shape{});
  texts->texts = TextColumn::of_text(input);
  bool result_single;
  ArrayRef result = called(func, args, kwargs, texts, result_single);
  if (!result_single) return Value::array(result);
  // A wide text handed back as it came (a view of its own characters) is
  // still the caller's; Latin-1 ones know it by themselves.
  if (input.text_origin() && !input.latin1_text() && result->dtype() == DType::Str && !result->texts.latin1() &&
      result->texts[0].data() == input.as_text().data() && result->texts[0].size() == input.text_size())
    return Value::str(input.host_text(), Kind::NpStr);
  return result->single_item();
}

// Texts with None among them, kept as their column: it is their text form
// already (see ObjectColumn), and a text result keeps the None places as a
// mask rather than a value per element.
Value on_host_texts(const Callable& func, const Value& default_value, const Args& args, const Kwargs& kwargs,
                    const ColumnReader& column) {
  const Array& a = column.array();
  const BoolVector& none = column.none_places();
  bool result_single;
  // Floats among the texts (a frame's NaN) read as their text there, as any
  // object's text form does.
  ArrayRef result = called(func, args, kwargs, Array::from_texts(*column.text_column(), a.shape()), result_single);
  if (!none.empty() && default_value.is_none() && !result_single && result->dtype() == DType::Str &&
      result->shape() == a.shape())
    return Value::array(
        Array::from_host_texts(result.use_count() == 1 ? std::move(result->texts) : result->texts, none));
  // Ints (lengths, counts) keep the None places as a mask too, as host ints.
  if (!none.empty() && default_value.is_none() && !result_single && result->dtype() == DType::Int64 && a.ndim() == 1 &&
      result->shape() == a.shape())
    return Value::array(Array::from_host_ints(result.use_count() == 1 ? std::move(result->ints) : result->ints, none));
  if (!none.empty()) return with_default(result, a.shape(), none, default_value, false, result_single);
  return answer(result, result_single);
}

// The input as objects, one dimension at least (a single value is one element);
// a host list or tuple is an array of its items, as numpy reads it.
ArrayRef input_objects(const Value& input, bool single) {
  if (input.is_sequence()) {
    const auto& items = input.as_items();
    const bool flat =
        std::none_of(items.begin(), items.end(), [](const Value& v) { return v.is_array() || v.is_sequence(); });
    if (flat) return Array::from_objects(items);
    ArrayRef inferred = array_from_values(items);
    return to_objects(*inferred, inferred->shape());
  }
  if (input.is_array()) {
    const Array& a = input.as_array();
    return to_objects(a, single ? std::vector<int64_t>{1} : std::vector<int64_t>(a.shape()));
  }
  return Array::from_objects({input});
}

// The text form of every object, and in `none` the places of None. Dates are
// written compactly; in more dimensions the first-axis items are rows, not dates.
ArrayRef text_forms(const Array& objects, bool single, std::vector<uint8_t>& none) {
  none.assign(objects.size(), 0);
  TextAnswers written(objects.size());
  written.reserve(text_form_bytes(objects.objects));
  for (size_t i = 0; i < objects.size(); ++i) {
    interrupt::at(i);
    const Value& v = objects.objects[i];
    none[i] = v.is_none();
    if (objects.ndim() == 1 && v.is(Kind::Date))
      written.latin1(dt::compact(v.as_date()));
    else if (objects.ndim() == 1 && v.is(Kind::DateTime))
      written.latin1(dt::compact(v.as_datetime()));
    else
      text_form(written, v);
  }
  return Array::from_texts(written.texts(), single ? Shape{} : objects.shape());
}

// The wrapper writes its texts anew, as wide as the longest of them: a width
// an earlier operation gave the array (stripped texts) is not kept.
Args without_text_width(const Args& args) {
  auto fresh = std::make_shared<Array>(args[0].as_array());
  fresh->set_text_width(0);
  Args call_args = args;
  call_args[0] = Value::array(std::move(fresh));
  return call_args;
}

}  // namespace

Value string_vectorize(const Callable& func, const Value& default_value, const Args& args, const Kwargs& kwargs) {
  if (args.empty()) index_error("tuple index out of range");
  const Value& input = args[0];

  if (input.is_text()) return on_single_text(func, args, kwargs);
  if (input.is_array() && input.as_array().ndim() > 0) {
    // Floats among host texts (a frame's NaN) are served as texts: their str().
    const ColumnReader column(input.as_array(), ColumnReader::Items::Flat, ColumnReader::Among::Floats);
    switch (column.storage()) {
      // A text array holds neither none nor dates: it is its own text form.
      case ColumnReader::Storage::Texts: {
        bool result_single;
        ArrayRef result = at_least_one_dim(
            input.as_array().text_width() == 0 ? func(args, kwargs) : func(without_text_width(args), kwargs),
            result_single);
        return answer(result, result_single);
      }
      case ColumnReader::Storage::HostTexts: return on_host_texts(func, default_value, args, kwargs, column);
      default: break;
    }
  }

  const bool single = !input.is_sequence() && (!input.is_array() || input.as_array().ndim() == 0);
  const ArrayRef objects = input_objects(input, single);
  std::vector<uint8_t> none;
  ArrayRef texts = text_forms(*objects, single, none);
  bool result_single;
  ArrayRef result = called(func, args, kwargs, std::move(texts), result_single);
  if (std::find(none.begin(), none.end(), 1) != none.end())
    return with_default(result, objects->shape(), none, default_value, single, result_single);
  return answer(result, result_single);
}

Value string_vectorize(Value (*func)(const Value&), const Value& default_value, const Value& value) {
  // numpy's function answers a single text as the wrapper would, without a
  // zero-dimensional array of it there and back.
  if (value.is_text()) return func(value);
  return string_vectorize([func](const Args& a, const Kwargs&) { return func(a[0]); }, default_value, {value});
}

}  // namespace expr::fn
