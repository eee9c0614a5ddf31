/*
 * Builds and drives one fake phone per test: a temporary directory holding a link to the fake adb
 * program, its JSON description and the call log it appends. Every read or write of those files
 * goes through Lock, an exclusive flock on phone.json.lock, the lock each fake run also takes. A
 * test therefore never sees a half-written description or races a run. Descriptions are written to
 * a side file and renamed into place. Static helpers build descriptions of Pixel 7 phones whose
 * properties follow from an SDK level.
 */
#include "tests/support/fake_phone.hpp"

#include <cerrno>
#include <csignal>
#include <fstream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ombrix::test {
namespace {

std::filesystem::path make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-fake-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so afterwards pattern holds the new directory's path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::string release_of(int sdk) {
  switch (sdk) {
    case 30: return "11";
    case 31: case 32: return "12";
    case 33: return "13";
    case 34: return "14";
    case 35: return "15";
    case 36: return "16";
    // Past the listed levels the release is the SDK minus 20: 37 gives "17". 31 and 32 both give
    // "12".
    default: return std::to_string(sdk - 20);
  }
}

// The part shared by USB and Wi-Fi entries. The fingerprint embeds the release, so SDK 33 gives
// "...panther:13/...". Packages, settings and device_config start empty.
Json phone_data(const std::string& identity, int sdk) {
  return Json{
      {"properties",
       {{"ro.product.model", "Pixel 7"},
        {"ro.product.brand", "google"},
        {"ro.build.version.release", release_of(sdk)},
        {"ro.build.version.sdk", std::to_string(sdk)},
        {"ro.serialno", identity},
        {"ro.build.fingerprint", "google/panther/panther:" + release_of(sdk) + "/TQ3A.230805.001/10316531:user/release-keys"}}},
      {"settings", {{"global", Json::object()}, {"secure", Json::object()}, {"system", Json::object()}}},
      {"device_config", {{"activity_manager", Json::object()}}},
      {"activity_settings", {{"max_cached_processes", "32"}, {"max_phantom_processes", "32"}}},
      {"whitelist", {"system-excidle,com.android.shell,2000", "system,com.google.android.gms,10123"}},
      {"packages", Json::object()},
  };
}

// The fake's own lock, so a helper write never interleaves with a run.
class Lock {
 public:
  // Blocks until the exclusive lock is held and throws if the file cannot be opened or locked; the
  // destructor's close releases it.
  explicit Lock(const std::filesystem::path& description) {
    const std::string path = description.string() + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + path);
  }
  ~Lock() { ::close(fd_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  int fd_ = -1;
};

Json read_json(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Json::parse throws on malformed content.
  return Json::parse(in);
}

void write_json(const std::filesystem::path& path, const Json& value) {
  const auto pending = path.string() + ".writing";
  {
    // The inner scope closes and flushes the stream before the rename.
    std::ofstream out(pending, std::ios::trunc);
    out << value.dump(2) << '\n';
  }
  // The rename replaces the description in one step, so a reader sees either the old file or the
  // new one, never a partial write.
  std::filesystem::rename(pending, path);
}

}  // namespace

// The link is named adb inside platform-tools so the fake finds phone.json beside the path it was
// started as.
FakePhone::FakePhone(Json description) : dir_(make_temp_dir()) {
  std::filesystem::create_directories(dir_ / "platform-tools");
  std::filesystem::create_symlink(OMBRIX_FAKE_ADB, adb());
  // Written without the lock, since nothing else knows the directory yet.
  write_json(description_path(), description);
}

FakePhone::~FakePhone() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(dir_, ignored);
}

Json FakePhone::usb_phone(const std::string& serial, int sdk) {
  // The identity is derived from the serial: serial "A" gives ro.serialno "SER-A".
  return Json{{"phones", Json::array({usb_entry(serial, "SER-" + serial, sdk)})}};
}

Json FakePhone::usb_entry(const std::string& serial, const std::string& identity, int sdk) {
  Json phone{{"serial", serial}, {"transport", "usb"}, {"state", "device"}, {"usb", "usb:2-1"},
             {"product", "panther"}, {"model", "Pixel 7"}, {"device", "panther"}, {"transport_id", 1}};
  // Adds the shared keys to the listing fields; none of their names clash.
  phone.update(phone_data(identity, sdk));
  return phone;
}

Json FakePhone::wifi_entry(const std::string& address, const std::string& identity, int sdk) {
  Json phone{{"serial", address}, {"transport", "wifi"}, {"state", "device"}, {"product", "panther"},
             {"model", "Pixel 7"}, {"device", "panther"}, {"transport_id", 2}};
  phone.update(phone_data(identity, sdk));
  return phone;
}

std::filesystem::path FakePhone::adb() const { return dir_ / "platform-tools" / "adb"; }
std::filesystem::path FakePhone::data_dir() const { return dir_ / "data"; }
std::filesystem::path FakePhone::description_path() const { return dir_ / "platform-tools" / "phone.json"; }

device::Timing FakePhone::fast_timing() {
  using std::chrono::milliseconds;
  // Fields not named here keep Timing's defaults.
  return device::Timing{.adb_timeout = milliseconds(5000), .connect_poll = milliseconds(10),
                        .pair_search = milliseconds(10), .usb_switch = milliseconds(10)};
}

// The data directory is passed but not created.
std::unique_ptr<device::Runtime> FakePhone::runtime(device::Timing timing) const {
  return std::make_unique<device::Runtime>(adb(), data_dir(), timing);
}

Json FakePhone::description() const {
  Lock lock(description_path());
  return read_json(description_path());
}

void FakePhone::write(const Json& description) const {
  Lock lock(description_path());
  write_json(description_path(), description);
}

// Read, change and write happen under one hold of the lock, so no fake run can slip in between.
void FakePhone::update(const std::function<void(Json&)>& change) const {
  Lock lock(description_path());
  Json description = read_json(description_path());
  change(description);
  write_json(description_path(), description);
}

std::vector<Call> FakePhone::calls() const {
  Lock lock(description_path());
  std::vector<Call> calls;
  // A missing log opens as a failed stream and yields an empty list. Each line must be an object
  // with args, stdin and pid, or at() throws.
  std::ifstream in(dir_ / "platform-tools" / "calls.jsonl");
  for (std::string line; std::getline(in, line);) {
    const Json entry = Json::parse(line);
    calls.push_back(Call{entry.at("args").get<std::vector<std::string>>(), entry.at("stdin").get<std::string>(),
                         entry.at("pid").get<int>()});
  }
  return calls;
}

std::vector<std::vector<std::string>> FakePhone::call_args() const {
  std::vector<std::vector<std::string>> args;
  // calls() already takes the lock, so it is not taken again here.
  for (auto& call : calls()) args.push_back(std::move(call.args));
  return args;
}

void FakePhone::clear_calls() const {
  Lock lock(description_path());
  std::error_code ignored;
  // A log that does not exist is not an error.
  std::filesystem::remove(dir_ / "platform-tools" / "calls.jsonl", ignored);
}

// Signal 0 only tests for the process; EPERM means it exists but cannot be signalled.
bool process_exists(int pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace ombrix::test
