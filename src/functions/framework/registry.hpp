// The registry of built-in functions: the modules, their members, and the
// process-wide mapping from built-in name to function.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "functions/framework/base.hpp"

namespace expr::fn {

// One module-level member of a built-in function module.
struct Member {
  std::string name;  // the member's name in its module, e.g. "func_abs"
  FunctionRef function;
};
using ModuleTable = std::vector<Member>;

// A built-in function module: its short name and the loader of its members.
// Loading may throw (a failing module stops the build, which caches nothing).
struct Module {
  std::string name;
  std::function<ModuleTable()> load;
};

// An insertion-ordered mapping from built-in name to function.
class Registry {
 public:
  using Entry = std::pair<std::string, FunctionRef>;

  Registry() noexcept;
  // A copy maps the same names to the same functions at the same places, so
  // it keeps the serial; what a move leaves behind is empty, and has a new one.
  Registry(const Registry&) = default;
  Registry& operator=(const Registry&) = default;
  Registry(Registry&& other) noexcept;
  Registry& operator=(Registry&& other) noexcept;
  ~Registry() = default;

  // Adds `function` under `name`; ValueError "Duplicate function name: X." if taken.
  void add(std::string name, FunctionRef function);
  // Null when absent.
  const FunctionRef* find(std::string_view name) const;
  // The place of `name` among the entries; size() when absent.
  size_t place(std::string_view name) const;
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  const std::vector<Entry>& entries() const noexcept { return entries_; }
  size_t size() const noexcept { return entries_.size(); }
  std::vector<std::string> names() const;

  // Names this registry's contents: two registries of one serial hold the same
  // functions under the same names at the same places, and no other registry,
  // alive or gone, ever had it. A caller may keep an entry's place beside its
  // serial and take `entries()[place]` while the serial still matches, without
  // looking the name up again.
  uint64_t serial() const noexcept { return serial_; }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
  uint64_t serial_;
};

// A built-in module's members as one load made them.
struct LoadedModule {
  std::string name;
  ModuleTable members;  // in ascending order of member name
};

// Loads `modules` in their order, skipping those whose name starts with "_" or "base".
std::vector<LoadedModule> load_modules(const std::vector<Module>& modules);
// The registry of loaded modules: in each module, the members whose name starts
// with "func_" are registered, in their order, under the name with every
// "func_" removed.
Registry build_registry(const std::vector<LoadedModule>& modules);
Registry build_registry(const std::vector<Module>& modules);

// The built-in modules, in registration order: date, list, logic, math,
// miscellaneous, string.
std::vector<Module> builtin_modules();

// The process-wide registry and its key list, built on first request and never
// freed; every call returns the same object. The build is thread-safe; a build
// that fails caches nothing, so the next request builds again. Requesting the
// registry from inside its own build raises RuntimeError.
const Registry& get_functions();
const std::vector<std::string>& get_names();
// The built-in modules as the process-wide registry's build loaded them: the
// registry's functions are these members themselves, so a module's member and
// its registry entry are one function.
const std::vector<LoadedModule>& get_modules();

}  // namespace expr::fn
