#include "functions/framework/base.hpp"

#include <atomic>
#include <optional>

#include "platform/log.hpp"

namespace expr::fn {

namespace {
std::atomic<uint64_t> argument_write_count{0};
}  // namespace

void note_argument_write() noexcept { argument_write_count.fetch_add(1, std::memory_order_relaxed); }
uint64_t argument_writes() noexcept { return argument_write_count.load(std::memory_order_relaxed); }

Value call(const Function& f, const Args& args, const Kwargs& kwargs) {
  // A call that reports once per element asks once whether its reports are kept.
  const logging::Batch reports;
  return f.impl(args, kwargs);
}

Callable as_callable(FunctionRef f) {
  return [f = std::move(f)](const Args& args, const Kwargs& kwargs) { return call(*f, args, kwargs); };
}

Param positional(std::string name) { return Param{std::move(name), Param::Kind::Positional, false, Value()}; }
Param positional(std::string name, Value default_value) {
  return Param{std::move(name), Param::Kind::Positional, true, std::move(default_value)};
}
Param var_positional(std::string name) { return Param{std::move(name), Param::Kind::VarPositional, false, Value()}; }
Param keyword_only(std::string name) { return Param{std::move(name), Param::Kind::KeywordOnly, false, Value()}; }
Param keyword_only(std::string name, Value default_value) {
  return Param{std::move(name), Param::Kind::KeywordOnly, true, std::move(default_value)};
}
Param var_keyword(std::string name) { return Param{std::move(name), Param::Kind::VarKeyword, false, Value()}; }

namespace {

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'": CPython's listing of missing names.
std::string list_names(const std::vector<std::string>& names) {
  auto quoted = [](const std::string& n) { return "'" + n + "'"; };
  if (names.size() == 1) return quoted(names[0]);
  if (names.size() == 2) return quoted(names[0]) + " and " + quoted(names[1]);
  std::string out;
  for (size_t i = 0; i + 2 < names.size(); ++i) {
    if (i) out += ", ";
    out += quoted(names[i]);
  }
  return out + ", " + quoted(names[names.size() - 2]) + ", and " + quoted(names.back());
}

[[noreturn]] void missing_arguments(const std::string& fname, const char* kind, const std::vector<std::string>& names) {
  type_error(fname + "() missing " + std::to_string(names.size()) + " required " + kind + " argument" +
             (names.size() == 1 ? "" : "s") + ": " + list_names(names));
}

}  // namespace

namespace {

// What both bindings of the usual call (below) read of a signature: the
// number of its positional parameters, the fewest positional arguments a call
// without keywords binds with (more than any call gives where a keyword-only
// parameter has no default: only a keyword binds that one), and whether a
// *args collector takes any more. `each` is handed every named parameter in declaration order (the
// order BoundArguments::values keeps) with its place among the positional
// ones, past any call's arguments for a keyword-only one.
struct PositionalShape {
  size_t positional = 0;
  size_t fewest = 0;
  bool varargs = false;
};

template <class Each>
PositionalShape positional_shape(const Function& f, const Each& each) {
  PositionalShape shape;
  size_t defaults = 0;
  bool keywords_defaulted = true;
  for (const Param& p : f.params) {
    switch (p.kind) {
      case Param::Kind::Positional:
        each(p, shape.positional++);
        defaults += p.has_default ? 1 : 0;
        break;
      case Param::Kind::KeywordOnly:
        each(p, SIZE_MAX);
        keywords_defaulted = keywords_defaulted && p.has_default;
        break;
      case Param::Kind::VarPositional: shape.varargs = true; break;
      case Param::Kind::VarKeyword: break;
    }
  }
  // As the general binding counts them: the positional parameters less those with defaults.
  shape.fewest = keywords_defaulted ? shape.positional - defaults : SIZE_MAX;
  return shape;
}

// The usual call of a formula: positional arguments only, none missing and
// none too many, every keyword-only parameter taking its default. Bound
// without the general binding's tables, which cost more than a call on one
// value spends on its work. Null where the general binding must decide (and
// word its errors): with no keyword given, only a call it refuses.
std::optional<BoundArguments> bound_positionally(const Function& f, const Args& args, const Kwargs& kwargs) {
  if (!kwargs.empty()) return std::nullopt;
  const size_t given = args.size();
  std::optional<BoundArguments> out(std::in_place);
  out->values.reserve(f.params.size());
  const PositionalShape shape = positional_shape(f, [&](const Param& p, size_t position) {
    out->values.push_back(position < given ? args[position] : p.default_value);
  });
  if (given < shape.fewest || (given > shape.positional && !shape.varargs)) return std::nullopt;
  if (given > shape.positional)
    out->varargs.assign(args.begin() + static_cast<std::ptrdiff_t>(shape.positional), args.end());
  return out;
}

}  // namespace

PositionalBinding::PositionalBinding(const Function& f) {
  const PositionalShape shape = positional_shape(f, [&](const Param& p, size_t position) {
    slots_.push_back({position, &p.default_value});
  });
  fewest_ = shape.fewest;
  // A *args collector after positional parameters would be handed a copy of
  // the call's tail: such calls take the general binding.
  varargs_all_ = shape.varargs && shape.positional == 0;
  most_ = varargs_all_ ? SIZE_MAX : shape.positional;
}

BoundArguments bind_arguments(const Function& f, const Args& args, const Kwargs& kwargs) {
  if (std::optional<BoundArguments> bound = bound_positionally(f, args, kwargs)) return std::move(*bound);
  const std::string& fname = f.display_name();
  // Slots: the positional parameters first, then the keyword-only ones (CPython's layout).
  std::vector<const Param*> slots;
  size_t argcount = 0;  // number of positional parameters (co_argcount)
  bool has_varargs = false, has_varkw = false;
  for (const Param& p : f.params) {
    if (p.kind == Param::Kind::Positional) {
      slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(argcount), &p);
      ++argcount;
    } else if (p.kind == Param::Kind::KeywordOnly) {
      slots.push_back(&p);
    } else if (p.kind == Param::Kind::VarPositional) {
      has_varargs = true;
    } else {
      has_varkw = true;
    }
  }
  std::vector<std::optional<Value>> locals(slots.size());
  BoundArguments out;

