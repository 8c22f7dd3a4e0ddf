// Time zones from the system's IANA database (tzdata, /usr/share/zoneinfo),
// read by a small reader of its TZif files (version 1 to 4 data, and the POSIX
// rule of the footer for instants after the last transition).
//
// Zones are applied only in conversions (see core/dates.hpp): `to_zone` gives the
// wall-clock time, offset and abbreviation of a UTC instant in a zone.
// `now()` and `today()` read one clock (the system's real-time clock) in UTC;
// `now(zone)` is the wall-clock time of that zone at that instant, as a
// DateTime without offset, and `time_of_day(zone)` its clock time.
// An unknown or malformed zone name raises KeyError "No time zone found with
// key X" (as Python's zoneinfo does); names are checked before any file is
// opened, so no name can reach outside the database.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dates.hpp"
#include "platform/datetime/format.hpp"

namespace expr::dt {

class Zone {
 public:
  struct Type {
    int32_t offset;  // seconds east of UTC
    bool dst;
    std::string abbreviation;
  };
  struct Rule;  // the footer's POSIX TZ rule

  // Local type in force at a UTC instant given as seconds since the epoch.
  const Type& type_at(int64_t unix_seconds) const;
  const std::string& name() const noexcept { return name_; }

  static std::shared_ptr<const Zone> load(std::string_view name);
  ~Zone();

 private:
  Zone() = default;
  std::string name_;
  std::vector<int64_t> transitions_;
  std::vector<uint8_t> transition_types_;
  std::vector<Type> types_;
  std::shared_ptr<Rule> rule_;
  mutable std::vector<Type> rule_types_;  // std and dst of the rule, built at load
};

// Cached per name; KeyError for an unknown zone.
std::shared_ptr<const Zone> find_zone(std::string_view name);

WallClock to_zone(DateTime utc, const Zone& zone);

DateTime now();                       // UTC
Date today();                         // UTC
DateTime now(std::string_view zone);  // wall clock of the zone
TimeOfDay time_of_day(std::optional<std::string_view> zone);

}  // namespace expr::dt
