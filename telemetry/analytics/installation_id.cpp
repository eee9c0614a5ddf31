#include "telemetry/analytics/installation_id.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/files/read_regular.hpp"
#include "platform/json/utf8.hpp"
#include "platform/text/unicode.hpp"

namespace analytics {
namespace {

// The id is read at start-up on the main thread: whatever lies under its
// name (a pipe, a device, a huge file) must not hold the window back.
constexpr std::size_t kLongestIdText = 4096;

std::optional<std::string> read_text(const std::filesystem::path& path) {
  auto text = platform::files::read_regular(path, kLongestIdText);
  if (!text || !platform::json::valid_utf8(*text)) return std::nullopt;
  return std::move(*text);
}

bool write_text(const std::filesystem::path& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

}  // namespace

std::optional<platform::uuid::Uuid> installation_id(const std::filesystem::path& data_dir) {
  const auto path = data_dir / "analytics-id";
  if (auto text = read_text(path)) return platform::uuid::Uuid::parse(platform::text::trim_unicode(*text));

  std::error_code error;
  std::filesystem::create_directories(data_dir, error);  // mode 0777 before the umask
  if (error) return std::nullopt;
  auto id = platform::uuid::Uuid::v4();
  if (!write_text(path, id.text())) return std::nullopt;
  return id;
}

}  // namespace analytics