  const size_t given = args.size();
  const size_t n = std::min(given, argcount);
  for (size_t i = 0; i < n; ++i) locals[i] = args[i];
  if (has_varargs && given > argcount)
    out.varargs.assign(args.begin() + static_cast<std::ptrdiff_t>(argcount), args.end());

  for (const Kwarg& kw : kwargs) {
    size_t j = 0;
    while (j < slots.size() && slots[j]->name != kw.name) ++j;
    if (j == slots.size()) {
      if (!has_varkw) type_error(fname + "() got an unexpected keyword argument '" + kw.name + "'");
      out.varkwargs.push_back(kw);
      continue;
    }
    if (locals[j]) type_error(fname + "() got multiple values for argument '" + kw.name + "'");
    locals[j] = kw.value;
  }

  if (given > argcount && !has_varargs) {
    size_t kwonly_given = 0;
    for (size_t i = argcount; i < slots.size(); ++i) kwonly_given += locals[i] ? 1 : 0;
    size_t defcount = 0;
    for (size_t i = 0; i < argcount; ++i) defcount += slots[i]->has_default ? 1 : 0;
    std::string sig;
    bool plural;
    if (defcount) {
      plural = true;
      sig = "from " + std::to_string(argcount - defcount) + " to " + std::to_string(argcount);
    } else {
      plural = argcount != 1;
      sig = std::to_string(argcount);
    }
    std::string kwonly_sig;
    if (kwonly_given) {
      kwonly_sig = std::string(" positional argument") + (given != 1 ? "s" : "") + " (and " +
                   std::to_string(kwonly_given) + " keyword-only argument" + (kwonly_given != 1 ? "s" : "") + ")";
    }
    type_error(fname + "() takes " + sig + " positional argument" + (plural ? "s" : "") + " but " +
               std::to_string(given) + kwonly_sig + (given == 1 && !kwonly_given ? " was" : " were") + " given");
  }

  if (given < argcount) {
    size_t defcount = 0;
    for (size_t i = 0; i < argcount; ++i) defcount += slots[i]->has_default ? 1 : 0;
    const size_t m = argcount - defcount;
    std::vector<std::string> missing;
    for (size_t i = 0; i < m; ++i)
      if (!locals[i]) missing.push_back(slots[i]->name);
    if (!missing.empty()) missing_arguments(fname, "positional", missing);
    for (size_t i = m; i < argcount; ++i)
      if (!locals[i]) locals[i] = slots[i]->default_value;
  }

  std::vector<std::string> missing_kwonly;
  for (size_t i = argcount; i < slots.size(); ++i) {
    if (locals[i]) continue;
    if (slots[i]->has_default) {
      locals[i] = slots[i]->default_value;
    } else {
      missing_kwonly.push_back(slots[i]->name);
    }
  }
  if (!missing_kwonly.empty()) missing_arguments(fname, "keyword-only", missing_kwonly);

  // Hand the values back in declaration order.
  out.values.reserve(slots.size());
  for (const Param& p : f.params) {
    if (p.kind != Param::Kind::Positional && p.kind != Param::Kind::KeywordOnly) continue;
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i] == &p) out.values.push_back(std::move(*locals[i]));
  }
  return out;
}

FunctionRef make_function(std::string name, std::vector<Param> params, std::function<Value(const BoundArguments&)> body,
                          std::string qualname) {
  // The implementation binds against a copy of the signature (the Function
  // itself cannot be captured before it exists).
  auto signature = std::make_shared<const Function>(Function{name, params, nullptr, qualname});
  Callable impl = [signature, body = std::move(body)](const Args& args, const Kwargs& kwargs) {
    return body(bind_arguments(*signature, args, kwargs));
  };
  return std::make_shared<const Function>(
      Function{std::move(name), std::move(params), std::move(impl), std::move(qualname)});
}

}  // namespace expr::fn
