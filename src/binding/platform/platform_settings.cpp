// `tolvara.config.settings`: attribute access to the engine's process-wide settings.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "binding/platform/platform.hpp"
#include "platform/settings.hpp"

namespace expr::binding {

namespace py = pybind11;

namespace {

// Holds no data: the properties bound below go straight to the engine's process-wide settings, so
// a write takes effect for the whole process.
struct SettingsView {};

}  // namespace

void bind_settings(py::module_& m) {
  py::class_<SettingsView>(m, "Settings", "The platform's configuration, read and written by key as attributes.")
      .def_property(
          "ENGINES_EXPRESSION_DEFAULT_DATA_TYPES",
          [](const SettingsView&) {
            // Built anew on each read, so changing the returned set in Python leaves the engine's
            // setting as it was; only assigning the attribute replaces it.
            py::set out;
            for (const std::string& t : *settings::engines_expression_default_data_types()) out.add(py::str(t));
            return out;
          },
          [](SettingsView&, const py::iterable& types) {
            // Filled completely before the setter runs, so an item that is no text, or an iterable
            // that raises midway, leaves the old setting in place.
            settings::DataTypes next;
            for (py::handle t : types) {
              if (!py::isinstance<py::str>(t))
                throw py::type_error("ENGINES_EXPRESSION_DEFAULT_DATA_TYPES holds texts");
              next.insert(t.cast<std::string>());
            }
            settings::set_engines_expression_default_data_types(std::move(next));
          })
      .def_property(
          "SIMPLE_UNIQUE_ID_LENGTH", [](const SettingsView&) { return settings::simple_unique_id_length(); },
          [](SettingsView&, py::handle length) {
            // Python's bool is a subclass of int, so True would pass the first test alone and be
            // taken as 1.
            if (!py::isinstance<py::int_>(length) || py::isinstance<py::bool_>(length))
              throw py::type_error("SIMPLE_UNIQUE_ID_LENGTH is an integer");
            settings::set_simple_unique_id_length(length.cast<int64_t>());
          });
  // No constructor is bound, so Python code calling Settings() gets a TypeError and must use this
  // instance.
  m.attr("_settings") = py::cast(SettingsView{});
}

}  // namespace expr::binding
