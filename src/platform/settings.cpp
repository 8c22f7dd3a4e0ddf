/*
 * Keeps the settings in one immutable snapshot behind an atomic shared pointer. A setter copies
 * the current snapshot under a mutex, changes one field and publishes the copy. Readers skip that
 * mutex, and a snapshot they hold stays alive and unchanged after later writes.
 */
#include "platform/settings.hpp"

#include <atomic>
#include <mutex>

namespace expr::settings {

namespace {

std::shared_ptr<const Snapshot> defaults() {
  return std::make_shared<const Snapshot>(Snapshot{std::make_shared<const DataTypes>(default_data_types()), 12});
}

std::atomic<std::shared_ptr<const Snapshot>>& slot() {
  // Built on first use, so a read during another file's static initialisation already finds the
  // defaults.
  static std::atomic<std::shared_ptr<const Snapshot>> s{defaults()};
  return s;
}

// Writers serialise so that two updates of different keys never lose one another.
std::mutex& write_mutex() {
  static std::mutex m;
  return m;
}

std::atomic<uint64_t> writes{0};

// Replaces the snapshot, under the write lock.
void publish(std::shared_ptr<const Snapshot> next) {
  slot().store(std::move(next), std::memory_order_release);
  // Counted after the store: whoever acquires the new count also sees the new snapshot. Counting
  // first would let a reader pair the new count with old values and go on trusting them.
  writes.fetch_add(1, std::memory_order_release);
}

}  // namespace

uint64_t version() noexcept { return writes.load(std::memory_order_acquire); }

std::shared_ptr<const Snapshot> current() { return slot().load(std::memory_order_acquire); }

std::shared_ptr<const DataTypes> engines_expression_default_data_types() {
  return current()->engines_expression_default_data_types;
}

const DataTypes& default_data_types() {
  static const DataTypes types{"cpp_var", "str_var"};
  return types;
}

int64_t simple_unique_id_length() { return current()->simple_unique_id_length; }

void set_engines_expression_default_data_types(DataTypes types) {
  std::lock_guard lock(write_mutex());
  Snapshot next = *current();
  next.engines_expression_default_data_types = std::make_shared<const DataTypes>(std::move(types));
  publish(std::make_shared<const Snapshot>(std::move(next)));
}

void set_simple_unique_id_length(int64_t length) {
  std::lock_guard lock(write_mutex());
  // Copies only the pointer to the data types, not the set.
  Snapshot next = *current();
  next.simple_unique_id_length = length;
  publish(std::make_shared<const Snapshot>(std::move(next)));
}

void reset_defaults() {
  std::lock_guard lock(write_mutex());
  // Moves the version even when the values were already the defaults.
  publish(defaults());
}

}  // namespace expr::settings
