// The check of a declaration against its body, and the helpers of module tables.
#include "functions/framework/declare.hpp"

namespace expr::fn {

namespace detail {

// `slots` holds the codes of `slot_of`: 0 for a named value, 1 for the *args, 2 for the **kwargs.
// Positional and keyword-only parameters both want 0, so a body (Value, Args) fits `a, *args` as
// 0, 1.
void check_body(const std::string& name, const std::vector<Param>& params, const std::vector<int>& slots) {
  bool fits = params.size() == slots.size();
  // Testing `fits` first keeps the loop from indexing `slots` when the sizes differ.
  for (size_t i = 0; fits && i < params.size(); ++i) {
    const Param::Kind k = params[i].kind;
    const int want = k == Param::Kind::VarPositional ? 1 : k == Param::Kind::VarKeyword ? 2 : 0;
    fits = slots[i] == want;
  }
  if (!fits)
    raise(ErrorKind::RuntimeError, name + ": the body takes " + std::to_string(slots.size()) +
                                       " parameters that do not match the " + std::to_string(params.size()) +
                                       " declared");
}

}  // namespace detail

std::string doc_text(std::string_view summary, std::initializer_list<std::string_view> args, std::string_view returns,
                     std::initializer_list<Example> examples) {
  constexpr std::string_view kIndent = "\n    ";
  std::string out(summary);
  if (args.size() != 0) {
    out += "\n\nArgs:";
    // The parentheses make both appends act on `out` itself, with no temporary string.
    for (std::string_view arg : args) (out += kIndent) += arg;
  }
  ((out += "\n\nReturns:") += kIndent) += returns;
  out += "\n\nExample:";
  for (const Example& e : examples) {
    ((out += kIndent) += ">>> ") += e.call;
    (out += kIndent) += e.answer;
  }
  return out;
}

Member superseded(Member member, const logging::Logger& (*log)(), std::string text) {
  const Function& f = *member.function;
  // The lambda holds the original function, keeping it alive once the member points to the
  // wrapper. `text` is captured by copy because it is moved into the new Function below.
  Callable impl = [declared = member.function, log, text](const Args& args, const Kwargs& kwargs) {
    // A call the declaration refuses is refused before anything runs, the
    // deprecation included: binding raises the argument TypeError first.
    bind_arguments(*declared, args, kwargs);
    log().deprecated(text);
    // The original arguments are passed on, since `impl` takes them unbound; the binding above
    // serves only as a check.
    return declared->impl(args, kwargs);
  };
  member.function = std::make_shared<const Function>(
      Function{f.name, f.params, std::move(impl), f.qualname, f.doc, f.wrapped, std::move(text)});
  return member;
}

Member deprecated_in_body(Member member, std::string text) {
  // The shared Function is const, so a copy is changed and other holders keep the old one.
  Function f = *member.function;
  f.deprecation = std::move(text);
  member.function = std::make_shared<const Function>(std::move(f));
  return member;
}

// Entries are appended as they are, so a name present in two families appears twice.
ModuleTable concat(std::initializer_list<ModuleTable> families) {
  ModuleTable out;
  for (const ModuleTable& family : families) out.insert(out.end(), family.begin(), family.end());
  return out;
}

}  // namespace expr::fn
