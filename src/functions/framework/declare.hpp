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
#include <optional>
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
#include "core/text/text_answers.hpp"
#include "functions/framework/base.hpp"
#include "functions/framework/casts.hpp"
#include "functions/framework/element_wise.hpp"
#include "functions/framework/float_vectorize.hpp"
#include "functions/framework/registry.hpp"
#include "functions/framework/string_vectorize.hpp"
#include "functions/framework/to_numeric.hpp"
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

template <class Tuple, size_t I>
const auto& pick_in_place(const PositionalBinding& binding, const Args& args, const Kwargs& kwargs) {
  using A = std::tuple_element_t<I, Tuple>;
  if constexpr (std::is_same_v<A, Args>) {
    return binding.varargs(args);
  } else if constexpr (std::is_same_v<A, Kwargs>) {
    return kwargs;  // a call bound in place names no keyword
  } else {
    return binding.value(value_index<Tuple, I>(), args);
  }
}

// Calls the body with each argument where the call holds it, or where the
// general binding must decide, with the arguments bound.
template <class Body>
Value invoke(const Body& body, const Function& signature, const PositionalBinding& binding, const Args& args,
             const Kwargs& kwargs) {
  if (!binding.applies(args, kwargs)) return invoke(body, bind_arguments(signature, args, kwargs));
  using Tuple = body_args<Body>;
  return [&]<size_t... I>(std::index_sequence<I...>)->Value {
    return body(pick_in_place<Tuple, I>(binding, args, kwargs)...);
  }
  (std::make_index_sequence<std::tuple_size_v<Tuple>>{});
}

// The element type a text body takes in place of the first parameter.
template <class TextBody>
using text_body_element = std::tuple_element_t<0, body_args<TextBody>>;

// Whether a text body writes its answer into the call's TextAnswers (its
// last parameter) instead of answering a value.
template <class TextBody>
constexpr bool writes_texts() {
  using Tuple = body_args<TextBody>;
  return std::is_same_v<std::tuple_element_t<std::tuple_size_v<Tuple> - 1, Tuple>, TextAnswers>;
}

