/*
 * Reads a device request from JSON into the Action variant. read_tag finds the action name in an
 * object's "action" key or an array's first element. The reader at the same index in readers then
 * runs read_action, which builds a Shape from members<T>() and reads each field through
 * platform::json::read_struct. refuse_repeats afterwards checks the repeated keys recorded while
 * the text was parsed. Each members list gives its fields in array order, after the tag at
 * position 0, and errors are plain strings.
 */
#include "device/request.hpp"

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/json/strict.hpp"

namespace device {
namespace {

namespace pj = platform::json;
using nlohmann::json;

// In the order of the variants of Action.
constexpr std::array<std::string_view, 13> tags{
    "discover",
    "devices",
    "connection_status",
    "pair",
    "connect",
    "usb_wifi",
    "inspect_device",
    "change_setting",
    "archive_backup",
    "inspect_setup",
    "setup_item",
    "open_app_settings",
    "open_developer_settings",
};
// Only the count is checked here. The order of tags must also follow Action's alternatives,
// because readers and action_tag index both by the same position.
static_assert(tags.size() == std::variant_size_v<Action>);

// One field of an action: its key and where its value goes.
template <class T, class M>
struct Member {
  // The JSON key of the field.
  std::string_view name;
  // The member that read_action fills through this pointer.
  M T::*pointer;
};

// Primary template: any Action alternative without a specialisation below has no fields and reads
// only its tag.
template <class T>
constexpr auto members() { return std::tuple<>{}; }
template <>
constexpr auto members<Pair>() {
  return std::tuple{Member{"address", &Pair::address}, Member{"code", &Pair::code}};
}
template <>
constexpr auto members<Connect>() { return std::tuple{Member{"address", &Connect::address}}; }
template <>
constexpr auto members<UsbWifi>() {
  return std::tuple{Member{"serial", &UsbWifi::serial}, Member{"address", &UsbWifi::address}};
}
template <>
constexpr auto members<InspectDevice>() { return std::tuple{Member{"serial", &InspectDevice::serial}}; }
template <>
constexpr auto members<ChangeSetting>() {
  return std::tuple{Member{"expected", &ChangeSetting::expected}, Member{"restore", &ChangeSetting::restore}};
}
template <>
constexpr auto members<ArchiveBackup>() { return std::tuple{Member{"expected", &ArchiveBackup::expected}}; }
template <>
constexpr auto members<InspectSetup>() { return std::tuple{Member{"serial", &InspectSetup::serial}}; }
template <>
constexpr auto members<SetupItem>() {
  return std::tuple{Member{"expected", &SetupItem::expected}, Member{"item", &SetupItem::item},
                    Member{"restore", &SetupItem::restore}};
}
template <>
constexpr auto members<OpenAppSettings>() { return std::tuple{Member{"expected", &OpenAppSettings::expected}}; }
template <>
constexpr auto members<OpenDeveloperSettings>() {
  return std::tuple{Member{"expected", &OpenDeveloperSettings::expected}};
}

// Finds T's position in Action at compile time. A type that is not in Action recurses past the end
// and fails to compile.
template <class T, std::size_t I = 0>
constexpr std::size_t index_of() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, Action>, T>)
    return I;
  else
    return index_of<T, I + 1>();
}

// Moves either the value into out or the error text into error, and returns whether a value was
// taken.
template <class T>
bool take(std::expected<T, std::string> read, T& out, std::string& error) {
  if (!read) {
    error = std::move(read.error());
    return false;
  }
  out = std::move(*read);
  return true;
}

bool read_into(std::string& out, const json& value, std::string_view name, std::string& error) {
  return take(pj::read_string(value, name), out, error);
}
bool read_into(bool& out, const json& value, std::string_view name, std::string& error) {
  return take(pj::read_bool(value, name), out, error);
}
// A nested inspection error gains the field name, as in "... at field `expected`", since
// read_inspection does not know where it was called from.
bool read_into(Inspection& out, const json& value, std::string_view name, std::string& error) {
  auto read = read_inspection(value);
  if (!read) read = std::unexpected(read.error() + " at field `" + std::string(name) + "`");
  return take(std::move(read), out, error);
}

