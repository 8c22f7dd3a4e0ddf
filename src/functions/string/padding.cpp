// Centring, justification and zero filling.
#include "core/python_semantics.hpp"
#include "functions/framework/declare.hpp"
#include "functions/numpy/numpy.hpp"
#include "functions/string/families.hpp"

namespace expr::fn::string {

namespace {

using Fill = Value (*)(const Value&, const Value&, const Value&);

// The width goes through int() before the source is looked at; `center` hands
// its fill on as given, `ljust` and `rjust` take its text.
template <Fill Op, bool FillAsText>
Member fill_member(const char* name, const char* doc) {
  return builtin(name, {positional("source_string"), positional("width"), positional("fillchar", Value::str(U" "))},
                 doc, [](const Value& source_string, const Value& width, const Value& fillchar) {
                   // Converted once, outside the lambda, so the same `w` serves every call of `Op`
                   // and the width is not vectorised over.
                   const Value w = py_int(width);
                   // `FillAsText` is fixed per instantiation, not per call. With true, a fill of 0
                   // becomes the text "0" before `Op` sees it; with false, `Op` receives the
                   // integer itself and has to deal with it.
                   const Value fill = FillAsText ? Value::str(py_str_text(fillchar)) : fillchar;
                   // Only the source goes into the argument list, hence `a[0]`. The lambda holds
                   // `w` and `fill` by reference, so it must not be kept beyond this call.
                   return string_vectorize([&](const Args& a, const Kwargs&) { return Op(a[0], w, fill); }, Value(),
                                           {source_string});
                 });
}

// Separate from `fill_member` because `np::char_zfill` takes no fill and so does not fit the
// `Fill` signature.
Member func_zfill() {
  return builtin("func_zfill", {positional("source_string"), positional("width")},
                 "Pads the text with zeros on the left, after any sign, to the width.",
                 [](const Value& source_string, const Value& width) {
                   const Value w = py_int(width);
                   return string_vectorize([&](const Args& a, const Kwargs&) { return np::char_zfill(a[0], w); },
                                           Value(), {source_string});
                 });
}

}  // namespace

ModuleTable padding_members() {
  return {fill_member<np::char_center, false>("func_center", "Centres the text in a field of the width."),
          fill_member<np::char_ljust, true>("func_ljust", "Left-justifies the text in a field of the width."),
          fill_member<np::char_rjust, true>("func_rjust", "Right-justifies the text in a field of the width."),
          func_zfill()};
}

}  // namespace expr::fn::string
