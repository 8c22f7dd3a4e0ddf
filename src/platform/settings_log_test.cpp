#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/interrupt.hpp"
#include "platform/log.hpp"
#include "platform/settings.hpp"

namespace expr {
namespace {

TEST(Settings, DefaultsHoldBothVariableKindsAndTwelve) {
  settings::reset_defaults();
  EXPECT_EQ(*settings::engines_expression_default_data_types(), (settings::DataTypes{"cpp_var", "str_var"}));
  EXPECT_EQ(settings::simple_unique_id_length(), 12);
}

TEST(Settings, UpdatesOfOneKeyKeepTheOther) {
  settings::reset_defaults();
  auto before = settings::engines_expression_default_data_types();
  std::thread a([] {
    for (int i = 0; i < 200; ++i) settings::set_simple_unique_id_length(20);
  });
  std::thread b([] {
    for (int i = 0; i < 200; ++i) settings::set_engines_expression_default_data_types({"cpp_var"});
  });
  a.join();
  b.join();
  EXPECT_EQ(settings::simple_unique_id_length(), 20);
  EXPECT_EQ(*settings::engines_expression_default_data_types(), settings::DataTypes{"cpp_var"});
  // A snapshot taken earlier is unaffected.
  EXPECT_EQ(before->size(), 2u);
  settings::reset_defaults();
}

struct Capture : logging::Sink {
  std::vector<std::tuple<logging::Level, std::string, std::string>> seen;
  void write(logging::Level l, const std::string& n, const std::string& t) override { seen.emplace_back(l, n, t); }
};

TEST(Logger, MessagesReachTheSinkInstalledAtTheTimeOfWriting) {
  const logging::Logger log("tolvara.sdk.engines.expression.functions.math");
  auto capture = std::make_shared<Capture>();
  log.warning("dropped");  // the default sink writes nowhere
  auto previous = logging::set_sink(capture);
  log.warning("w");
  log.deprecated("Expression Engine 'round_up' is deprecated use 'ceil' instead.");
  logging::set_sink(previous);
  log.warning("after");
  ASSERT_EQ(capture->seen.size(), 2u);
  EXPECT_EQ(std::get<0>(capture->seen[0]), logging::Level::Warning);
  EXPECT_EQ(std::get<1>(capture->seen[0]), "tolvara.sdk.engines.expression.functions.math");
  EXPECT_EQ(std::get<0>(capture->seen[1]), logging::Level::Deprecated);
  EXPECT_EQ(std::get<2>(capture->seen[1]), "Expression Engine 'round_up' is deprecated use 'ceil' instead.");
}

// A sink that keeps the messages of the loggers it is told to, counting what
// it is asked; `on_write` runs at each write, as a Python handler would.
struct Judging : logging::Sink {
  std::vector<std::string> kept_loggers;
  int asked = 0;
  std::vector<std::string> written;
  std::function<void()> on_write;
  bool keeps(logging::Level, const std::string& logger) override {
    ++asked;
    return std::find(kept_loggers.begin(), kept_loggers.end(), logger) != kept_loggers.end();
  }
  void write(logging::Level, const std::string& logger, const std::string& text) override {
    written.push_back(logger + ": " + text);
    if (on_write) on_write();
  }
};

struct Installed {
  std::shared_ptr<Judging> sink = std::make_shared<Judging>();
  std::shared_ptr<logging::Sink> previous = logging::set_sink(sink);
  ~Installed() { logging::set_sink(previous); }
};

TEST(Logger, ABatchAsksOnceAndMakesNoTextOfADroppedMessage) {
  Installed s;
  s.sink->kept_loggers = {"kept"};
  const logging::Logger kept("kept"), dropped("dropped");
  int made = 0;
  {
    const logging::Batch batch;
    // Appended, not concatenated: GCC 12 reads "d" + std::string as an overlapping copy.
    for (int i = 0; i < 5; ++i) dropped.warning([&] { return std::string("d").append(std::to_string(++made)); });
    for (int i = 0; i < 5; ++i) kept.warning([&] { return std::string("k").append(std::to_string(i)); });
  }
  // The first message of each is written unasked (a call reporting once pays
  // one write); from the second on the answer is asked once and remembered.
  EXPECT_EQ(made, 1);
  EXPECT_EQ(s.sink->written,
            (std::vector<std::string>{"dropped: d1", "kept: k0", "kept: k1", "kept: k2", "kept: k3", "kept: k4"}));
  EXPECT_EQ(s.sink->asked, 2);
}

// A batch knows a logger by its name: a logger made for one message (as the
// internal helpers make them) shares what the batch knows of that name, and a
// logger whose name differs only in its last character does not.
TEST(Logger, LoggersOfOneNameShareABatchsAnswer) {
  Installed s;
  s.sink->kept_loggers = {"same.name.of.a.logger.longer.than.32"};
  const logging::Logger first("same.name.of.a.logger.longer.than.32");
  const logging::Logger other("same.name.of.a.logger.longer.than.33");
  {
    const logging::Batch batch;
    first.warning("1");  // written unasked
    for (int i = 2; i <= 3; ++i) logging::Logger("same.name.of.a.logger.longer.than.32").warning(std::to_string(i));
    other.warning("4");  // written unasked: another name
    other.warning("5");  // asked: dropped
  }
  EXPECT_EQ(
      s.sink->written,
      (std::vector<std::string>{"same.name.of.a.logger.longer.than.32: 1", "same.name.of.a.logger.longer.than.32: 2",
                                "same.name.of.a.logger.longer.than.32: 3", "same.name.of.a.logger.longer.than.33: 4"}));
  EXPECT_EQ(s.sink->asked, 2);
}

// A batch remembers the answers of sixteen loggers; one of more asks the sink
// for every message of the others, and still writes exactly what it keeps.
TEST(Logger, ABatchOfMoreLoggersThanItRemembersAsksForTheRest) {
  // Appended, not concatenated (GCC 12, as above).
  const auto line = [](int i, const char* text = nullptr) {
    std::string s = std::string("l").append(std::to_string(i));
    return text ? s.append(": ").append(text) : s;
  };
  Installed s;
  std::vector<logging::Logger> loggers;
  for (int i = 0; i < 20; ++i) {
    loggers.emplace_back(line(i));
    if (i % 2 == 0) s.sink->kept_loggers.push_back(line(i));
  }
  {
    const logging::Batch batch;
    for (const char* text : {"1", "2"})
      for (const logging::Logger& log : loggers) log.warning(text);
  }
  std::vector<std::string> expected;
  for (int i = 0; i < 16; ++i) expected.push_back(line(i, "1"));  // written unasked
  expected.insert(expected.end(), {line(16, "1"), line(18, "1")});
  for (int i = 0; i < 20; i += 2) expected.push_back(line(i, "2"));
  EXPECT_EQ(s.sink->written, expected);
}

TEST(Logger, OutsideABatchEveryMessageIsWrittenAndNothingAsked) {
  Installed s;
  const logging::Logger log("any");
  log.warning("a");
  log.deprecated("b");
  log.warning("a");
  EXPECT_EQ(s.sink->written, (std::vector<std::string>{"any: a", "any: b", "any: a"}));
  EXPECT_EQ(s.sink->asked, 0);
}

TEST(Logger, AWriteThatChangesTheSinksMindIsHeededFromTheNextMessage) {
  Installed s;
  s.sink->kept_loggers = {"b"};
  const logging::Logger a("a"), b("b");
  // Writing a message of "b" makes the sink keep "a" too, as a handler that
  // lowers another logger's level would. (A logger once kept stays so for
  // the batch: its messages are written, and the sink judges them itself.)
  s.sink->on_write = [&] {
    if (s.sink->written.back().starts_with("b")) s.sink->kept_loggers = {"a", "b"};
  };
  {
    const logging::Batch batch;
    a.warning("1");  // written unasked
    a.warning("2");  // asked: dropped
    b.warning("3");  // now "a" is kept
    a.warning("4");  // asked again: kept
    a.warning("5");
  }
  EXPECT_EQ(s.sink->written, (std::vector<std::string>{"a: 1", "b: 3", "a: 4", "a: 5"}));
  EXPECT_EQ(s.sink->asked, 2);
  // A new batch forgets everything: its first message is written unasked.
  {
    const logging::Batch batch;
    a.warning("6");
  }
  EXPECT_EQ(s.sink->written.back(), "a: 6");
}

TEST(Logger, ASinkInstalledDuringABatchIsAskedAfresh) {
  Installed s;
  s.sink->kept_loggers = {};
  const logging::Logger log("x");
  const logging::Batch batch;
  log.warning("1");
  log.warning("2");  // dropped by the first sink
  auto second = std::make_shared<Judging>();
  second->kept_loggers = {"x"};
  logging::set_sink(second);
  log.warning("3");
  log.warning("4");
  EXPECT_EQ(s.sink->written, std::vector<std::string>{"x: 1"});
  EXPECT_EQ(second->written, (std::vector<std::string>{"x: 3", "x: 4"}));
}

// The check a poll runs, as a signal handler the host runs there would: at the
// poll numbered `keep_from` the sink starts keeping every message.
struct HandlerAddedAtPoll {
  static inline Judging* sink = nullptr;
  static inline int polls = 0;
  static inline int keep_from = 0;
  interrupt::Check previous;
  HandlerAddedAtPoll(Judging& s, int at) : previous(interrupt::set_check(&check)) {
    sink = &s;
    polls = 0;
    keep_from = at;
  }
  ~HandlerAddedAtPoll() { interrupt::set_check(previous); }
  static void check() {
    if (++polls == keep_from) sink->kept_loggers = {"x"};
  }
};

TEST(Logger, ADropHoldsUntilTheNextPollAfterWhichAHandlerAddedThereTakesTheRest) {
  constexpr size_t kBlock = interrupt::kBlock, n = 3 * kBlock + 5;
  const logging::Logger log("x");
  using Report = void (*)(const logging::Logger&, size_t);
  const std::pair<const char*, Report> reporters[] = {
      {"one per element",
       [](const logging::Logger& l, size_t count) {
         for (size_t i = 0; i < count; ++i) {
           interrupt::at(i);
           l.warning("w");
         }
       }},
      {"all at once", [](const logging::Logger& l, size_t count) { l.deprecated("w", count); }},
  };
  // (the poll that adds the handler, 0 for none; messages written; times asked)
  const std::tuple<int, size_t, int> cases[] = {
      {0, 1, 4},                     // the first written unasked, then asked at each of the three polls
      {1, 1 + (n - kBlock), 2},      // kept from the first poll on: asked once more, then written
      {2, 1 + (n - 2 * kBlock), 3},  // one poll still drops, the second keeps
      {3, 1 + (n - 3 * kBlock), 4},
  };
  for (const auto& [name, report] : reporters) {
    for (const auto& [at, written, asked] : cases) {
      Installed s;
      const HandlerAddedAtPoll handler(*s.sink, at);
      {
        const logging::Batch batch;
        report(log, n);
      }
      EXPECT_EQ(s.sink->written.size(), written) << name << ", handler added at poll " << at;
      EXPECT_EQ(s.sink->asked, asked) << name << ", handler added at poll " << at;
    }
  }
}

}  // namespace
}  // namespace expr
