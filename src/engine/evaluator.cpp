#include "engine/evaluator.hpp"

#include <charconv>
#include <string>
#include <system_error>

#include "core/array_build.hpp"
#include "core/bigint.hpp"
#include "core/python_semantics.hpp"
#include "core/text/text.hpp"
#include "core/text/text_number.hpp"
#include "functions/framework/module_names.hpp"
#include "operators/operators.hpp"
#include "platform/stack.hpp"

namespace expr::engine {

void Variables::set(Text name, Value value) {
  for (auto& e : entries_) {
    if (e.first == name) {
      e.second = std::move(value);
      return;
    }
  }
  entries_.emplace_back(std::move(name), std::move(value));
}

const Value* Variables::find(TextView name) const noexcept {
  for (const auto& e : entries_)
    if (e.first == name) return &e.second;
  return nullptr;
}

namespace {

// A quoted token's text less its first and last character: escapes stay as written.
TextView strip_quotes(const Text& t) noexcept {
  if (t.size() < 2) return TextView();
  return TextView(t).substr(1, t.size() - 2);
}

std::string quoted(TextView name) { return "'" + text_to_utf8(name) + "'"; }

[[noreturn]] void unpack_error(size_t expected, size_t got) {
  if (got < expected)
    value_error("not enough values to unpack (expected " + std::to_string(expected) + ", got " + std::to_string(got) +
                ")");
  value_error("too many values to unpack (expected " + std::to_string(expected) + ")");
}

// The place of a name among the registry's entries (size() when absent).
// Names are short ASCII words: looked up from a stack copy, not a new string
// per call. Kept out of line so that the buffer does not sit in the frames of
// the evaluator's recursion.
[[gnu::noinline]] size_t function_place(const fn::Registry& functions, const Text& name) {
  constexpr size_t kShort = 64;
  if (name.size() > kShort) return functions.place(text_to_utf8(name));
  char buf[kShort];
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] >= 0x80) return functions.place(text_to_utf8(name));
    buf[i] = static_cast<char>(name[i]);
  }
  return functions.place(std::string_view(buf, name.size()));
}

// Python's float() of a number text; the fast reading is in a frame of its own
// for the same reason.
[[gnu::noinline]] double read_float(TextView text, bool plain) {
  // Number texts are short and ASCII: read from a stack copy, correctly rounded
  // as float() reads them, a literal costs no allocation. Whatever is not read in
  // full and in range (a leading '+', overflow to infinity, underflow to zero,
  // malformed texts) takes the general reading and its errors.
  constexpr size_t kShort = 64;
  if (plain && text.size() <= kShort) {
    char buf[kShort];
    for (size_t i = 0; i < text.size(); ++i) buf[i] = static_cast<char>(text[i]);
    double d = 0;
    const auto [end, ec] = std::from_chars(buf, buf + text.size(), d, std::chars_format::general);
    if (ec == std::errc() && end == buf + text.size()) return d;
  }
  return float_from_text(Text(text));
}

struct DepthGuard {
  uint32_t& depth;
  explicit DepthGuard(uint32_t& d) : depth(d) {
    // The count bounds the walk on any usual stack; the stack check keeps
    // threads with small stacks from overflowing before the count is reached.
    // Every eighth level is checked: eight frames are far less than the reserve.
    ++depth;
    if (depth > kMaxEvalDepth || (depth % 8 == 0 && stack::bytes_left() < stack::kReserve)) {
      --depth;
      raise(ErrorKind::RecursionError, "maximum recursion depth exceeded");
    }
  }
  ~DepthGuard() { --depth; }
};

}  // namespace

Value number_literal(TextView text) {
  bool digits = !text.empty();
  bool plain = !text.empty();  // digits, points, exponent marks and signs only
  for (char32_t c : text) {
    if (c >= U'0' && c <= U'9') continue;
    digits = false;
    if (c != U'.' && c != U'e' && c != U'E' && c != U'+' && c != U'-') {
      plain = false;
      break;
    }
  }
  if (digits) {
    if (text.size() <= 18) {
      int64_t v = 0;
      for (char32_t c : text) v = v * 10 + static_cast<int64_t>(c - U'0');
      return Value::integer(v);
    }
    std::string s(text.begin(), text.end());
    return Value::integer(BigInt(s, 10));
  }
  return Value::real(read_float(text, plain));
}

Eval::Eval(const Variables* variables) : functions_(&fn::get_functions()), variables_(variables) {}

