/*
 * Stores and reads the restore record of one phone and item as JSON. write_record_text emits
 * identity, fingerprint and original in that order. read_record_text parses strictly, matches the
 * three fields against a shape and converts each one. read_record finds the file through path and
 * returns a record only when it parses, fits the inspection's phone and build, and holds valid
 * values; an absent file is no record rather than an error.
 */
#include "device/setup/record.hpp"

#include "device/restore/backup.hpp"
#include "device/setup/keys.hpp"
#include "platform/json/strict.hpp"

namespace device::setup {
namespace {

namespace pj = platform::json;
using diagnostics::AppError;

// Anything but an object is refused, an array included; an empty object gives an empty map, and
// the first non-string value ends the read with an error named after its key.
std::expected<std::map<std::string, std::string>, std::string> read_original(const nlohmann::json& value) {
  if (!value.is_object()) return std::unexpected(std::string("invalid type, expected a map for `original`"));
  std::map<std::string, std::string> original;
  for (const auto& [key, entry] : value.items()) {
    auto text = pj::read_string(entry, key);
    if (!text) return std::unexpected(text.error());
    original.emplace(key, std::move(*text));
  }
  return original;
}

}  // namespace

std::filesystem::path path(const Runtime& runtime, std::string_view identity, std::string_view item) {
  // replace_extension swaps only the last extension, so a phone record named 414231.json becomes
  // 414231.battery.setup.json, as the tests expect.
  return backup_path(runtime, identity).replace_extension(std::string(item) + ".setup.json");
}

std::expected<std::string, std::string> write_record_text(const Record& record) {
  nlohmann::ordered_json out;
  out["identity"] = record.identity;
  out["fingerprint"] = record.fingerprint;
  out["original"] = nlohmann::ordered_json::object();
  for (const auto& [key, value] : record.original) out["original"][key] = value;  // the map keeps byte order
  try {
    // dump throws when a string is not valid UTF-8; that text becomes the failure instead of an
    // exception.
    return out.dump();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

std::expected<Record, std::string> read_record_text(std::string_view text) {
  auto value = pj::parse_strict(text);
  if (!value) return std::unexpected(value.error());
  // Built once. The shape's field order fixes the indexes below: 0 identity, 1 fingerprint, 2
  // original.
  static const pj::Shape shape{"Record", {{"identity"}, {"fingerprint"}, {"original"}}};
  auto fields = pj::read_struct(*value, shape);
  if (!fields) return std::unexpected(fields.error());
  const auto& f = *fields;
  auto identity = pj::read_string(*f[0], "identity");
  if (!identity) return std::unexpected(identity.error());
  auto fingerprint = pj::read_string(*f[1], "fingerprint");
  if (!fingerprint) return std::unexpected(fingerprint.error());
  auto original = read_original(*f[2]);
  if (!original) return std::unexpected(original.error());
  return Record{std::move(*identity), std::move(*fingerprint), std::move(*original)};
}

diagnostics::Result<std::optional<Record>> read_record(const Runtime& runtime, const Inspection& inspection,
                                                       std::string_view item, Disk& disk) {
  const auto file = path(runtime, inspection.identity, item);
  // A name that resolves to nothing, a dangling link included, means no record has been saved yet.
  if (!disk.resolves(file)) return std::optional<Record>{};
  auto text = disk.read_file(file);
  if (!text) return std::unexpected(AppError::from("无法读取后台设置恢复记录"));
  auto record = read_record_text(*text);
  if (!record) return std::unexpected(AppError::from("后台设置恢复记录损坏，请保留记录并反馈问题"));
  // Both must match, so a record written on an earlier build of the same phone stops the caller.
  if (record->identity != inspection.identity || record->fingerprint != inspection.fingerprint) {
    return std::unexpected(AppError::from("后台设置恢复记录与当前系统不一致，已停止修改"));
  }
  // Every stored pair is validated again, and the first invalid one ends the read.
  for (const auto& [key, value] : record->original) {
    if (auto valid = validate(key, value); !valid) return std::unexpected(valid.error());
  }
  return std::optional<Record>(std::move(*record));
}

}  // namespace device::setup
