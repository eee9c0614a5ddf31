#pragma once
// Readies a directory of test files once per build directory and makes this
// process trust the test CA in it.
#include <filesystem>
#include <functional>
#include <string>

namespace test_support {

// Runs `prepare` (answering an exit status) under a lock beside `dir`, so
// parallel test processes wait for each other rather than write the same
// files; then points SSL_CERT_FILE at `dir`/ca.pem and keeps loopback
// addresses away from any proxy. A failed preparation throws `failure`.
void prepare_trusted_dir(const std::filesystem::path& dir, const std::function<int()>& prepare,
                         const std::string& failure);

}  // namespace test_support
