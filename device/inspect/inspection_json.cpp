// The inspection's JSON form: written for the page, read back as `expected`.
#include "device/inspect/inspection.hpp"

#include "platform/json/strict.hpp"

namespace device {

namespace pj = platform::json;
using nlohmann::json;

// Writes every field under its own name. An absent framework_limit or capability_error becomes
// null, so the object always has all sixteen keys.
json to_json(const Inspection& inspection) {
  json out = json::object();
  out["serial"] = inspection.serial;
  out["identity"] = inspection.identity;
  out["fingerprint"] = inspection.fingerprint;
  out["model"] = inspection.model;
  out["brand"] = inspection.brand;
  out["android"] = inspection.android;
  out["sdk"] = inspection.sdk;
  out["value"] = inspection.value;
  out["strategy"] = inspection.strategy;
  out["target"] = inspection.target;
  out["can_restore"] = inspection.can_restore;
  out["backup_status"] = inspection.backup_status;
  out["capability"] = inspection.capability;
  out["runtime_status"] = inspection.runtime_status;
  out["framework_limit"] = inspection.framework_limit ? json(*inspection.framework_limit) : json(nullptr);
  out["capability_error"] =
      inspection.capability_error ? diagnostics::to_json(*inspection.capability_error) : json(nullptr);
  return out;
}

namespace {

const pj::Shape& inspection_shape() {
  // The order of these entries fixes the indexes that read_inspection uses, and true marks a field
  // that may be absent. Reordering the entries without changing the index calls would read the
  // wrong fields.
  static const pj::Shape shape{
      "Inspection",
      {{"serial"}, {"identity"}, {"fingerprint"}, {"model"}, {"brand", true}, {"android"}, {"sdk"},
       {"value"}, {"strategy"}, {"target"}, {"can_restore"}, {"backup_status", true}, {"capability", true},
       {"runtime_status", true}, {"framework_limit", true}, {"capability_error", true}},
  };
  return shape;
}

// Reads one field into `out`; the first failure is kept in `error`.
class FieldReader {
 public:
  // Keeps a reference to the vector from read_struct, so the reader must not outlive it.
  explicit FieldReader(const std::vector<const json*>& fields) : fields_(fields) {}

  void text(std::size_t index, std::string_view name, std::string& out) {
    if (!fields_[index]) return;  // an optional text that is absent stays empty
    keep(pj::read_string(*fields_[index], name), out);
  }
  void number(std::size_t index, std::string_view name, std::uint32_t& out) {
    // number and flag dereference without checking for absence, so they are used only for required
    // fields such as sdk and can_restore.
    keep(pj::read_u32(*fields_[index], name), out);
  }
  void flag(std::size_t index, std::string_view name, bool& out) { keep(pj::read_bool(*fields_[index], name), out); }
  void optional_number(std::size_t index, std::string_view name, std::optional<std::uint32_t>& out) {
    // Null counts as absent here, so a JSON null leaves the optional empty rather than failing.
    if (absent(index)) return;
    std::uint32_t number = 0;
    if (keep(pj::read_u32(*fields_[index], name), number)) out = number;
  }
  void optional_error(std::size_t index, std::optional<diagnostics::AppError>& out) {
    if (absent(index)) return;
    // A malformed error object is kept as the reader's error only if no earlier field has failed.
    auto read = diagnostics::read_app_error(*fields_[index]);
    if (read) out = std::move(*read);
    else if (error.empty()) error = read.error();
  }

  std::string error;

 private:
  bool absent(std::size_t index) const { return !fields_[index] || fields_[index]->is_null(); }

  template <class T>
  bool keep(std::expected<T, std::string> read, T& out) {
    if (read) {
      out = std::move(*read);
      return true;
    }
    if (error.empty()) error = read.error();
    return false;
  }

  const std::vector<const json*>& fields_;
};

}  // namespace

std::expected<Inspection, std::string> read_inspection(const json& value) {
  // read_struct checks the shape and gives one pointer per field in shape order; the null check in
  // text shows an absent optional arrives as null.
  auto fields = pj::read_struct(value, inspection_shape());
  if (!fields) return std::unexpected(fields.error());
  FieldReader read(*fields);
  Inspection out;
  read.text(0, "serial", out.serial);
  read.text(1, "identity", out.identity);
  read.text(2, "fingerprint", out.fingerprint);
  read.text(3, "model", out.model);
  read.text(4, "brand", out.brand);
  read.text(5, "android", out.android);
  read.number(6, "sdk", out.sdk);
  read.text(7, "value", out.value);
  read.text(8, "strategy", out.strategy);
  read.text(9, "target", out.target);
  read.flag(10, "can_restore", out.can_restore);
  read.text(11, "backup_status", out.backup_status);
  read.text(12, "capability", out.capability);
  read.text(13, "runtime_status", out.runtime_status);
  read.optional_number(14, "framework_limit", out.framework_limit);
  read.optional_error(15, out.capability_error);
  // Every field was read even after a failure, but the partial Inspection is discarded and only
  // the first error is returned.
  if (!read.error.empty()) return std::unexpected(read.error);
  return out;
}

}  // namespace device
