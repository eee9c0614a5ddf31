#pragma once
// A downloaded package on its way to replace the AppImage. It is written to a
// file in a private directory beside the AppImage, so that it lies on the
// same file system and can take the AppImage's place with one rename. The
// directory, and whatever is still in it, goes with the object, or with the
// process when it ends through `remove_packages_at_exit`.
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform::updater {

class PackageFile {
 public:
  // `target` need not exist; only its directory is used. Directories that
  // ended processes abandoned beside it go first.
  static std::expected<PackageFile, std::string> create_beside(const std::filesystem::path& target);

  PackageFile(PackageFile&& other) noexcept;
  PackageFile& operator=(PackageFile&&) = delete;
  ~PackageFile();

  std::expected<void, std::string> append(std::string_view bytes);

  // Runs `use` with the package's descriptor while the program's end waits:
  // a file still open in the directory as it is removed (a write, a read, a
  // mapping, a copy beside it) stays there on FUSE and NFS.
  template <class Use>
  decltype(auto) while_in_use(Use&& use) {
    std::lock_guard lock(*in_use_);
    return use(fd_);
  }
  const std::filesystem::path& path() const { return path_; }
  // Where the old AppImage is kept while it is replaced.
  std::filesystem::path kept_path() const;

 private:
  PackageFile(std::filesystem::path dir, int dir_fd, int fd, std::shared_ptr<std::mutex> in_use);

  std::filesystem::path dir_, path_;
  int dir_fd_ = -1;  // holds the directory's lock
  int fd_ = -1;
  std::shared_ptr<std::mutex> in_use_;  // shared with the program's end
};

// The process ends and no destructor will run: removes the directory of
// every package still open, whatever it is doing, and makes no new ones. A
// package still in use is cut off: whatever is done with it from then on
// fails and changes nothing.
void remove_packages_at_exit();

}  // namespace platform::updater
