// How a built-in is written: one declaration beside its body.
//
//   Member func_get_year() {
//     return vectorized("func_get_year", {positional("string_date")}, "The year of a date.",
//                       [](const Value& string_date) -> Value { ... });
//   }
//
// The member's name is given once: it is the registry's key (less "func_") and
// the name Python's argument errors carry. The body is a plain function taking
// one `const Value&` per declared parameter, in declaration order (`const Args&`
// for a *args collector, `const Kwargs&` for a **kwargs one); the call is bound
// to the parameters by Python's rules before the body runs. A body whose
// parameters do not line up with the declaration fails when its module loads,
// so the registry build (and every test) reports it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/array_build.hpp"
#include "core/column_reader.hpp"
#include "core/interrupt.hpp"
#include "core/python_semantics.hpp"
#include "functions/base.hpp"
#include "functions/casts.hpp"
#include "functions/float_vectorize.hpp"
#include "functions/registry.hpp"
#include "functions/string_vectorize.hpp"
#include "functions/to_numeric.hpp"
#include "functions/vectorize.hpp"
#include "platform/log.hpp"

namespace expr::fn {

namespace detail {

template <class T>
struct body_signature : body_signature<decltype(&std::decay_t<T>::operator())> {};
template <class C, class R, class... A>
struct body_signature<R (C::*)(A...) const> {
  using args = std::tuple<std::decay_t<A>...>;
};
template <class C, class R, class... A>
struct body_signature<R (C::*)(A...)> {
  using args = std::tuple<std::decay_t<A>...>;
};
template <class R, class... A>
struct body_signature<R (*)(A...)> {
  using args = std::tuple<std::decay_t<A>...>;
};
template <class R, class... A>
struct body_signature<R(A...)> {
  using args = std::tuple<std::decay_t<A>...>;
};

template <class Body>
using body_args = typename body_signature<Body>::args;

// What a body parameter of type A receives: one named parameter, the *args or the **kwargs.
template <class A>
constexpr int slot_of() {
  static_assert(std::is_same_v<A, Value> || std::is_same_v<A, Args> || std::is_same_v<A, Kwargs>,
                "a built-in's body takes const Value&, const Args& or const Kwargs& parameters");
  return std::is_same_v<A, Value> ? 0 : std::is_same_v<A, Args> ? 1 : 2;
}

// The index into BoundArguments::values of body parameter I (the named ones before it).
template <class Tuple, size_t I>
constexpr size_t value_index() {
  size_t n = 0;
  [&]<size_t... J>(std::index_sequence<J...>) {
    ((n += (J < I && std::is_same_v<std::tuple_element_t<J, Tuple>, Value>) ? 1 : 0), ...);
  }
  (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
  return n;
}

template <class Tuple, size_t I>
const auto& pick(const BoundArguments& b, const Value* first) {
  using A = std::tuple_element_t<I, Tuple>;
  if constexpr (std::is_same_v<A, Args>) {
    return b.varargs;
  } else if constexpr (std::is_same_v<A, Kwargs>) {
    return b.varkwargs;
  } else if constexpr (I == 0) {
    return first ? *first : b.values[0];
  } else {
    return b.values[value_index<Tuple, I>()];
  }
}

// Calls the body with the bound arguments; `first`, when given, stands in for the first parameter.
template <class Body>
Value invoke(const Body& body, const BoundArguments& b, const Value* first = nullptr) {
  using Tuple = body_args<Body>;
  return [&]<size_t... I>(std::index_sequence<I...>)->Value { return body(pick<Tuple, I>(b, first)...); }
  (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

// The results of `produce(i)` for i in [0, n), gathered as np.array(results)
// gathers them: while the results keep the kind of the first they go straight
// into typed storage, so a column of plain results costs no value each. Every
// element-wise built-in runs here, so here it answers an interrupt.
template <class Produce>
ArrayRef gather(size_t n, const Produce& unpolled) {
  if (n == 0) return Array::from_floats({});
  const auto produce = [&](size_t i) {
    interrupt::at_call(i);
    return unpolled(i);
  };
  ArrayCollector results(n);
  size_t i = 0;
  const Value first = produce(0);
  // A typed loop for the common result kinds; any other kind ends it. Host
  // ints stop at a None (true, i at it) for `ints_with_none` to go on.
  auto typed = [&](auto& out, Kind kind, auto read) -> bool {
    out.resize(n);
    out[0] = read(first);
    for (i = 1; i < n; ++i) {
      const Value r = produce(i);
      if (r.kind() != kind) {
        if (kind == Kind::Int && r.is_none()) return true;
        out.resize(i);
        results.assign(kind, std::move(out));
        results.add(r);
        ++i;
        return false;
      }
      out[i] = read(r);
    }
    results.assign(kind, std::move(out));
    return false;
  };
  // Host ints with None among them (a field of dates some of which are
  // missing) stay the ints and the mask of the None places, which is what an
  // object array of ints and None holds: no value per element. Goes on from
  // element i, places before it filled; false when a result of another kind
  // ends it (the results so far then gathered as values).
  auto ints_with_none = [&](IntVector& out, BoolVector& none) -> bool {
    for (; i < n; ++i) {
      const Value r = produce(i);
      if (r.is(Kind::Int)) {
        out[i] = r.as_int();
      } else if (r.is_none()) {
        none[i] = 1;
      } else {
        for (size_t k = 0; k < i; ++k) results.add(none[k] ? Value() : Value::integer(out[k]));
        results.add(r);
        ++i;
        return false;
      }
    }
    return true;
  };
  // Dates, and None among them, make an object array of the dates as they
  // are, kept as their ordinals (0 for None): no value per element. Goes on
  // from element i, as `ints_with_none` does.
  auto dates_from = [&](ObjectColumn::Ordinals& dates) -> bool {
    for (; i < n; ++i) {
      const Value r = produce(i);
      if (r.is(Kind::Date) || r.is_none()) {
        dates[i] = r.is_none() ? 0 : r.as_date().ordinal;
        continue;
      }
      for (size_t k = 0; k < i; ++k) results.add(ObjectColumn::date_value(dates[k]));
      results.add(r);
      ++i;
      return false;
    }
    return true;
  };
  // Texts, and None among them (the names or formatted texts of dates some of
  // which are missing), stay a text column and the mask of the None places,
  // each holding "None" as an object column of texts does: no value per
  // element. Goes on from element i, as `ints_with_none` does.
  auto texts_with_none = [&](TextColumnBuilder<char32_t>& texts, BoolVector& none) -> bool {
    for (; i < n; ++i) {
      const Value r = produce(i);
      if (r.is(Kind::Str)) {
        texts.add(r.as_text());
        continue;
      }
      if (r.is_none()) {
        if (none.empty()) none.assign(n, 0);
        none[i] = 1;
        texts.add(U"None");
        continue;
      }
      const TextColumn so_far = texts.finish();
      for (size_t k = 0; k < i; ++k) results.add(!none.empty() && none[k] ? Value() : Value::str(so_far.ref(k)));
      results.add(r);
      ++i;
      return false;
    }
    return true;
  };
  auto texts_result = [&](TextColumnBuilder<char32_t>& texts, BoolVector& none) {
    return none.empty() ? Array::from_texts(texts.finish()) : Array::from_host_texts(texts.finish(), std::move(none));
  };
  switch (first.kind()) {
    case Kind::Str: {
      TextColumnBuilder<char32_t> texts(n);
      BoolVector none;
      texts.add(first.as_text());
      i = 1;
      if (texts_with_none(texts, none)) return texts_result(texts, none);
      break;
    }
    case Kind::Int:
    case Kind::NpInt: {
      IntVector out;
      if (typed(out, first.kind(), [](const Value& v) { return v.as_int(); })) {
        BoolVector none(n, 0);
        none[i++] = 1;
        if (ints_with_none(out, none)) return Array::from_host_ints(std::move(out), std::move(none));
      }
      break;
    }
    case Kind::Float:
    case Kind::NpFloat: {
      FloatVector out;
      typed(out, first.kind(), [](const Value& v) { return v.as_float(); });
      break;
    }
    case Kind::Bool:
    case Kind::NpBool: {
      BoolVector out;
      typed(out, first.kind(), [](const Value& v) -> uint8_t { return v.as_bool(); });
      break;
    }
    case Kind::Date: {
      ObjectColumn::Ordinals dates(n);
      dates[0] = first.as_date().ordinal;
      i = 1;
      if (dates_from(dates)) return Array::from_date_ordinals(std::move(dates));
      break;
    }
    case Kind::None: {
      // Leading None results: the kind of the first other one decides.
      Value r;
      for (i = 1; i < n; ++i) {
        r = produce(i);
        if (!r.is_none()) break;
      }
      if (i < n && r.is(Kind::Int)) {
        IntVector out(n);
        BoolVector none(n, 0);
        std::fill(none.begin(), none.begin() + static_cast<std::ptrdiff_t>(i), uint8_t{1});
        out[i++] = r.as_int();
        if (ints_with_none(out, none)) return Array::from_host_ints(std::move(out), std::move(none));
        break;
      }
      if (i < n && r.is(Kind::Str)) {
        TextColumnBuilder<char32_t> texts(n);
        BoolVector none(n, 0);
        for (size_t k = 0; k < i; ++k) {
          none[k] = 1;
          texts.add(U"None");
        }
        texts.add(r.as_text());
        ++i;
        if (texts_with_none(texts, none)) return texts_result(texts, none);
        break;
      }
      if (i < n && r.is(Kind::Date)) {
        ObjectColumn::Ordinals dates(n);
        std::fill(dates.begin(), dates.begin() + static_cast<std::ptrdiff_t>(i), 0);
        dates[i++] = r.as_date().ordinal;
        if (dates_from(dates)) return Array::from_date_ordinals(std::move(dates));
        break;
      }
      for (size_t k = 0; k < std::min(i, n); ++k) results.add(Value());
      if (i < n) {
        results.add(r);
        ++i;
      }
      break;
    }
    default:
      results.add(first);
      i = 1;
      break;
  }
  for (; i < n; ++i) results.add(produce(i));
  return results.finish();
}

// The results of `f` on every first-axis item of `array`, gathered as
// np.array(results) gathers them. The items of a one-dimensional typed array
// are made in place from its storage: no call per element beyond `f`.
template <class F>
ArrayRef map_items(const Array& array, size_t n, const F& f) {
  if (array.ndim() != 1) return gather(n, [&](size_t i) { return f(array.at(i)); });
  switch (array.dtype()) {
    case DType::Bool: return gather(n, [&](size_t i) { return f(Value::np_bool(array.bools[i] != 0)); });
    case DType::Int64: return gather(n, [&](size_t i) { return f(Value::np_int(array.ints[i])); });
    case DType::Float64: return gather(n, [&](size_t i) { return f(Value::np_float(array.floats[i])); });
    case DType::Str: return gather(n, [&](size_t i) { return f(Value::np_str(array.texts.ref(i))); });
    case DType::Object:
      // A column kept typed (see ObjectColumn) gives its elements one at a time.
      if (array.objects.packed()) return gather(n, [&](size_t i) { return f(array.objects.get(i)); });
      break;
  }
  return gather(n, [&](size_t i) { return f(array.objects[i]); });
}

// The element type a text body takes in place of the first parameter.
template <class TextBody>
using text_body_element = std::tuple_element_t<0, body_args<TextBody>>;

// Calls the text body of an element-wise built-in with one element of a text
// array in place of the first parameter; the other parameters are bound as for
// the general body `Body`, whose parameter list the text body shares.
template <class Body, class TextBody, class Element>
Value invoke_text(const TextBody& text_body, const BoundArguments& b, Element first) {
  using Tuple = body_args<Body>;
  static_assert(std::tuple_size_v<body_args<TextBody>> == std::tuple_size_v<Tuple>,
                "a text body takes the general body's parameters, the first as TextView or Latin1View");
  static_assert(std::is_same_v<text_body_element<TextBody>, Element>,
                "a text body takes its element as TextView or Latin1View");
  return [&]<size_t... I>(std::index_sequence<I...>)->Value {
    return text_body(first, pick<Tuple, I + 1>(b, nullptr)...);
  }
  (std::make_index_sequence<std::tuple_size_v<Tuple> - 1>{});
}

// RuntimeError naming the member when the body's parameters differ from the declaration.
void check_body(const std::string& name, const std::vector<Param>& params, const std::vector<int>& slots);

template <class Body>
void check_body(const std::string& name, const std::vector<Param>& params) {
  using Tuple = body_args<Body>;
  std::vector<int> slots;
  [&]<size_t... I>(std::index_sequence<I...>) { (slots.push_back(slot_of<std::tuple_element_t<I, Tuple>>()), ...); }
  (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
  check_body(name, params, slots);
}

// The element-wise wrapper's own signature and its work before the element loop:
// the call's arguments with `value` first, already checked against `func`.
struct WrapperCall {
  Args args;
  Kwargs kwargs;
};
WrapperCall begin_vectorized_call(const Function& func, const Args& args, const Kwargs& kwargs);
// The array whose first-axis items the call maps, or null when its first
// argument is no array (one call then); TypeError for a 0-d array.
const Array* items_to_map(const WrapperCall& c);
FunctionRef make_wrapper(FunctionRef func, Callable impl);

// The element-wise wrapper's call: one call of `func` for a single value;
// for an array of n > 0 first-axis items, `map(array, n, bound)` with the
// other arguments bound once. Binding depends on the arguments' number and
// names only, never on the value: once for the whole array gives what binding
// each call would.
template <class Map>
Value map_call(const Function& func, const Args& args, const Kwargs& kwargs, const Map& map) {
  const WrapperCall c = begin_vectorized_call(func, args, kwargs);
  const Array* items = items_to_map(c);
  if (!items) return call(func, c.args, c.kwargs);
  const size_t n = items->length();
  if (n == 0) return Value::array(Array::from_floats({}));
  const BoundArguments bound = bind_arguments(func, c.args, c.kwargs);
  return Value::array(map(*items, n, bound));
}

}  // namespace detail

// A Function (not yet a registry member) from a declaration and its body.
template <class Body>
FunctionRef declare(std::string name, std::vector<Param> params, std::string doc, Body body) {
  detail::check_body<Body>(name, params);
  auto signature = std::make_shared<const Function>(Function{name, params, nullptr, {}, {}});
  Callable impl = [signature, body = std::move(body)](const Args& args, const Kwargs& kwargs) {
    return detail::invoke(body, bind_arguments(*signature, args, kwargs));
  };
  return std::make_shared<const Function>(
      Function{std::move(name), std::move(params), std::move(impl), {}, std::move(doc)});
}

// A built-in called as it is declared: the registry calls the body with the
// call's arguments bound to its parameters.
template <class Body>
Member builtin(std::string name, std::vector<Param> params, std::string doc, Body body) {
  FunctionRef f = declare(std::move(name), std::move(params), std::move(doc), std::move(body));
  return Member{f->name, f};
}

// A built-in behind the element-wise wrapper (`vectorize`): the registry holds
// the wrapper, which checks the call's argument count against the declaration
// once, calls the body once for a single value, and for an array binds the
// remaining arguments once and calls the body for each first-axis item, with no
// binding or allocation per element beyond the result's storage.
//
// An optional text body serves the texts of one-dimensional text columns (a
// text array, or an object column of texts with its None places, which go to
// the general body): it takes the element as a `TextView` in place of the
// numpy text scalar or host text the general body would get, and must answer
// exactly what the general body answers for either (warnings included). It
// lets a hot built-in read a column of texts without making a value per element.
// A text body taking a `Latin1View` instead serves every such column kept as
// Latin-1 bytes, reading each text's bytes in place; other columns go to the
// general body.
template <class Body, class TextBody = std::nullptr_t>
Member vectorized(std::string name, std::vector<Param> params, std::string doc, Body body,
                  TextBody text_body = nullptr) {
  if (params.empty() || params.front().kind != Param::Kind::Positional)
    raise(ErrorKind::RuntimeError, name + ": an element-wise built-in takes the value as its first parameter");
  FunctionRef func = declare(name, std::move(params), std::move(doc), body);
  Callable impl = [func, body = std::move(body), text_body = std::move(text_body)](const Args& args,
                                                                                   const Kwargs& kwargs) -> Value {
    return detail::map_call(*func, args, kwargs, [&](const Array& array, size_t n, const BoundArguments& bound) {
      if constexpr (std::is_same_v<TextBody, std::nullptr_t>) {
      } else if constexpr (std::is_same_v<detail::text_body_element<TextBody>, Latin1View>) {
        const ColumnReader column(array);
        if (const TextColumn::Latin1Views* narrow = column.latin1()) {
          const uint8_t* none = column.none_mask();
          const Value none_value;
          return detail::gather(n, [&](size_t i) {
            if (none && none[i]) return detail::invoke(body, bound, &none_value);
            return detail::invoke_text<Body>(text_body, bound, (*narrow)[i]);
          });
        }
      } else {
        if (const ColumnReader column(array); column.texts()) {
          const TextReader texts(*column.text_column());
          const Value none;
          return detail::gather(n, [&](size_t i) {
            if (column.is_none(i)) return detail::invoke(body, bound, &none);
            return detail::invoke_text<Body>(text_body, bound, texts[i]);
          });
        }
      }
      return detail::map_items(array, n, [&](const Value& item) { return detail::invoke(body, bound, &item); });
    });
  };
  FunctionRef wrapper = detail::make_wrapper(func, std::move(impl));
  return Member{func->name, wrapper};
}

// One example call of a built-in and the answer it gives, as the Python prompt shows them.
struct Example {
  std::string_view call;
  std::string_view answer;
};

// A documentation text laid out as Python's tools read it: the summary (one or
// more lines), then the sections "Args:" (one entry per parameter; left out for
// a built-in without parameters), "Returns:" and "Example:", their entries
// indented by four blanks.
std::string doc_text(std::string_view summary, std::initializer_list<std::string_view> args, std::string_view returns,
                     std::initializer_list<Example> examples);

// A superseded built-in: every call first logs `text` through the module's
// logger as a deprecation, then runs the member as declared.
Member superseded(Member member, const logging::Logger& (*log)(), std::string text);

// A superseded built-in whose body logs `text` itself (once per element, say):
// the member as declared, its deprecation on record.
Member deprecated_in_body(Member member, std::string text);

// One module's table from its families' tables, in the order given.
ModuleTable concat(std::initializer_list<ModuleTable> families);

}  // namespace expr::fn
