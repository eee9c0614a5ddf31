#pragma once
// A downloaded package on its way to replace the AppImage. It is written to a
// file in a private directory beside the AppImage, so that it lies on the
// same file system and can take the AppImage's place with one rename. The
// directory, and whatever is still in it, goes with the object.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::updater {

class PackageFile {
 public:
  // `target` need not exist; only its directory is used.
  static std::expected<PackageFile, std::string> create_beside(const std::filesystem::path& target);

  PackageFile(PackageFile&& other) noexcept;
  PackageFile& operator=(PackageFile&&) = delete;
  ~PackageFile();

  std::expected<void, std::string> append(std::string_view bytes);

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  // Where the old AppImage is kept while it is replaced.
  std::filesystem::path kept_path() const { return dir_ / "old"; }

 private:
  PackageFile(std::filesystem::path dir, int fd);

  std::filesystem::path dir_, path_;
  int fd_ = -1;
};

}  // namespace platform::updater
