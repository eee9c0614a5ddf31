#pragma once
// The fake phone: a stand-in `adb` program (tests/fake_adb) answering from a
// JSON description of phones, plus this helper that sets one up per test.
//
// Usage:
//   ombrix::test::FakePhone fake(ombrix::test::FakePhone::usb_phone("0123456789abcdef", 33));
//   // or: Json d{{"phones", {FakePhone::usb_entry("A", "SER-A"), FakePhone::wifi_entry("10.0.0.2:5555", "SER-B")}}};
//   auto runtime = fake.runtime();                 // device::Runtime, adb = fake.adb(), short Timing
//   auto text = device::adb(*runtime, {"devices", "-l"});
//   EXPECT_EQ(fake.calls().back().args, (device::Args{"devices", "-l"}));
//   EXPECT_EQ(fake.description()["phones"][0]["settings"]["global"]["k"], "v");   // writes land here
//   fake.update([](auto& d) { d["overrides"].push_back({{"args", {...}}, {"exit", 1}}); });
//
// Each FakePhone owns a fresh temporary directory: `platform-tools/adb` (a link
// to the fake program), `platform-tools/phone.json` (the description),
// `platform-tools/calls.jsonl` (the call log) and `data/` (a data directory for
// the runtime). The fake finds its description beside the path it was started
// as, or at $OMBRIX_FAKE_PHONE when that is set (then calls.jsonl lands beside
// that file). Every run locks `phone.json.lock`, so concurrent runs are safe.
//
// Description (every key optional; unknown keys ignored):
// {
//   "phones": [ {                              // listed by "devices -l" in this order
//     "serial": "0123456789abcdef",
//     "transport": "usb",                      // informational: "usb", "wifi", "mdns", "emulator"
//     "state": "device",                       // or "offline", "unauthorized", "no permissions (...); see [...]", ...
//     "usb": "usb:2-1", "product": "panther", "model": "Pixel 7", "device": "panther",
//     "transport_id": 1,                       // "devices -l": "%-22s state usb product: model:(non-alnum->_) device:
//                                              //   transport_id:", a blank line at the end; bare "devices": "SERIAL<TAB>STATE"
//     "listed": true,                          // false: not listed until "connect SERIAL" succeeds
//     "listed_after": 0,                       // hidden from the next N listings (counts down per listing)
//     "connect": "ok",                         // reply to "connect SERIAL" while not listed: "ok" ("connected to X"),
//                                              //   "refused" / "unreachable" / "timeout" ("failed to connect to 'X': ...", exit 0)
//     "tcpip_address": "192.168.1.5:5555",     // after "-s SERIAL tcpip 5555" (sets "tcpip": true; "usb" clears it;
//                                              //   "restarting in TCP mode port: 5555"), "connect ADDR" adds a wifi entry ADDR
//     "wifi_listed_after": 0,                  //   sharing this phone's data ("same_as"), hidden for N listings
//     "same_as": "SERIAL",                     // shell commands read and write that phone's data instead
//     "shell_v2": true,                        // false: old shell protocol, every shell exit status is 0
//     "ignore_writes": false,                  // true: put/delete/set/whitelist accepted but nothing changes
//     "properties": {"ro.serialno": "...", "ro.build.version.sdk": "33", ...},   // getprop KEY ("" + LF if unset);
//                                              //   bare getprop prints "[key]: [value]" lines, sorted
//     "settings": {"global": {"k": "v"}, "secure": {}, "system": {}},  // settings get/put/delete/list ("null" if unset;
//                                              //   delete prints "Deleted N rows")
//     "device_config": {"activity_manager": {"max_phantom_processes": "32"}},  // device_config get/put/delete/list
//     "activity_settings": {"max_phantom_processes": "32"},  // "dumpsys activity settings": header line then
//                                              //   "  key=value" lines (keys sorted); or an array of raw lines,
//                                              //   printed as given; absent: a default block with 32
//     "whitelist": ["system,com.android.shell,2000", "user,com.ombrix.plus,10234"],  // dumpsys deviceidle whitelist;
//                                              //   +PKG: "Added: PKG" (adds "user,PKG,UID") or "Unknown package: PKG";
//                                              //   -PKG: "Removed: PKG" or nothing
//     "packages": {"com.ombrix.plus": {"path": "/data/app/~~x==/com.ombrix.plus-y==/base.apk", "uid": 10234}},
//                                              //   pm path PKG: "package:PATH", exit 0; missing: no output, exit 1
//     "appops": {"com.ombrix.plus": {"RUN_IN_BACKGROUND": "allow",
//                                    "RUN_ANY_IN_BACKGROUND": {"mode": "ignore", "time": "+2h3m4s5ms", "running": false}}},
//     "appops_uid": {"com.ombrix.plus": {"RUN_IN_BACKGROUND": "allow"}},   // printed first as "Uid mode: OP: MODE"
//     "appops_default": {"RUN_IN_BACKGROUND": "allow"},  // "No operations." + "Default mode: MODE" (default "allow")
//                                              //   cmd appops get PKG [OP]: "OP: MODE; time=... ago"; set PKG OP MODE
//                                              //   (modes allow/ignore/deny/default/foreground, else "Error: ..." 255;
//                                              //   package not installed: "Error: No UID for PKG in user 0", 255)
//     "activities": ["android.settings.APPLICATION_DEVELOPMENT_SETTINGS"]  // am start: absent = every action resolves;
//                                              //   else an unknown action adds "Error: Activity not started, ..." on stderr
//   } ],
//   "mdns": true,                              // false: "adb: unknown command mdns", exit 1 (Debian's adb 29)
//   "services": [ {"name": "adb-28041FDH2000AB-a1B2c3", "service": "_adb-tls-connect._tcp",
//                  "address": "192.168.1.106:41234", "listed_after": 0} ],   // "mdns services": NAME<TAB>SERVICE<TAB>ADDR
//   "pair": true,                              // false: "adb: unknown command pair", exit 1
//   "pairing": { "192.168.1.106:37123": {"code": "123456", "guid": "adb-28041FDH2000AB-a1B2c3",
//                 "on_success": {"phones": [...], "services": [...]}} },  // appended to the description when paired
//                                              //   prints "Enter pairing code: " then reads stdin; right code:
//                                              //   "Successfully paired to ADDR [guid=GUID]" exit 0; wrong code:
//                                              //   "Failed: Wrong password or connection was dropped." exit 1;
//                                              //   unknown address (a closed port, adb 34): "error: protocol fault
//                                              //   (couldn't read status message): Success" on stderr, exit 1; the
//                                              //   server ends: "wifi"/"mdns" phones are no longer listed (until
//                                              //   "connect" again) and the next call prints "* daemon ..." lines
//   "listing_lines": ["raw line", ...],        // extra lines at the end of the "devices -l" listing
//   "daemon_notice": false,                    // true: the next call prints adb's "* daemon not running; starting
//                                              //   now at tcp:PORT" ($ANDROID_ADB_SERVER_PORT or 5037) and
//                                              //   "* daemon started successfully" on stderr
//   "overrides": [ {                           // checked first, in order; the first that applies answers
//     "args": ["-s", "X", "shell", "getprop"], "prefix": false,   // exact argument list, or a prefix of it
//     "stdout": "", "stderr": "", "exit": 0,
//     "stdout_hex": "ff fe 41",                // raw bytes appended to stdout
//     "garbage": false,                        // appends invalid UTF-8 to stdout
//     "stdout_bytes": 0, "stderr_bytes": 0,    // appends N bytes of 'x' / 'e'
//     "signal": 9,                             // dies by this signal after printing
//     "delay_ms": 0,                           // sleeps before printing (the lock is already released)
//     "never_exit": false,                     // prints, then runs forever with its outputs open
//     "skip": 0,                               // the first N matching calls pass the rule by
//     "times": 3                               // absent: every time; else at most N times
//   } ],
//   "calls": 0                                 // kept by the fake: number of runs so far
// }
// Without "-s", shell/tcpip/usb use the only listed phone; otherwise "adb: device 'S' not found" etc.
// A phone that is offline / unauthorized / without permission answers every "-s" command
// with adb's error on stderr and exit 1. Unknown shell commands: "/system/bin/sh: X:
// inaccessible or not found", exit 127. The phone's shell splits the joined arguments
// at blanks again, as a real one does.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/runtime.hpp"