Eval::Eval(const Variables* variables, const fn::Registry& functions) : functions_(&functions), variables_(variables) {}

Eval::Eval(const Variables* variables, const fn::Registry* functions) : functions_(functions), variables_(variables) {}

Value Eval::visit(const Node& node) {
  DepthGuard guard(depth_);
  return dispatch(node);
}

Value Eval::child_value(const Node& node, size_t i) {
  if (!node.is_node(i)) type_error("a token is not an expression");
  return visit(node.node(i));
}

std::pair<Value, Value> Eval::binary_operands(const Node& node) {
  if (node.size() != 2) unpack_error(2, node.size());
  Value left = child_value(node, 0);
  Value right = child_value(node, 1);
  return {std::move(left), std::move(right)};
}

Value Eval::unary_operand(const Node& node) {
  if (node.size() == 0) index_error("list index out of range");
  return child_value(node, 0);
}

Value Eval::variable(TextView name) const {
  if (!variables_) type_error("'NoneType' object is not subscriptable");
  if (const Value* v = variables_->find(name)) return *v;
  auto cause = std::make_shared<const PyError>(ErrorKind::KeyError, text_to_utf8(name));
  throw PyError(ErrorKind::KeyError, "Variable not found: " + quoted(name), std::move(cause));
}

std::vector<Value> Eval::visit_list(const Node& node) {
  std::vector<Value> out;
  visit_list(node, out);
  return out;
}

void Eval::visit_list(const Node& node, std::vector<Value>& out) {
  out.reserve(node.size());
  for (size_t i = 0; i < node.size(); ++i) {
    if (node.is_node(i))
      out.push_back(visit(node.node(i)));
    else
      out.push_back(Value::str(node.token(i).value));
  }
}

// The function a call node names in `functions`. The place found is kept in
// the node under the registry's serial: the next evaluation of the same tree
// with the same registry takes the entry there without hashing the name, and
// one with another registry (a function or a setting replaced since) looks it
// up anew.
const fn::FunctionRef& Eval::resolve(const Node& node, const Text& name_text) const {
  if (!functions_) type_error("'NoneType' object is not subscriptable");
  const fn::Registry& functions = *functions_;
  constexpr unsigned kPlaceBits = 24;
  const uint64_t serial = functions.serial();
  const uint64_t kept = node.resolved.load(std::memory_order_relaxed);
  if (kept >> kPlaceBits == serial) return functions.entries()[kept & ((uint64_t{1} << kPlaceBits) - 1)].second;
  const size_t place = function_place(functions, name_text);
  if (place == functions.size()) {
    auto cause = std::make_shared<const PyError>(ErrorKind::KeyError, text_to_utf8(name_text));
    throw PyError(ErrorKind::KeyError, "Function not found: " + quoted(name_text), std::move(cause));
  }
  if (place >> kPlaceBits == 0 && serial >> (64 - kPlaceBits) == 0)
    node.resolved.store(serial << kPlaceBits | place, std::memory_order_relaxed);
  return functions.entries()[place].second;
}

namespace {

// A call's argument list, taken from the lists this thread's earlier calls
// left (a call of a formula over one value otherwise spends a fair part of
// its time on the list's memory), emptied and given back when the call ends.
// Taken out of the spares while in use, so a call made while another's
// arguments are held (nested calls, code run by a value's release) takes
// its own.
class ArgumentList {
 public:
  explicit ArgumentList(std::vector<fn::Args>& spares) : spares_(spares) {
    if (!spares.empty()) {
      list_ = std::move(spares.back());
      spares.pop_back();
    }
  }
  ArgumentList(const ArgumentList&) = delete;
  ArgumentList& operator=(const ArgumentList&) = delete;
  ~ArgumentList() {
    list_.clear();
    if (list_.capacity() <= kLongest && spares_.size() < kKept) spares_.push_back(std::move(list_));
  }
  fn::Args& operator*() noexcept { return list_; }

 private:
  static constexpr size_t kLongest = 64;  // elements; a longer list is let go
  static constexpr size_t kKept = 16;     // lists; deeper nesting allocates
  std::vector<fn::Args>& spares_;
  fn::Args list_;
};

std::vector<fn::Args>& spare_argument_lists() {
  thread_local std::vector<fn::Args> spares;
  return spares;
}

}  // namespace