template <class T>
std::expected<Action, std::string> read_action(const json& value) {
  constexpr auto list = members<T>();
  constexpr bool has_fields = std::tuple_size_v<decltype(list)> > 0;
  // The struct name comes from tags, "action" is the first field, and has_fields tells read_struct
  // whether further fields follow.
  pj::Shape shape{tags[index_of<T>()], {{"action"}}, has_fields};
  // Appends each member name after "action", in the members<T> order.
  std::apply([&](auto... member) { (shape.fields.push_back({member.name}), ...); }, list);

  auto found = pj::read_struct(value, shape);
  if (!found) return std::unexpected(found.error());
  T action{};
  std::string error;
  // The && fold runs left to right and stops at the first failure, so next++ walks the found
  // fields in member order starting just after the tag.
  std::size_t next = 1;  // 0 is the tag
  bool read = std::apply(
      [&](auto... member) { return (read_into(action.*member.pointer, *(*found)[next++], member.name, error) && ...); },
      list);
  if (!read) return std::unexpected(error);
  return Action(std::in_place_type<T>, std::move(action));
}

using Reader = std::expected<Action, std::string> (*)(const json&);

template <std::size_t... I>
constexpr std::array<Reader, sizeof...(I)> make_readers(std::index_sequence<I...>) {
  // readers[i] reads Action's i-th alternative, which keeps tags, readers and Action on the same
  // index.
  return {&read_action<std::variant_alternative_t<I, Action>>...};
}
constexpr auto readers = make_readers(std::make_index_sequence<std::variant_size_v<Action>>{});

// Only locates the tag and leaves the shape to the reader. [] gives "invalid length 0, expected a
// device action", and 5 gives "invalid type: number, expected a device request".
std::expected<std::string, std::string> read_tag(const json& value) {
  if (value.is_object()) {
    auto found = value.find("action");
    if (found == value.end()) return std::unexpected("missing field `action`");
    return pj::read_string(*found, "action");
  }
  if (value.is_array()) {
    if (value.empty()) return std::unexpected("invalid length 0, expected a device action");
    return pj::read_string(value.front(), "action");
  }
  return std::unexpected("invalid type: " + std::string(value.type_name()) + ", expected a device request");
}

bool has_fields(const Action& action) {
  // Each alternative's field count is fixed at compile time, and visit picks the one for the
  // action actually held.
  return std::visit([](const auto& a) { return std::tuple_size_v<decltype(members<std::decay_t<decltype(a)>>())> > 0; },
                    action);
}

// An action without fields ignores every key but "action", whatever it
// holds, repeats included.
std::expected<void, std::string> refuse_repeats(const Action& action, const pj::Repeats& repeated) {
  // A repeated "action" key is always refused. For actions with fields, any repeat is refused and
  // named by the first key recorded.
  if (repeated.here().has_key("action")) return std::unexpected(pj::duplicate_field("action"));
  if (has_fields(action) && !repeated.empty()) return std::unexpected(pj::duplicate_field(repeated.first_key()));
  return {};
}

std::string unknown_variant(std::string_view tag) {
  // The tag is dumped as JSON, so it appears quoted and escaped, followed by every tag in
  // backticks: unknown variant "x", expected one of `discover`, `devices`, and so on.
  std::string text = "unknown variant " + pj::dump(json(tag)) + ", expected one of ";
  for (std::size_t i = 0; i < tags.size(); ++i) text += (i ? ", `" : "`") + std::string(tags[i]) + "`";
  return text;
}

}  // namespace

// The tag is resolved first, so an unknown name is reported before any field problem. Shape errors
// from the reader take precedence over repeated keys.
std::expected<Request, std::string> read_request(const json& value, const pj::Repeats& repeated) {
  auto tag = read_tag(value);
  if (!tag) return std::unexpected(tag.error());
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i] != *tag) continue;
    auto action = readers[i](value);
    if (!action) return std::unexpected(action.error());
    if (auto allowed = refuse_repeats(*action, repeated); !allowed) return std::unexpected(allowed.error());
    return Request{std::move(*action)};
  }
  return std::unexpected(unknown_variant(*tag));
}

// This relies on tags following the order of Action's alternatives.
std::string_view action_tag(const Request& request) { return tags[request.action.index()]; }

}  // namespace device
