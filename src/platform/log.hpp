// The platform's logger.
//
// Each module that reports makes one `Logger` named after its dotted module
// name. Messages go to one process-wide, replaceable sink; the default sink
// writes nowhere. The Python module installs a sink that forwards to Python's
// `logging`, and tests install a capturing one. The sink is looked up at every
// message, so a sink replaced later receives every later message.
#pragma once

#include <memory>
#include <string>

namespace expr::logging {

enum class Level { Warning, Deprecated };

class Sink {
 public:
  virtual ~Sink() = default;
  // May throw: a failing sink ends the operation that reported.
  virtual void write(Level level, const std::string& logger, const std::string& text) = 0;
};

// Installs `sink` (null restores the default that writes nowhere) and returns
// the previous one.
std::shared_ptr<Sink> set_sink(std::shared_ptr<Sink> sink);
std::shared_ptr<Sink> current_sink();

class Logger {
 public:
  explicit Logger(std::string name) : name_(std::move(name)) {}

  const std::string& name() const noexcept { return name_; }
  void warning(const std::string& text) const;
  // A superseded feature was used; `text` names it and its replacement.
  void deprecated(const std::string& text) const;

 private:
  std::string name_;
};

}  // namespace expr::logging
