// The platform's logger.
//
// Each module that reports makes one `Logger` named after its dotted module
// name. Messages go to one process-wide, replaceable sink; the default sink
// writes nowhere. The Python module installs a sink that forwards to Python's
// `logging`, and tests install a capturing one. The sink is looked up at every
// message, so a sink replaced later receives every later message.
//
// A message costs what writing it costs, and one the sink would drop costs
// nothing: the sink is asked first whether it keeps a logger's messages at
// all, and a dropped message's text is never built. Within a `Batch` (one
// built-in's call, which may report once per element) the answer is asked
// once and remembered, until the next poll for Ctrl-C.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace expr::logging {

enum class Level { Warning, Deprecated };

class Sink {
 public:
  virtual ~Sink() = default;
  // May throw: a failing sink ends the operation that reported.
  virtual void write(Level level, const std::string& logger, const std::string& text) = 0;
  // Whether a message of `logger` at `level` could be written anywhere,
  // whatever its text; false only where `write` would surely do nothing.
  // May throw, as `write` may.
  virtual bool keeps(Level, const std::string&) { return true; }
};

// Installs `sink` (null restores the default that writes nowhere) and returns
// the previous one.
std::shared_ptr<Sink> set_sink(std::shared_ptr<Sink> sink);
std::shared_ptr<Sink> current_sink();

// While one lives on a thread (nested ones join the outermost), the sink's
// answer to `keeps` is remembered per logger and level, so that a call
// reporting once per element asks it once. The first message of each is
// written without asking: a call that reports once costs one write. A written
// message may have run code that changes what the sink keeps (a handler in
// Python), so after each write only the answers "keeps" stay remembered (a
// message then written is judged by the sink itself). So may the code a poll
// for Ctrl-C runs (core/interrupt.hpp: a signal handler, or another thread
// while it waited): an answer "drops" holds until the thread's next poll.
class Batch {
 public:
  Batch() noexcept;
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
};

class Logger {
 public:
  explicit Logger(std::string name);

  const std::string& name() const noexcept { return *name_; }
  void warning(const std::string& text) const {
    report(Level::Warning, [&]() -> const std::string& { return text; });
  }
  // A superseded feature was used; `text` names it and its replacement.
  void deprecated(const std::string& text) const {
    report(Level::Deprecated, [&]() -> const std::string& { return text; });
  }
  // The same `times` times over (once for each element a call handles): once
  // the sink is known to drop it, the rest up to the next poll (a block of
  // elements) are dropped alike without asking.
  void deprecated(const std::string& text, size_t times) const;
  // The same, the text made by `make_text()` only for a message the sink keeps.
  template <std::invocable MakeText>
  void warning(MakeText&& make_text) const {
    report(Level::Warning, std::forward<MakeText>(make_text));
  }

 private:
  template <class MakeText>
  void report(Level level, MakeText&& make_text) const {
    if (!keeps(level)) return;
    write(level, make_text());
  }
  bool keeps(Level level) const;
  void write(Level level, const std::string& text) const;

  // The process's one copy of the name: a batch finds its answers by it
  // without comparing names, once per element of a column.
  const std::string* name_;
};

}  // namespace expr::logging
