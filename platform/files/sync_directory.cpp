/*
 * Opens the directory read-only and fsyncs it, answering false when either the open or the fsync
 * fails.
 */
#include "platform/files/sync_directory.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace platform::files {

bool sync_directory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

}  // namespace platform::files
