/*
 * Checks the configured endpoints for a newer release, then downloads and verifies its package.
 * check expands each endpoint template and fetches its JSON manifest through check_one, stopping
 * at the first endpoint that does not fail. download streams the package into a PackageFile beside
 * the target, then hands the open file to verify_package. verify_package checks the minisign
 * signature and, unless the settings turn it off, that the signed trusted comment names the
 * announced version. The Update that check returns carries the manifest and page headers that
 * download needs later.
 */
#include "platform/updater/updater.hpp"

#include "platform/updater/fetch.hpp"
#include "platform/updater/minisign.hpp"

namespace platform::updater {
namespace {

// Caps on the bytes fetch accepts: 1 MiB for a manifest and 1 GiB for a package.
constexpr std::size_t max_manifest_bytes = 1 << 20;
constexpr std::size_t max_package_bytes = std::size_t(1) << 30;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains `from` is
  // not replaced again. Replacing "{{a}}" with "{{a}}" therefore ends instead of looping forever.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Replaces the placeholder written literally and also percent-encoded in all-upper or all-lower
// hex, so a URL-encoded template still gets the value. A mixed-case form such as "%7b%7B" is left
// as it stands.
void replace_variable(std::string& text, std::string_view name, std::string_view value) {
  std::string plain = "{{" + std::string(name) + "}}";
  replace_all(text, plain, value);
  replace_all(text, "%7B%7B" + std::string(name) + "%7D%7D", value);
  replace_all(text, "%7b%7b" + std::string(name) + "%7d%7d", value);
}

// Accept goes first and the page's headers follow it, so a page header named Accept is added after
// it, not in its place.
http::Headers with_accept(const char* accept, const http::Headers& page_headers) {
  http::Headers headers{{"Accept", accept}};
  headers.insert(headers.end(), page_headers.begin(), page_headers.end());
  return headers;
}

// The first tab-separated field of the trusted comment that begins with "version:".
std::optional<std::string_view> signed_version(std::string_view comment) {
  // Walks the fields one tab at a time: for "file:a.AppImage\tversion:1.2.3" the second field
  // gives "1.2.3". A comment with no tab is a single field, and when no field matches, the loop
  // returns nullopt after the last one.
  for (;;) {
    auto tab = comment.find('\t');
    auto field = comment.substr(0, tab);
    if (field.starts_with("version:")) return field.substr(8);
    if (tab == std::string_view::npos) return std::nullopt;
    comment.remove_prefix(tab + 1);
  }
}

bool same_version(std::string_view signed_text, const Version& announced) {
  auto parsed = parse_version(signed_text);
  return parsed ? *parsed == announced : strip_v(signed_text) == announced.text();
}

// Queries one endpoint. A 204 reply, or a manifest version not above the running one, means no
// update. A transport failure, another status outside 2xx, an unreadable manifest or an unparsable
// running version is an error, and check then moves on to the next endpoint.
std::expected<std::optional<Update>, std::string> check_one(const Settings& settings, const std::string& url,
                                                            const http::Headers& headers,
                                                            std::chrono::milliseconds limit) {
  auto reply = fetch({url, with_accept("application/json", headers), limit, max_manifest_bytes});
  if (!reply) return std::unexpected("the update check failed: " + reply.error());
  if (reply->status == 204) return std::nullopt;
  if (reply->status < 200 || reply->status > 299)
    return std::unexpected("the update server answered status " + std::to_string(reply->status));
  // With this build's constants the keys passed to read_manifest are "linux-x86_64-appimage" and
  // then "linux-x86_64".
  const std::string platform_key = std::string(target) + "-" + arch;
  const std::string bundle_key = platform_key + "-" + bundle_type;
  auto manifest = read_manifest(reply->body, {bundle_key, platform_key});
  if (!manifest) return std::unexpected(manifest.error());
  auto current = parse_version(settings.current_version);
  if (!current) return std::unexpected("the running version is not a semantic version");
  // Written as a negated greater-than so an equal version, or one that differs only in build
  // metadata, counts as no update.
  if (!(manifest->version > *current)) return std::nullopt;
  // The page's headers travel with the update so download can send them again.
  return Update{settings.current_version, std::move(*manifest), headers};
}

}  // namespace

// Fails unless there is an array "endpoints" and a string "pubkey". A non-object, such as the null
// json used when no updater entry exists, reports not configured. A single non-string endpoint
// fails the whole read.
std::expected<Settings, std::string> settings_from(const nlohmann::json& object, std::string current_version) {
  if (!object.is_object() || !object.contains("endpoints") || !object["endpoints"].is_array() ||
      !object.contains("pubkey") || !object["pubkey"].is_string())
    return std::unexpected("the update facility is not configured");
  Settings settings{.pubkey = object["pubkey"].get<std::string>(), .current_version = std::move(current_version)};
  for (const auto& endpoint : object["endpoints"]) {
    if (!endpoint.is_string()) return std::unexpected("an update endpoint is not a text");
    settings.endpoints.push_back(endpoint.get<std::string>());
  }
  // Anything but an explicit false keeps the stricter test.
  if (object.contains("requireSignedVersion") && object["requireSignedVersion"].is_boolean())
    settings.require_signed_version = object["requireSignedVersion"].get<bool>();
  return settings;
}

// Values are inserted exactly as given, with no percent-encoding of the version or platform names.
std::string endpoint_url(const std::string& endpoint_template, const std::string& current_version) {
  std::string url = endpoint_template;
  replace_variable(url, "current_version", current_version);
  replace_variable(url, "target", target);
  replace_variable(url, "arch", arch);
  replace_variable(url, "bundle_type", bundle_type);
  return url;
}

// Headers are validated once, before any request. The first endpoint that succeeds ends the
// search, whether it offers an update or not. When all endpoints fail, only the last error is
// returned; with no endpoints, the initial message is returned.
std::expected<std::optional<Update>, std::string> check(const Settings& settings, http::Headers headers,
                                                        std::chrono::milliseconds limit) {
  for (const auto& [name, value] : headers)
    if (!valid_header(name, value)) return std::unexpected("the header `" + name + "` is not a valid header");
  std::string failure = "no update endpoint is configured";
  for (const auto& endpoint : settings.endpoints) {
    auto result = check_one(settings, endpoint_url(endpoint, settings.current_version), headers, limit);
    if (result) return result;
    failure = result.error();
  }
  return std::unexpected(failure);
}

// The key is decoded on every call. minisign::verify yields the trusted comment only once the
// signature verifies, so a bad signature is reported before any version mismatch.
std::expected<void, std::string> verify_package(const Settings& settings, const std::string& signature,
                                                const Version& version, int fd) {
  auto key = minisign::read_public_key(settings.pubkey);
  if (!key) return std::unexpected("the update public key is unusable: " + key.error());
  auto comment = minisign::verify(*key, signature, fd);
  if (!comment) return std::unexpected(comment.error());
  if (!settings.require_signed_version) return {};
  auto named = signed_version(*comment);
  if (!named) return std::unexpected(std::string("the signature names no version"));
  if (!same_version(*named, version))
    return std::unexpected("the signature names version " + std::string(*named) + ", not " + version.text());
  return {};
}

// The package file is created first so the body callback can append each chunk as it arrives.
// finished is signalled only after a 2xx reply and before verification. On any failure the
// PackageFile is dropped instead of returned.
std::expected<PackageFile, std::string> download(const Settings& settings, const Update& update,
                                                 const std::filesystem::path& target,
                                                 std::chrono::milliseconds limit, const DownloadEvents& events) {
  auto package = PackageFile::create_beside(target);
  if (!package) return std::unexpected(package.error());
  FetchEvents fetch_events{.started = events.started,
                           .chunk = events.progress,
                           .body = [&package](std::string_view piece) { return package->append(piece); }};
  auto reply = fetch({update.manifest.url, with_accept("application/octet-stream", update.headers), limit,
                      max_package_bytes},
                     fetch_events);
  if (!reply) return std::unexpected("the download failed: " + reply.error());
  if (reply->status < 200 || reply->status > 299)
    return std::unexpected("the download answered status " + std::to_string(reply->status));
  if (events.finished) events.finished();
  // Verification reads the file that was just written, through the descriptor while_in_use
  // supplies.
  auto verified = package->while_in_use(
      [&](int fd) { return verify_package(settings, update.manifest.signature, update.manifest.version, fd); });
  if (!verified) return std::unexpected(verified.error());
  return std::move(*package);
}

}  // namespace platform::updater
