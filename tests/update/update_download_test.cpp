// The download and its signature test, with packages signed by Debian's minisign.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <set>

#include <sodium.h>

#include "platform/updater/install.hpp"
#include "platform/updater/updater.hpp"
#include "tests/support/date_back.hpp"
#include "tests/support/peak_memory.hpp"
#include "tests/update/update_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using platform::updater::DownloadEvents;
using platform::updater::Settings;
using platform::updater::Update;

// The generator is seeded with a fixed 7, so every run serves the same bytes and a mismatch points
// at the download rather than the data. Each byte keeps the low 8 bits of one 32-bit mt19937 draw.
std::string package_bytes(std::size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// A binary read of the whole file, so comparing it with the served bytes is exact; a file that
// cannot be opened reads as empty.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Another process writing a package beside `target`, as its download would,
// until it is killed.
class OtherDownload {
 public:
  // The child creates a package beside target, writes a few bytes, sends its directory through the
  // pipe and then pauses. The parent is left with a live process holding a package in progress.
  // The parent blocks until it reads the newline or end of file, so dir() is known when
  // construction ends. If pipe2 fails, no child is started and both pid_ and dir_ stay empty.
  explicit OtherDownload(const fs::path& target) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      auto package = platform::updater::PackageFile::create_beside(target);
      // An empty line reports that the package could not be made or written; the newline is always
      // sent, so the parent's read loop always ends.
      std::string line = package && package->append("half a package") ? package->path().parent_path().string() : "";
      line += '\n';
      [[maybe_unused]] auto sent = ::write(ready[1], line.data(), line.size());
      // The child never returns into the test code; it waits here until kill() sends SIGKILL.
      for (;;) ::pause();
    }
    ::close(ready[1]);
    // Reading stops at the newline or at end of file, which also comes when the child dies before
    // writing.
    std::string line;
    char c;
    while (::read(ready[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(ready[0]);
    dir_ = line;
  }
  // Killing in the destructor keeps a failed assertion from leaving the child running.
  ~OtherDownload() { kill(); }

  // Its package directory; empty when it could not make one.
  const fs::path& dir() const { return dir_; }
  // Repeated calls do nothing, since pid_ becomes -1 after the first. waitpid reaps the child, so
  // the process is gone before the test looks at what it left.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  // -1 means there is no child to kill: either fork was never reached or failed, or the child was
  // already reaped.
  pid_t pid_ = -1;
  fs::path dir_;
};

class UpdateDownload : public ::testing::Test {
 protected:
  // Each test gets its own server, a fresh 300 KiB package stored there and its own temporary
  // home. target names the AppImage the downloads are written beside; the file itself need not
  // exist.
  UpdateDownload() : bytes(package_bytes(300 * 1024)) {
    package = server.put("app.AppImage", bytes);
    std::string pattern = (fs::temp_directory_path() / "ombrix-download-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which is why it gets the string's writable buffer.
    home = ::mkdtemp(pattern.data());
    target = home / "Ombrix_Assistant.AppImage";
  }
  // Removes home together with any package directories the downloads left in it.
  ~UpdateDownload() override { fs::remove_all(home); }

  auto download(const Update& update, std::chrono::milliseconds limit = 120s, const DownloadEvents& events = {}) {
    return platform::updater::download(settings(), update, target, limit, events);
  }

  // No endpoints are given, because the tests build each Update themselves through offered()
  // instead of running a check.
  Settings settings() const {
    return Settings{.endpoints = {}, .pubkey = update_test::encoded_public_key(), .current_version = "0.1.4"};
  }

  // The offered update as a check would hand it over.
  Update offered(const std::string& signature, const std::string& version = "0.2.0") const {
    // The manifest is parsed from the same JSON a server would answer, pointing at this fixture's
    // server with the base64 signature from sign(). The two header pairs ride on the Update and
    // are checked at the server in the first test. The "0.1.4" matches current_version in
    // settings().
    auto manifest = platform::updater::read_manifest(
        json{{"version", version},
             {"url", "https://" + server.origin() + "/pkg/app.AppImage"},
             {"signature", signature}}
            .dump(),
        {});
    return Update{"0.1.4", std::move(*manifest), {{"accept-language", "zh-CN"}, {"x-installation-id", "id-12345"}}};
  }

  // Every route serves app.AppImage, and the other keys a test passes (chunk, delay_ms, no_length,
  // status) are read by update_server.mjs.
  void serve(json route = json::object()) {
    route["file"] = "app.AppImage";
    server.routes({{"/pkg/app.AppImage", route}});
  }

  update_test::UpdateServer server;
  std::string bytes;
  fs::path package;
  fs::path home, target;  // the AppImage the download is for, beside which it is written
};

// Downloads the same package twice, once with a prehashed and once with a legacy signature. The 64
// KiB chunks make the server send it in several pieces.
TEST_F(UpdateDownload, ASignedPackageArrivesWhole_WithOrderedProgress) {
  serve({{"chunk", 64 * 1024}});
  for (bool legacy : {false, true}) {
    // The trusted comment is tab-separated key:value fields, and its version field must match the
    // announced 0.2.0.
    auto signature = update_test::sign(package, "timestamp:1765843200\tfile:app.AppImage\tversion:0.2.0", "trusted", legacy);
    std::vector<std::string> events;
    std::size_t received = 0;
    DownloadEvents on{
        .started = [&](std::optional<std::uint64_t> length) {
          events.push_back("Started " + (length ? std::to_string(*length) : "null"));
        },
        .progress = [&](std::size_t length) {
          // Consecutive progress calls add a single entry, so the recorded order does not depend
          // on how many chunks arrive, while received sums them to check the total.
          if (events.back() != "Progress") events.push_back("Progress");
          received += length;
        },
        .finished = [&] { events.push_back("Finished"); },
    };
    auto result = download(offered(signature), 120s, on);
    ASSERT_TRUE(result) << (legacy ? "legacy: " : "prehashed: ") << result.error();
    EXPECT_EQ(result->path().parent_path().parent_path(), home);
    EXPECT_EQ(read(result->path()), bytes);
    EXPECT_EQ(received, bytes.size());
    EXPECT_EQ(events, (std::vector<std::string>{"Started " + std::to_string(bytes.size()), "Progress", "Finished"}));
  }
  // requests(2) waits for both downloads' requests; the first one's headers are checked.
  auto seen = server.requests(2).at(0);
  EXPECT_EQ(seen["headers"]["accept"], "application/octet-stream");
  EXPECT_EQ(seen["headers"]["accept-language"], "zh-CN");
  EXPECT_EQ(seen["headers"]["x-installation-id"], "id-12345");
}

// no_length makes the server omit Content-Length. The outer optional tells "started never ran"
// apart from "started ran with no length", which is what the test expects.
TEST_F(UpdateDownload, WithoutContentLengthTheStartHasNoLength) {
  serve({{"no_length", true}, {"chunk", 100000}});
  std::optional<std::optional<std::uint64_t>> started;
  auto result = download(offered(update_test::sign(package, "version:0.2.0")), 120s,
                         {.started = [&](std::optional<std::uint64_t> n) { started = n; }});
  ASSERT_TRUE(result) << result.error();
  ASSERT_TRUE(started);
  EXPECT_FALSE(*started);
}

// Each case pairs a signed trusted comment with the announced version. A leading v on either side
// is accepted, as the first two cases show. A different version, a missing version field, a space
// instead of a colon, a prerelease suffix, or two version fields where one differs are all
// refused.
TEST_F(UpdateDownload, TheSignedVersionMustBeTheAnnouncedOne) {
  serve();
  struct Case {
    const char* comment;
    const char* announced;
    bool accepted;
  };
  const Case cases[] = {
      {"timestamp:1\tversion:0.2.0", "v0.2.0", true},
      {"version:v0.2.0\tfile:app.AppImage", "0.2.0", true},
      {"timestamp:1\tversion:0.3.0", "0.2.0", false},
      {"timestamp:1\tfile:app.AppImage", "0.2.0", false},
      {"version 0.2.0", "0.2.0", false},
      {"file:x\tversion:0.3.0\tversion:0.2.0", "0.2.0", false},
      {"version:0.2.0-rc.1", "0.2.0", false},
  };
  for (const auto& c : cases) {
    auto signature = update_test::sign(package, c.comment);
    auto result = download(offered(signature, c.announced));
    EXPECT_EQ(result.has_value(), c.accepted) << c.comment << (result ? "" : ": " + result.error());
  }
}

// Refuses a signature over other bytes, one by another key, base64 that is not a signature file,
// and text that is not base64. Each case must still run finished and leave home empty, so
// verification comes after the whole body and a refused package is deleted.
TEST_F(UpdateDownload, ABadSignatureFailsAfterTheWholeDownload) {
  serve();
  auto other = server.put("other.bin", "not the package");
  const std::pair<const char*, std::string> signatures[] = {
      {"signature of other bytes", update_test::sign(other, "version:0.2.0")},
      {"signature by another key", update_test::sign(package, "version:0.2.0", "stranger")},
      {"not a signature file", "bm90IGEgc2lnbmF0dXJl"},
      {"not base64", "%%%"},
  };
  for (const auto& [why, signature] : signatures) {
    bool finished = false;
    auto result = download(offered(signature), 120s, {.finished = [&] { finished = true; }});
    EXPECT_FALSE(result) << why;
    EXPECT_TRUE(finished) << why;
    EXPECT_TRUE(fs::is_empty(home)) << why;  // the refused package is gone
  }
  // A signature whose trusted comment was edited afterwards no longer holds.
  auto good = update_test::sign(package, "version:0.2.0");
  // sign() left the .minisig beside the package, and its trusted comment is edited as plain text.
  std::ifstream in(package.string() + ".minisig");
  std::string file((std::istreambuf_iterator<char>(in)), {});
  auto at = file.find("version:0.2.0");
  // 13 is the length of "version:0.2.0", so the file keeps its size. Announcing 0.2.1 makes the
  // edited comment match, so only the signature over the comment can refuse the download.
  file.replace(at, 13, "version:0.2.1");
  std::string encoded(sodium_base64_ENCODED_LEN(file.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // sodium_base64_ENCODED_LEN counts the terminating NUL, which is dropped here.
  encoded.pop_back();
  EXPECT_FALSE(download(offered(encoded, "0.2.1")));
}

// With 16 KiB chunks sent 150 ms apart, the 300 KiB package needs about 19 chunks, roughly 2.8 s,
// past the 1 s limit. The 5 s bound checks that the limit cut the download short instead of
// waiting for its end.
TEST_F(UpdateDownload, FailsPastItsTimeLimitOrOnAnErrorStatus) {
  serve({{"chunk", 16 * 1024}, {"delay_ms", 150}});
  auto signature = update_test::sign(package, "version:0.2.0");
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(download(offered(signature), 1s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);

  // A 404 must fail before started fires and leave nothing in home.
  server.routes({{"/pkg/app.AppImage", {{"status", 404}}}});
  bool started_event = false;
  EXPECT_FALSE(download(offered(signature), 120s, {.started = [&](auto) { started_event = true; }}));
  EXPECT_FALSE(started_event);
  EXPECT_TRUE(fs::is_empty(home));
}

// Two other processes each make a package directory beside target; one is then killed and both
// directories are aged. The download must remove the killed one before it reports its start and
// keep the running one.
TEST_F(UpdateDownload, ADirectoryAKilledDownloadLeftGoesWhenTheNextStarts) {
  serve();
  OtherDownload killed(target), running(target);
  ASSERT_TRUE(fs::exists(killed.dir() / "new"));
  ASSERT_TRUE(fs::exists(running.dir() / "new"));
  killed.kill();
  // Only an hour without change makes a directory abandoned; the running
  // one, as old, is spared by its lock alone.
  ombrix::test::date_back(killed.dir());
  ombrix::test::date_back(running.dir());

  // nullopt would mean started never ran; false means the killed directory was already gone by
  // then.
  std::optional<bool> left_at_start;
  auto result = download(offered(update_test::sign(package, "version:0.2.0")), 120s,
                         {.started = [&](auto) { left_at_start = fs::exists(killed.dir()); }});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(left_at_start, false);
  // The one still being written stays.
  const std::set<fs::path> expected{running.dir(), result->path().parent_path()};
  EXPECT_EQ(std::set<fs::path>(fs::directory_iterator(home), fs::directory_iterator()), expected);
  EXPECT_TRUE(fs::exists(running.dir() / "new"));
}

TEST_F(UpdateDownload, A300MiBPackageIsInstalledWithoutEverSittingInMemory) {
  // A sparse file: zeros that cost the disk nothing and sign like any bytes.
  constexpr std::uint64_t size = std::uint64_t(300) << 20;
  // The sparse file is made in the server's directory, so the route can serve it by name.
  auto big = server.dir() / "big.AppImage";
  std::ofstream(big).close();
  fs::resize_file(big, size);
  server.routes({{"/pkg/big.AppImage", {{"file", "big.AppImage"}}}});
  auto update = offered(update_test::sign(big, "version:0.2.0"));
  update.manifest.url = "https://" + server.origin() + "/pkg/big.AppImage";
  // replace_file needs an existing target to put the package in place of.
  std::ofstream(target) << "the old AppImage";

  // Resetting the peak makes VmHWM measure only the download and install; the baseline comes from
  // the current VmRSS.
  ASSERT_TRUE(ombrix::test::reset_peak()) << "cannot reset the peak resident memory";
  const auto before = ombrix::test::resident("VmRSS:");
  std::uint64_t received = 0;
  auto downloaded = download(update, 120s, {.progress = [&](std::size_t length) { received += length; }});
  ASSERT_TRUE(downloaded) << downloaded.error();
  auto installed = platform::updater::replace_file(target, *downloaded);
  ASSERT_TRUE(installed) << installed.error();
  const auto peak = ombrix::test::resident("VmHWM:");

  EXPECT_EQ(received, size);
  EXPECT_EQ(fs::file_size(target), size);
  // 64 MiB is far below the 300 MiB package, so passing shows the package was never held in memory
  // whole.
  EXPECT_LT(peak - before, std::uint64_t(64) << 20) << "peak " << peak << " bytes, before " << before;
}

}  // namespace