Value Eval::function(const Node& node) {
  if (node.size() == 0 || node.is_node(0)) type_error("a function node starts with its name");
  const fn::FunctionRef& f = resolve(node, node.token(0).value);
  if (!spare_lists_) spare_lists_ = &spare_argument_lists();
  ArgumentList list(*spare_lists_);
  fn::Args& args = *list;
  if (node.size() > 1) {
    if (!node.is_node(1)) type_error("a function's arguments are a node");
    // `arguments_list`, the childless `arguments`, or (hand-made trees only) a
    // kind without a method of its own: each gives the list of its children's values.
    visit_list(node.node(1), args);
  }
  return fn::call(*f, args);
}

Value Eval::dispatch(const Node& node) {
  switch (node.rule) {
    case Rule::number:
      if (node.size() == 0 || node.is_node(0)) index_error("list index out of range");
      return number_literal(node.token(0).value);
    case Rule::string:
      if (node.size() == 0 || node.is_node(0)) index_error("list index out of range");
      return Value::str(Text(strip_quotes(node.token(0).value)));
    case Rule::cpp_var:
      if (node.size() == 0 || node.is_node(0)) index_error("list index out of range");
      return variable(node.token(0).value);
    case Rule::str_var:
      if (node.size() == 0 || node.is_node(0)) index_error("list index out of range");
      return variable(strip_quotes(node.token(0).value));
    case Rule::null: return Value::none();
    case Rule::true_: return Value::boolean(true);
    case Rule::false_: return Value::boolean(false);
    case Rule::array: {
      std::vector<Value> items;
      if (node.size() > 0 && node.is_node(0)) items = visit_list(node.node(0));
      return Value::array(array_from_values(items));
    }
    case Rule::arguments:
    case Rule::arguments_list: {
      // Only reachable for hand-made trees: a list is no value of the language,
      // so it is handed back as an object array of its items.
      return Value::array(Array::from_objects(visit_list(node)));
    }
    case Rule::function: return function(node);
    case Rule::conditional: {
      if (node.size() != 3) unpack_error(3, node.size());
      const Value condition = child_value(node, 1);
      return ops::condition_holds(condition) ? child_value(node, 0) : child_value(node, 2);
    }
    case Rule::atom_not: {
      Value operand = unary_operand(node);
      if (const fn::FunctionRef bound = fn::followed::interpreter_atom_not.replacement())
        return fn::call(*bound, {std::move(operand)});
      return ops::op_not(operand);
    }
    case Rule::atom_neg: return ops::op_neg(unary_operand(node));
    case Rule::atom_pos: return ops::op_pos(unary_operand(node));
    default: break;
  }
  auto [left, right] = binary_operands(node);
  // "or", "and", "in" and "not in" are the interpreter module's functions of
  // those names, whatever it binds there when the node is evaluated.
  const auto through = [&](const fn::FollowedName& binding, Value (*own)(const Value&, const Value&)) {
    if (const fn::FunctionRef bound = binding.replacement()) return fn::call(*bound, {left, right});
    return own(left, right);
  };
  switch (node.rule) {
    case Rule::logical_or: return through(fn::followed::interpreter_logical_or, ops::op_or);
    case Rule::logical_and: return through(fn::followed::interpreter_logical_and, ops::op_and);
    case Rule::comparison_equal: return ops::op_eq(left, right);
    case Rule::comparison_not_equal: return ops::op_ne(left, right);
    case Rule::comparison_less_equal: return ops::op_le(left, right);
    case Rule::comparison_less_than: return ops::op_lt(left, right);
    case Rule::comparison_greater_equal: return ops::op_ge(left, right);
    case Rule::comparison_greater_than: return ops::op_gt(left, right);
    case Rule::within_in: return through(fn::followed::interpreter_within_in, ops::op_in);
    case Rule::within_not_in: return through(fn::followed::interpreter_within_not_in, ops::op_not_in);
    case Rule::add: return ops::op_add(std::move(left), std::move(right));
    case Rule::sub: return ops::op_sub(std::move(left), std::move(right));
    case Rule::mul: return ops::op_mul(std::move(left), std::move(right));
    case Rule::div: return ops::op_div(std::move(left), std::move(right));
    case Rule::floor_div: return ops::op_floor_div(left, right);
    case Rule::mod: return ops::op_mod(left, right);
    default: break;
  }
  raise(ErrorKind::RuntimeError, "unknown node kind");
}

}  // namespace expr::engine
