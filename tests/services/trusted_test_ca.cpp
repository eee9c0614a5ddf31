/*
 * Serialises preparation of a shared test directory across processes with an exclusive flock on a
 * file beside it. Afterwards it sets the environment so TLS clients in this process, and children
 * started later, trust the directory's ca.pem and bypass proxies for loopback addresses.
 */
#include "tests/services/trusted_test_ca.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace test_support {

void prepare_trusted_dir(const std::filesystem::path& dir, const std::function<int()>& prepare,
                         const std::string& failure) {
  std::filesystem::create_directories(dir.parent_path());
  const std::string lock_path = dir.string() + ".lock";
  int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || ::flock(lock, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + lock_path);
  int status = prepare();
  ::close(lock);
  // The lock is already released here, and a failed preparation leaves the environment as it was.
  if (status != 0) throw std::runtime_error(failure);
  ::setenv("SSL_CERT_FILE", (dir / "ca.pem").c_str(), 1);
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  ::setenv("no_proxy", "127.0.0.1,localhost", 1);
}

}  // namespace test_support
