/*
 * Exposes the updater as shell commands that the page invokes with JSON arguments. Each command
 * validates its arguments on the calling thread and rejects at once on bad input. It then runs the
 * network or file work in a spawned task that settles a shared Resolver. check stores an offered
 * update in the app's resource table as an UpdateHandle, and download looks that handle up and
 * stores the verified package as a DownloadedPackage. install needs both ids and consumes the
 * package, while download_and_install downloads and replaces in one task without storing a
 * package.
 */
#include "platform/updater/updater_commands.hpp"

#include "platform/app/application.hpp"
#include "platform/tasks/tasks.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/updater.hpp"

namespace platform::updater {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// Defaults when no timeout is given: 15 s for a check and 2 min for a download. No timeout may
// exceed one day, which is 86,400,000 ms.
constexpr milliseconds default_check_limit{15000};
constexpr milliseconds default_download_limit{120000};
constexpr std::uint64_t max_limit_ms = 86400000;

// Keeps an offered Update alive in the resource table between check and a later download or
// install.
struct UpdateHandle final : Resource {
  explicit UpdateHandle(Update value) : update(std::move(value)) {}
  Update update;
};

// A verified package together with the path it was written beside; install takes both from here.
struct DownloadedPackage final : Resource {
  DownloadedPackage(std::filesystem::path for_target, PackageFile verified)
      : target(std::move(for_target)), file(std::move(verified)) {}
  std::filesystem::path target;  // the AppImage it replaces
  PackageFile file;
};

// Every argument error carries this prefix naming the command.
std::string invalid(const Invocation& call, const std::string& why) {
  return "invalid args for command " + call.command + ": " + why;
}

// Without an "updater" plugin entry a null json is passed, which settings_from reports as not
// configured.
std::expected<Settings, std::string> settings_of(const App& app) {
  const auto& config = app.context().config;
  return settings_from(config.plugins.contains("updater") ? config.plugins["updater"] : json(), config.version);
}

// A missing or null timeout gives the fallback. Zero, a negative or fractional number, a value
// over one day, or any non-number is refused.
std::expected<milliseconds, std::string> read_limit(const Invocation& call, milliseconds fallback) {
  if (!call.args.contains("timeout") || call.args["timeout"].is_null()) return fallback;
  const auto& value = call.args["timeout"];
  // Zero would mean no limit at all to libcurl; a limit is always wanted.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() == 0 || value.get<std::uint64_t>() > max_limit_ms)
    return std::unexpected(invalid(call, "`timeout` must be between 1 and 86400000 milliseconds"));
  return milliseconds(value.get<std::uint64_t>());
}

// Only unsigned integers up to UINT32_MAX are accepted before the cast to ResourceTable::Id.
std::expected<ResourceTable::Id, std::string> read_rid(const Invocation& call, const char* key) {
  if (!call.args.contains(key) || !call.args[key].is_number_unsigned() || call.args[key].get<std::uint64_t>() > UINT32_MAX)
    return std::unexpected(invalid(call, std::string("`") + key + "` must be a resource id"));
  return static_cast<ResourceTable::Id>(call.args[key].get<std::uint64_t>());
}

// Pairs keep their order and duplicates are kept. Names and values are not checked for validity
// here; check does that.
std::expected<http::Headers, std::string> read_headers(const Invocation& call) {
  http::Headers headers;
  if (!call.args.contains("headers") || call.args["headers"].is_null()) return headers;
  const auto& list = call.args["headers"];
  if (!list.is_array()) return std::unexpected(invalid(call, "`headers` must be a list of name and value pairs"));
  for (const auto& pair : list) {
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
      return std::unexpected(invalid(call, "`headers` must be a list of name and value pairs"));
    headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return headers;
}

// The page passes the channel object {id} that its bridge made; no channel, no events.
std::expected<DownloadEvents, std::string> channel_events(App& app, const Caller& caller, const Invocation& call) {
  // A bare number is also accepted as the channel. An object without "id" falls through to the
  // object itself, which then fails the number test.
  if (!call.args.contains("onEvent") || call.args["onEvent"].is_null()) return DownloadEvents{};
  const auto& channel = call.args["onEvent"];
  const json* id = channel.is_object() && channel.contains("id") ? &channel["id"] : &channel;
  if (!id->is_number_unsigned()) return std::unexpected(invalid(call, "`onEvent` must be a channel"));
  // The callbacks capture the caller's label and the channel id by value and app by reference, so
  // they work inside the spawned download task.
  auto send = [&app, label = caller.label, channel_id = id->get<std::uint64_t>()](json message) {
    app.send_channel(label, channel_id, message);
  };
  return DownloadEvents{
      .started = [send](std::optional<std::uint64_t> length) {
        // An unknown content length is sent as null.
        send({{"event", "Started"}, {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
      },
      .progress = [send](std::size_t length) {
        send({{"event", "Progress"}, {"data", {{"chunkLength", length}}}});
      },
      .finished = [send] { send({{"event", "Finished"}}); },
  };
}

// rid is the table id the page passes back to download or install. date is null when the manifest
// has none, and body carries the release notes.
json handle_json(ResourceTable::Id rid, const Update& update) {
  const auto& manifest = update.manifest;
  return {{"rid", rid},
          {"currentVersion", update.current_version},
          {"version", manifest.version.text()},
          {"date", manifest.pub_date ? json(*manifest.pub_date) : json(nullptr)},
          {"body", manifest.notes},
          {"rawJson", manifest.raw}};
}

// All three inputs are read before anything is rejected, and the first error is reported in the
// order settings, headers, timeout.
void check_command(App& app, const Caller&, Invocation call) {
  auto settings = settings_of(app);
  auto headers = read_headers(call);
  auto limit = read_limit(call, default_check_limit);
  if (!settings || !headers || !limit)
    return call.resolver.reject(!settings ? settings.error() : !headers ? headers.error() : limit.error());
  // The resolver is moved into a shared_ptr so the task can hold it. An offered update is added to
  // the table and described; no update resolves as null.
  tasks::spawn([&app, settings = std::move(*settings), headers = std::move(*headers), limit = *limit,
                resolver = std::make_shared<Resolver>(std::move(call.resolver))] {
    auto found = check(settings, headers, limit);
    if (!found) return resolver->reject(found.error());
    if (!*found) return resolver->resolve(nullptr);
    auto handle = std::make_shared<UpdateHandle>(std::move(**found));
    resolver->resolve(handle_json(app.resources().add(handle), handle->update));
  });
}

// Everything a download needs, gathered on the calling thread so the task reads no arguments or
// config. It holds its own share of the update handle.
struct DownloadCall {
  Settings settings;
  std::shared_ptr<UpdateHandle> handle;
  std::filesystem::path target;
  milliseconds limit;
  DownloadEvents events;
};

// Checks run in this order: settings, the rid and whether it names an UpdateHandle, the running
// AppImage path, the timeout, and then the event channel. The first failure is returned.
std::expected<DownloadCall, std::string> read_download(App& app, const Caller& caller, const Invocation& call) {
  auto settings = settings_of(app);
  if (!settings) return std::unexpected(settings.error());
  auto rid = read_rid(call, "rid");
  if (!rid) return std::unexpected(rid.error());
  auto handle = app.resources().get<UpdateHandle>(*rid);
  if (!handle) return std::unexpected("resource id " + std::to_string(*rid) + " is not an update");
  // The package is written beside the file it is to replace.
  auto target = running_appimage();
  if (!target) return std::unexpected(target.error());
  auto limit = read_limit(call, default_download_limit);
  if (!limit) return std::unexpected(limit.error());
  auto events = channel_events(app, caller, call);
  if (!events) return std::unexpected(events.error());
  return DownloadCall{std::move(*settings), std::move(handle), std::move(*target), *limit, std::move(*events)};
}

// Resolves with the new package's resource id, which stays in the table until install consumes it
// or the page closes it.
void download_command(App& app, const Caller& caller, Invocation call) {
  auto request = read_download(app, caller, call);
  if (!request) return call.resolver.reject(request.error());
  tasks::spawn([&app, request = std::move(*request), resolver = std::make_shared<Resolver>(std::move(call.resolver))] {
    auto package = download(request.settings, request.handle->update, request.target, request.limit, request.events);
    if (!package) return resolver->reject(package.error());
    resolver->resolve(
        app.resources().add(std::make_shared<DownloadedPackage>(request.target, std::move(*package))));
  });
}

// The update id must still name an UpdateHandle, although only the package is used. The package id
// is closed before the task runs, so a second install with the same bytesRid is rejected even if
// this one fails. The task keeps the package alive through its own pointer.
void install_command(App& app, const Caller&, Invocation call) {
  auto rid = read_rid(call, "rid");
  auto bytes_rid = read_rid(call, "bytesRid");
  if (!rid || !bytes_rid) return call.resolver.reject(!rid ? rid.error() : bytes_rid.error());
  if (!app.resources().get<UpdateHandle>(*rid))
    return call.resolver.reject("resource id " + std::to_string(*rid) + " is not an update");
  auto package = app.resources().get<DownloadedPackage>(*bytes_rid);
  if (!package) return call.resolver.reject("resource id " + std::to_string(*bytes_rid) + " is not a downloaded update");
  app.resources().close(*bytes_rid);  // installed or not, this package is used up
  auto resolver = std::make_shared<Resolver>(std::move(call.resolver));
  tasks::spawn([package = std::move(package), resolver]() mutable {
    auto done = replace_file(package->target, package->file);
    // Its directory goes before the page hears of the end and restarts.
    package.reset();
    done ? resolver->resolve(nullptr) : resolver->reject(done.error());
  });
}

// Download and replacement run in one task; the package never enters the resource table and is
// released once the inner lambda returns.
void download_and_install_command(App& app, const Caller& caller, Invocation call) {
  auto request = read_download(app, caller, call);
  if (!request) return call.resolver.reject(request.error());
  tasks::spawn([request = std::move(*request), resolver = std::make_shared<Resolver>(std::move(call.resolver))] {
    auto done = [&]() -> std::expected<void, std::string> {
      auto package = download(request.settings, request.handle->update, request.target, request.limit, request.events);
      if (!package) return std::unexpected(package.error());
      return replace_file(request.target, *package);
    }();
    done ? resolver->resolve(nullptr) : resolver->reject(done.error());
  });
}

}  // namespace

// The command names the page invokes, each bound to its handler.
std::vector<std::pair<std::string, ShellCommand>> commands() {
  return {
      {"updater.check", check_command},
      {"updater.download", download_command},
      {"updater.install", install_command},
      {"updater.download_and_install", download_and_install_command},
  };
}

}  // namespace platform::updater
