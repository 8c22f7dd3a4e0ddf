/*
 * Keeps functions in insertion order beside an index from name to place, and builds such a
 * registry from modules: load and sort the members, strip the prefix, add. The process-wide
 * registry is built on first request under one mutex and published through an atomic pointer, so
 * later requests read it without locking. The module list and the name list hang on that same
 * build.
 */
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "functions/framework/registry.hpp"

namespace expr::fn {

namespace {

// Never 0, which a keeper of an entry's place may take for "none kept".
uint64_t next_serial() noexcept {
  static std::atomic<uint64_t> last{0};
  // The first call gives 0 + 1 = 1. Relaxed order is enough, since callers need distinct numbers
  // and nothing else is published through the counter.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

Registry::Registry() noexcept : serial_(next_serial()) {}

Registry::Registry(Registry&& other) noexcept
    : entries_(std::move(other.entries_)), index_(std::move(other.index_)), serial_(other.serial_) {
  // A moved-from container is only guaranteed to be valid, not empty, so both are cleared to keep
  // index and entries in agreement.
  other.entries_.clear();
  other.index_.clear();
  other.serial_ = next_serial();
}

Registry& Registry::operator=(Registry&& other) noexcept {
  // Without this test a self-move would go on to clear its own entries.
  if (this == &other) return *this;
  entries_ = std::move(other.entries_);
  index_ = std::move(other.index_);
  serial_ = other.serial_;
  other.entries_.clear();
  other.index_.clear();
  other.serial_ = next_serial();
  return *this;
}

void Registry::add(std::string name, FunctionRef function) {
  if (index_.count(name)) value_error("Duplicate function name: " + name + ".");
  // The size before the append is the place the new entry takes. The index copies the name first,
  // because the next line moves it away.
  index_.emplace(name, entries_.size());
  entries_.emplace_back(std::move(name), std::move(function));
  // The contents changed, so a place kept beside the old serial no longer matches, and a copy made
  // earlier keeps the old serial alone.
  serial_ = next_serial();
}

// The pointer leads into the entry vector, so a later `add` may invalidate it.
const FunctionRef* Registry::find(std::string_view name) const {
  const size_t at = place(name);
  return at == entries_.size() ? nullptr : &entries_[at].second;
}

size_t Registry::place(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? entries_.size() : it->second;
}

std::vector<std::string> Registry::names() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.first);
  return out;
}

namespace {

constexpr std::string_view kPrefix = "func_";

// The framework module's own name, and helpers, are never scanned.
bool is_private(const std::string& module_name) {
  return module_name.starts_with("_") || module_name.starts_with("base");
}

// One pass from left to right: "func_a_func_b" has hits at 0 and 7, which append "" and "a_", and
// the tail from 12 adds "b", giving "a_b". Text joined by a removal is not scanned again.
std::string strip_prefix_everywhere(const std::string& name) {
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t hit = name.find(kPrefix, pos);
    if (hit == std::string::npos) break;
    out.append(name, pos, hit - pos);
    pos = hit + kPrefix.size();
  }
  out.append(name, pos, std::string::npos);
  return out;
}

}  // namespace

std::vector<LoadedModule> load_modules(const std::vector<Module>& modules) {
  std::vector<LoadedModule> loaded;
  for (const Module& module : modules) {
    if (is_private(module.name)) continue;
    ModuleTable members = module.load();
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.name < b.name; });
    loaded.push_back({module.name, std::move(members)});
  }
  return loaded;
}

Registry build_registry(const std::vector<LoadedModule>& modules) {
  Registry registry;
  for (const LoadedModule& module : modules)
    for (const Member& m : module.members)
      if (m.name.starts_with(kPrefix)) registry.add(strip_prefix_everywhere(m.name), m.function);
  return registry;
}

Registry build_registry(const std::vector<Module>& modules) { return build_registry(load_modules(modules)); }

namespace {

std::mutex& build_mutex() {
  static std::mutex m;
  return m;
}
std::atomic<const Registry*> g_registry{nullptr};
const std::vector<LoadedModule>* g_modules = nullptr;  // set before g_registry is published
std::atomic<const std::vector<std::string>*> g_names{nullptr};
// Per thread, so only the building thread is refused; others wait at the mutex.
thread_local bool t_building = false;

}  // namespace

const Registry& get_functions() {
  if (const Registry* r = g_registry.load(std::memory_order_acquire)) return *r;
  // A module that asked for the registry while loading would wait on itself.
  if (t_building) raise(ErrorKind::RuntimeError, "The function registry was requested while it was being built.");
  std::lock_guard lock(build_mutex());
  // Another thread may have finished the build while this one waited for the lock.
  if (const Registry* r = g_registry.load(std::memory_order_acquire)) return *r;
  t_building = true;
  // Clears the flag on a throw too, so that this thread can request the build again after a
  // failure.
  struct Reset {
    ~Reset() { t_building = false; }
  } reset;
  // Kept for the life of the process, deliberately never freed.
  auto modules = std::make_unique<std::vector<LoadedModule>>(load_modules(builtin_modules()));
  auto* built = new Registry(build_registry(*modules));
  // Released only once the registry is built; if that throws, the modules are freed and nothing is
  // published.
  g_modules = modules.release();
  g_registry.store(built, std::memory_order_release);
  return *built;
}

const std::vector<LoadedModule>& get_modules() {
  get_functions();
  return *g_modules;
}

const std::vector<std::string>& get_names() {
  if (const auto* n = g_names.load(std::memory_order_acquire)) return *n;
  // Fetched before locking: `get_functions` may take the same mutex, which is not recursive.
  const Registry& registry = get_functions();
  std::lock_guard lock(build_mutex());
  if (const auto* n = g_names.load(std::memory_order_acquire)) return *n;
  auto* names = new std::vector<std::string>(registry.names());
  g_names.store(names, std::memory_order_release);
  return *names;
}

}  // namespace expr::fn