namespace ombrix::test {

using Json = nlohmann::json;

struct Call {
  std::vector<std::string> args;
  std::string stdin_text;
  int pid = 0;  // of the fake's process, to check that none is left behind
};

class FakePhone {
 public:
  explicit FakePhone(Json description = Json::object());
  ~FakePhone();
  FakePhone(const FakePhone&) = delete;
  FakePhone& operator=(const FakePhone&) = delete;

  // A whole description holding one USB phone in state "device" with the
  // properties an inspection reads (ro.serialno = "SER-" + serial,
  // ro.build.version.sdk = sdk, ...), the companion app not installed, the
  // settings unset and a framework limit of 32 in "dumpsys activity settings".
  static Json usb_phone(const std::string& serial, int sdk = 33);
  // Bare phone objects for descriptions with several phones: one listed over
  // USB, one listed over Wi-Fi under `address`, each with ro.serialno `identity`.
  static Json usb_entry(const std::string& serial, const std::string& identity, int sdk = 33);
  static Json wifi_entry(const std::string& address, const std::string& identity, int sdk = 33);

  std::filesystem::path adb() const;        // <dir>/platform-tools/adb
  std::filesystem::path data_dir() const;   // <dir>/data (not created)
  const std::filesystem::path& dir() const { return dir_; }

  // Timing with every wait short: 10 ms polls and pauses; 5 s per adb run,
  // ample for the fake even on a loaded machine (set less to test a time-out).
  static device::Timing fast_timing();
  std::unique_ptr<device::Runtime> runtime(device::Timing timing = fast_timing()) const;

  Json description() const;
  void write(const Json& description) const;
  // Read, change and write back under the fake's own lock.
  void update(const std::function<void(Json&)>& change) const;

  std::vector<Call> calls() const;
  std::vector<std::vector<std::string>> call_args() const;
  void clear_calls() const;

 private:
  std::filesystem::path description_path() const;
  std::filesystem::path dir_;
};

// True while a process with this id exists (zombies included).
bool process_exists(int pid);

}  // namespace ombrix::test