// Calls the text body of an element-wise built-in with one element of a text
// array in place of the first parameter; the other parameters are bound as for
// the general body `Body`, whose parameter list the text body shares (and, for
// a body that writes its answer, `out` after them).
template <class Body, class TextBody, class Element>
auto invoke_text(const TextBody& text_body, const BoundArguments& b, Element first, TextAnswers* out = nullptr) {
  using Tuple = body_args<Body>;
  constexpr bool kWrites = writes_texts<TextBody>();
  static_assert(std::tuple_size_v<body_args<TextBody>> == std::tuple_size_v<Tuple> + (kWrites ? 1 : 0),
                "a text body takes the general body's parameters, the first as TextView or Latin1View, and a "
                "TextAnswers& last where it writes its answer");
  static_assert(std::is_same_v<text_body_element<TextBody>, Element>,
                "a text body takes its element as TextView or Latin1View");
  return [&]<size_t... I>(std::index_sequence<I...>) {
    if constexpr (kWrites)
      return text_body(first, pick<Tuple, I + 1>(b, nullptr)..., *out);
    else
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

}  // namespace detail

// A Function (not yet a registry member) from a declaration and its body.
template <class Body>
FunctionRef declare(std::string name, std::vector<Param> params, std::string doc, Body body) {
  detail::check_body<Body>(name, params);
  auto signature = std::make_shared<const Function>(Function{name, params, nullptr, {}, {}});
  // The binding reads the defaults of `signature`, which the call keeps alive.
  Callable impl = [signature, binding = PositionalBinding(*signature), body = std::move(body)](const Args& args,
                                                                                               const Kwargs& kwargs) {
    return detail::invoke(body, *signature, binding, args, kwargs);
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

// What a column path (below) is handed besides the array: the body's answer
// to any item, with the call's other arguments bound once.
template <class Body>
class ItemCalls {
 public:
  ItemCalls(const Body& body, const BoundArguments& bound, const Array& array, size_t n)
      : body_(body), bound_(bound), array_(array), n_(n) {}
  // The body's answer to item i of a one-dimensional array.
  Value operator()(size_t i) const {
    const Value item = array_.item(i);
    return detail::invoke(body_, bound_, &item);
  }
  // The body's answer with `first` as its first argument (a None of the column, say).
  Value with(const Value& first) const { return detail::invoke(body_, bound_, &first); }
  // The answers of `f` to every first-axis item, gathered as the body's are.
  template <class F>
  ArrayRef map(const F& f) const {
    return detail::map_items(array_, n_, f);
  }
  const BoundArguments& bound() const noexcept { return bound_; }

 private:
  const Body& body_;
  const BoundArguments& bound_;
  const Array& array_;
  size_t n_;
};

// A column fast path of an element-wise built-in: `answer(array, items)` is
// called once for each call whose first argument is an array of n > 0
// first-axis items, with `items` an ItemCalls; what it makes before its loop
// (a calendar snapshot, a checked format, the target's set) is the call's
// state. It answers the whole array, or gives null to leave it to the body
// item by item. Whatever it answers must be what the body answers item by
// item, warnings and errors included, in the same order.
template <class Answer>
struct ColumnPath {
  Answer answer;
};
template <class Answer>
ColumnPath<Answer> column_path(Answer answer) {
  return {std::move(answer)};
}

namespace detail {

template <class T>
struct is_column_path : std::false_type {};
template <class A>
struct is_column_path<ColumnPath<A>> : std::true_type {};

// The general body's answer to element i (None there, where `is_none`)
// written into `out`: out of the loop of a text body writing its answers.
template <class Body>
[[gnu::noinline]] void written_apart(const ItemCalls<Body>& items, size_t i, bool is_none, TextAnswers& out) {
  out.value(is_none ? items.with(Value()) : items(i));
}

// The elements of a one-dimensional text column handed to a text body: each
// text read in its storage (a Latin-1 text as its bytes, or widened into a
// room of its own for a TextView body), and the rest, None places and for a
// Latin1View body the wide texts of a mixed column, handed to the general
// body. One form a column form (`kWide`: with wide texts beside one-byte
// ones), so that a loop over a block holds its state in registers and calls
// nothing but the bodies.
template <bool kWide, class Body, class TextBody>
class TextElements {
 public:
  using Element = text_body_element<TextBody>;
  // What the text body answers, and so `general` too: nothing for a body writing texts.
  using Answer = std::conditional_t<writes_texts<TextBody>(), void, Value>;

  TextElements(const TextBody& text_body, const ItemCalls<Body>& items, const TextColumn& texts,
               const TextColumn::Latin1Views* narrow, const TextColumn::WideTexts* wide_texts,
               const uint8_t* none_places)
      : text_body_(text_body),
        bound_(items.bound()),
        texts_(texts),
        views_(narrow ? narrow->data() : nullptr),
        none_places_(none_places) {
    if constexpr (kWide) wide_.emplace(*wide_texts);
  }

  // The answer to element i: the text body's, handed `out` where it writes
  // texts, or `general(i, is_none)`'s.
  template <class General>
  [[gnu::always_inline]] Answer operator()(size_t i, const General& general, TextAnswers* out) {
    if (none_places_ && none_places_[i]) return general(i, true);
    const TextView* w = nullptr;
    if constexpr (kWide) w = wide_->at(i);
    if constexpr (std::is_same_v<Element, Latin1View>) {
      if (w) return general(i, false);
      return invoke_text<Body>(text_body_, bound_, views_[i], out);
    } else {
      if (w) return invoke_text<Body>(text_body_, bound_, *w, out);
      if (!views_) return invoke_text<Body>(text_body_, bound_, texts_[i], out);
      const Latin1View t = views_[i];
      interrupt::resize(room_, t.size());
      widen_latin1(t, room_.data());
      return invoke_text<Body>(text_body_, bound_, TextView(room_), out);
    }
  }

 private:
  const TextBody& text_body_;
  const BoundArguments& bound_;
  const TextColumn& texts_;
  const Latin1View* const views_;
  const uint8_t* const none_places_;
  std::optional<WidePlaces> wide_;
  Text room_;  // a Latin-1 text widened for a TextView body
};

// The answers of a text body to the n elements, as the general body's are
// gathered, or, for a body writing texts, written with the general body's into
// the call's TextAnswers: one loop per column form, apart from the column
// path's other work.
template <bool kWide, class Body, class TextBody>
ArrayRef text_answers(const TextBody& text_body, const ItemCalls<Body>& items, size_t n, const TextColumn& texts,
                      const TextColumn::Latin1Views* narrow, const TextColumn::WideTexts* wide_texts,
                      const uint8_t* none_places) {
  TextElements<kWide, Body, TextBody> elements(text_body, items, texts, narrow, wide_texts, none_places);
  if constexpr (writes_texts<TextBody>()) {
    TextAnswers out(n, &texts);
    const auto general = [&](size_t i, bool is_none) { written_apart(items, i, is_none, out); };
    interrupt::each_call(n, [&](size_t i) { elements(i, general, &out); });
    if (out.size() != n) raise(ErrorKind::RuntimeError, "a text body gives one answer for each text");
    if (!out.values_mode()) return out.finish();
    const std::vector<Value>& values = out.values();
    return gather(n, [&](size_t i) { return values[i]; });
  } else {
    const auto general = [&](size_t i, bool is_none) { return is_none ? items.with(Value()) : items(i); };
    return gather(n, [&](size_t i) { return elements(i, general, nullptr); });
  }
}

// The column path of a text body: the texts of a one-dimensional column
// (`TextElements`); a body answering values has them gathered, one writing
// texts writes them into the call's TextAnswers, where the general body's
// answers join them.
template <class Body, class TextBody>
auto text_path(TextBody text_body) {
  return column_path([text_body = std::move(text_body)](const Array& array, const ItemCalls<Body>& items) -> ArrayRef {
    const ColumnReader column(array);
    if (!column.texts()) return nullptr;
    const TextColumn& texts = *column.text_column();
    const TextColumn::Mixed mixed = texts.mixed();
    const TextColumn::Latin1Views* narrow = mixed ? mixed.narrow : texts.latin1();
    if constexpr (std::is_same_v<text_body_element<TextBody>, Latin1View>)
      if (!narrow) return nullptr;
    const size_t n = array.length();
    const uint8_t* none_places = column.none_mask();  // a text column's None places
    if (mixed) return text_answers<true, Body>(text_body, items, n, texts, narrow, mixed.wide, none_places);
    return text_answers<false, Body>(text_body, items, n, texts, narrow, nullptr, none_places);
  });
}

}  // namespace detail

// A built-in behind the element-wise wrapper (`vectorize`): the registry holds
// the wrapper, which checks the call's argument count against the declaration
// once, calls the body once for a single value, and for an array binds the
// remaining arguments once and calls the body for each first-axis item, with no
// binding or allocation per element beyond the result's storage.
//
// The optional last argument is the built-in's column fast path: a ColumnPath
// (above), or a text body, which serves the texts of one-dimensional text
// columns (a text array, or an object column of texts with its None places,
// which go to the general body): it takes the element as a `TextView` in place
// of the numpy text scalar or host text the general body would get, and must
// answer exactly what the general body answers for either (warnings included).
// It lets a hot built-in read a column of texts without making a value per
// element. A text body taking a `Latin1View` instead serves every such column
// kept as Latin-1 bytes, reading each text's bytes in place, and the one-byte
// texts of a mixed one (its wide texts go to the general body); other columns
// go to the general body. A text body answering texts takes a `TextAnswers&`
// last and writes its answer there (a room or a view of its text), no value
// made per answer.
template <class Body, class Path = std::nullptr_t>
Member vectorized(std::string name, std::vector<Param> params, std::string doc, Body body, Path path = nullptr) {
  if (params.empty() || params.front().kind != Param::Kind::Positional)
    raise(ErrorKind::RuntimeError, name + ": an element-wise built-in takes the value as its first parameter");
  if constexpr (!std::is_same_v<Path, std::nullptr_t> && !detail::is_column_path<Path>::value) {
    return vectorized(std::move(name), std::move(params), std::move(doc), body,
                      detail::text_path<Body>(std::move(path)));
  } else {
    FunctionRef func = declare(name, std::move(params), std::move(doc), body);
    Callable impl = [func, body = std::move(body), path = std::move(path)](const Args& args,
                                                                           const Kwargs& kwargs) -> Value {
      return detail::map_call(*func, args, kwargs, [&](const Array& array, size_t n, const BoundArguments& bound) {
        const ItemCalls<Body> items(body, bound, array, n);
        if constexpr (!std::is_same_v<Path, std::nullptr_t>)
          if (ArrayRef whole = path.answer(array, items)) return whole;
        return items.map([&](const Value& item) { return items.with(item); });
      });
    };
    return Member{func->name, detail::make_wrapper(func, std::move(impl))};
  }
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
