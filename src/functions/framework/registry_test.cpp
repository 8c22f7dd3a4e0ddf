/*
 * Checks the registry on small hand-made modules first: order, prefix removal, serials, and the
 * errors of duplicate names and failing loaders. The last tests turn to the process-wide registry,
 * requested from several threads, and compare it with the loaded modules. Functions are compared
 * by pointer, so equal names alone do not pass for one shared function.
 */
#include <thread>

#include "functions/framework/test_support.hpp"

namespace expr::fn {
namespace {

using namespace testing;

FunctionRef named(const std::string& name) {
  return make_function(name, {}, [](const BoundArguments&) { return Value(); });
}

// The loader holds its own copy of the member names, as it runs after this call has returned, and
// makes new functions at each load.
Module module_of(std::string name, std::vector<std::string> members) {
  return Module{std::move(name), [members] {
                  ModuleTable t;
                  for (const auto& m : members) t.push_back({m, named(m)});
                  return t;
                }};
}

TEST(Registry, ModulesInOrderMembersSortedPrefixRemoved) {
  // One function bound in two modules under different names, to show that registration shares it.
  auto shared = named("func_shift");
  std::vector<Module> modules = {
      module_of("date", {"func_today", "func_cast_date", "helper", "_private"}),
      Module{"list",
             [shared] {
               return ModuleTable{{"func_shift", shared}};
             }},
      module_of("math", {"func_log2", "func_log", "func_log10", "func_sign", "cast_int", "vectorize"}),
      Module{"math2",
             [shared] {
               return ModuleTable{{"func_shift_", shared}};
             }},
      module_of("base", {"func_ignored"}),
      module_of("base_extra", {"func_also_ignored"}),
      module_of("_hidden", {"func_hidden"}),
  };
  const Registry r = build_registry(modules);
  // Modules keep their given order while members sort by character: "func_log" precedes its
  // extensions, and "func_log10" precedes "func_log2" because '1' is less than '2'.
  EXPECT_EQ(r.names(),
            (std::vector<std::string>{"cast_date", "today", "shift", "log", "log10", "log2", "sign", "shift_"}));
  ASSERT_NE(r.find("shift"), nullptr);
  EXPECT_EQ(r.find("shift")->get(), r.find("shift_")->get());
  EXPECT_EQ(r.find("cast_int"), nullptr);
  // Keys are stored without the prefix, so the member's full name finds nothing.
  EXPECT_EQ(r.find("func_log"), nullptr);
  EXPECT_EQ(r.find("ignored"), nullptr);
}

TEST(Registry, TheSerialNamesTheContents) {
  Registry a;
  const uint64_t empty = a.serial();
  EXPECT_NE(empty, 0u);
  // Even two empty registries differ in serial.
  EXPECT_NE(Registry().serial(), empty);
  a.add("f", named("func_f"));
  const uint64_t one = a.serial();
  EXPECT_NE(one, empty);
  const Registry copy = a;
  EXPECT_EQ(copy.serial(), one);
  Registry moved = std::move(a);
  EXPECT_EQ(moved.serial(), one);
  // The move takes the serial along with the entries, and the source is left empty under a new
  // one.
  EXPECT_EQ(a.size(), 0u);  // NOLINT(bugprone-use-after-move): what a move leaves is checked
  EXPECT_FALSE(a.contains("f"));
  EXPECT_NE(a.serial(), one);
  Registry assigned;
  assigned = std::move(moved);
  EXPECT_EQ(assigned.serial(), one);
  EXPECT_NE(moved.serial(), one);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(assigned.place("f"), 0u);
  // An absent name answers the size, here 1, which is one past the only valid place.
  EXPECT_EQ(assigned.place("g"), assigned.size());
}

TEST(Registry, EveryFuncOccurrenceIsRemoved) {
  const Registry r = build_registry({module_of("m", {"func_a_func_b"})});
  EXPECT_EQ(r.names(), std::vector<std::string>{"a_b"});
}

TEST(Registry, DuplicateKeyFails) {
  // Each module alone is fine; the clash arises when the second module's member is added to the
  // shared registry.
  expect_error(
      [] {
        build_registry({module_of("date", {"func_abs"}), module_of("math", {"func_abs"})});
      },
      ErrorKind::ValueError, "Duplicate function name: abs.");
}

TEST(Registry, FailingModuleStopsTheBuild) {
  // The loader itself throws, after "date" has loaded. All modules load before any member is
  // registered, so the error leaves no partial registry.
  Module broken{"list", []() -> ModuleTable { raise(ErrorKind::RuntimeError, "cannot load"); }};
  expect_error(
      [&] {
        build_registry({module_of("date", {"func_a"}), broken});
      },
      ErrorKind::RuntimeError, "cannot load");
}

TEST(Registry, ProcessWideObjectsAreBuiltOnceAndShared) {
  const Registry* seen[4] = {};
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, and the slots are read after the joins, so the test
  // needs no lock.
  for (auto& s : seen) threads.emplace_back([&s] { s = &get_functions(); });
  for (auto& t : threads) t.join();
  for (auto* s : seen) EXPECT_EQ(s, &get_functions());
  EXPECT_EQ(&get_names(), &get_names());
  EXPECT_EQ(get_names(), get_functions().names());
  for (const auto& [name, function] : get_functions().entries()) {
    EXPECT_EQ(name.find("func_"), std::string::npos);
    EXPECT_TRUE(function && function->impl) << name;
  }
}

// The modules a caller imports hand out the registry's own functions: shift_ is
// the list module's shift, bound again by the math module.
TEST(Registry, LoadedModulesHoldTheRegistrysFunctions) {
  EXPECT_EQ(&get_modules(), &get_modules());
  size_t registered = 0;
  for (const LoadedModule& module : get_modules()) {
    for (const Member& m : module.members) {
      if (!m.name.starts_with("func_")) continue;
      ++registered;
      // Dropping the 5 characters of "func_" gives the registry's key as long as the member's name
      // holds the prefix just once.
      const FunctionRef* f = get_functions().find(m.name.substr(5));
      ASSERT_NE(f, nullptr) << m.name;
      EXPECT_EQ(f->get(), m.function.get()) << m.name;
    }
  }
  // With every prefixed member found above, equal counts show that the registry holds no entry
  // from elsewhere.
  EXPECT_EQ(registered, get_functions().size());
  EXPECT_EQ(get_functions().find("shift_")->get(), get_functions().find("shift")->get());
}

}  // namespace
}  // namespace expr::fn
