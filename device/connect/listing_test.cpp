/*
 * Tests the listing readers on raw adb text, the records' JSON, and device_list's removal of
 * repeated phones, with FakePhone scripting adb's output and recording each call. The reader tests
 * mix line endings, header lines and malformed lines to show which lines survive and how serial,
 * state, model and transport are read. The device_list test also collects every identity lookup,
 * showing which entries are asked before the repeat check.
 */
#include "device/connect/listing.hpp"

#include <gtest/gtest.h>

#include "tests/support/fake_phone.hpp"

namespace device {
namespace {

using ombrix::test::FakePhone;
using ombrix::test::Json;

TEST(ReadDevices, TakesTheSerialStateAndModelByWordPosition) {
  const std::string listing =
      "List of devices attached\r\n"
      "* daemon not running; starting now at tcp:5037\n"
      "0123456789abcdef       device usb:2-1 product:panther model:Pixel_7 device:panther transport_id:1\r\n"
      "192.168.1.5:5555       device product:panther model:Pixel_7 device:panther transport_id:2\n"
      "adb-28041FDH2000AB-a1B2c3._adb-tls-connect._tcp device product:panther model:Pixel_7 transport_id:3\n"
      "emulator-5554          offline transport_id:4\n"
      "emulator\tunauthorized   usb:1-1 transport_id:5\n"
      "3-1.2                  no permissions (user in plugdev group; are your udev rules wrong?); "
      "see [http://developer.android.com/tools/device.html] usb:3-1 transport_id:6\n"
      "[fe80::1%2]:5555       device model: device:x transport_id:7\n"
      "ZX1G22                 recovery usb:1-1 transport_id:8\n"
      "lonely\n"
      "\n"
      "R58M\t\tdevice\tmodel:Galaxy_S10_5G  model:Other transport_id:9\n"
      "10.0.0.9:0             device transport_id:10\n"
      "10.0.0.9               device transport_id:11\n";
  // Header and daemon lines fail the state check, recovery is not a known state and "lonely" has
  // one word. The no-permissions line keeps only its second word "no". A bare "emulator" lacks the
  // "emulator-" prefix, so it counts as usb, and an empty model: value gives an empty model.
  const std::vector<Device> expected{
      {"0123456789abcdef", "Pixel 7", "device", "usb"},
      {"192.168.1.5:5555", "Pixel 7", "device", "wireless"},
      {"adb-28041FDH2000AB-a1B2c3._adb-tls-connect._tcp", "Pixel 7", "device", "wireless"},
      {"emulator-5554", "Android 设备", "offline", "emulator"},
      {"emulator", "Android 设备", "unauthorized", "usb"},
      {"3-1.2", "Android 设备", "no_permissions", "usb"},
      {"[fe80::1%2]:5555", "", "device", "wireless"},
      {"R58M", "Galaxy S10 5G", "device", "usb"},
      {"10.0.0.9:0", "Android 设备", "device", "wireless"},  // a listed address needs no further check
      {"10.0.0.9", "Android 设备", "device", "usb"},
  };
  EXPECT_EQ(read_devices(listing), expected);
  // Empty text and a header on its own give no records.
  EXPECT_TRUE(read_devices("").empty());
  EXPECT_TRUE(read_devices("List of devices attached").empty());
}

TEST(ReadServices, KeepsPairingAndConnectServicesWithAUsableAddress) {
  const std::string listing =
      "List of discovered mdns services\n"
      "adb-28041FDH2000AB-a1B2c3\t_adb-tls-pairing._tcp\t192.168.1.106:37123\n"
      "adb-28041FDH2000AB-a1B2c3\t_adb-tls-connect._tcp\t192.168.1.106:41234\r\n"
      "both\t_adb-tls-pairing._adb-tls-connect._tcp\t10.0.0.1:1\n"
      "v6   _adb-tls-connect._tcp    [fe80:0:0:0::1]:41234\n"
      "two\t_adb-tls-connect._tcp\n"
      "portzero\t_adb-tls-connect._tcp\t10.0.0.1:0\n"
      "named\t_adb-tls-connect._tcp\tphone.local:5555\n"
      "other\t_adb._tcp\t10.0.0.1:5555\n";
  // "both" holds both markers, and pairing is tested first. Lines without an address, with port 0
  // or with a host name are dropped. The IPv6 address comes out canonical, and other service types
  // are skipped.
  const std::vector<Service> expected{
      {"adb-28041FDH2000AB-a1B2c3", "192.168.1.106:37123", "pairing"},
      {"adb-28041FDH2000AB-a1B2c3", "192.168.1.106:41234", "connect"},
      {"both", "10.0.0.1:1", "pairing"},
      {"v6", "[fe80::1]:41234", "connect"},
  };
  EXPECT_EQ(read_services(listing), expected);
}

// nlohmann::json stores object keys in sorted order, so dump writes them byte-ordered whatever
// order serialize listed them in.
TEST(Records, ReachThePageWithByteOrderedKeys) {
  EXPECT_EQ(Device({"s", "m", "device", "usb"}).serialize().dump(),
            R"({"model":"m","serial":"s","status":"device","transport":"usb"})");
  EXPECT_EQ(Service({"n", "1.2.3.4:5", "connect"}).serialize().dump(),
            R"({"address":"1.2.3.4:5","kind":"connect","name":"n"})");
}

// Phones that tell who they are by ro.serialno; "wifi" ones are listed by address.
Json phone(const std::string& serial, const std::string& identity, const std::string& state = "device") {
  // A colon or "._adb" in the serial makes a wireless entry; anything else is a USB entry.
  Json entry = serial.find(':') != std::string::npos || serial.find("._adb") != std::string::npos
                   ? FakePhone::wifi_entry(serial, identity)
                   : FakePhone::usb_entry(serial, identity);
  entry["state"] = state;
  return entry;
}

std::vector<std::string> serials(const std::vector<Device>& list) {
  std::vector<std::string> out;
  for (const auto& entry : list) out.push_back(entry.serial);
  return out;
}

std::vector<std::string> looked_up(const FakePhone& fake) {
  std::vector<std::string> out;
  for (const auto& args : fake.call_args()) {
    // An identity lookup is exactly "-s SERIAL shell getprop ro.serialno"; the serial is its
    // second argument.
    if (args.size() == 5 && args[0] == "-s" && args[3] == "getprop" && args[4] == "ro.serialno") out.push_back(args[1]);
  }
  return out;
}

TEST(DeviceList, LeavesOutASecondListingOfOnePhoneOverTheSameTransport) {
  const std::string mdns = "adb-X1-a1B2c3._adb-tls-connect._tcp";
  FakePhone fake(
      Json{{"phones",
            {phone("192.168.1.5:5555", "X1"), phone(mdns, "X1"), phone("USB1", "X1"), phone("OFF1", "X1", "offline"),
             phone("UNAUTH1", "X1", "unauthorized"), phone("emulator-5554", "X1"), phone("10.0.0.2:5555", "unknown"),
             phone("10.0.0.3:5555", "unknown"), phone("10.0.0.4:5555", ""), phone("10.0.0.5:5555", ""),
             phone("USB2", "X1"), phone("FAIL", "X1"), phone("FAIL2", "X1"), phone("LONG1", std::string(65, 'a')),
             phone("LONG2", std::string(65, 'a'))}},
           {"overrides",
            {{{"args", {"-s", "FAIL", "shell", "getprop", "ro.serialno"}}, {"exit", 1}},
             {{"args", {"-s", "FAIL2", "shell", "getprop", "ro.serialno"}}, {"stderr", "error: closed"}}}}});
  auto runtime = fake.runtime();
  auto list = device_list(*runtime);
  ASSERT_TRUE(list) << list.error().message;
  const std::vector<std::string> expected{
      "192.168.1.5:5555", "USB1",          "OFF1", "UNAUTH1", "emulator-5554", "10.0.0.2:5555", "10.0.0.3:5555",
      "10.0.0.4:5555",    "10.0.0.5:5555", "FAIL", "FAIL2",   "LONG1",         "LONG2"};
  EXPECT_EQ(serials(*list), expected) << "the mDNS listing and USB2 repeat a phone already answered";
  const std::vector<std::string> asked{
      "192.168.1.5:5555", mdns,   "USB1", "10.0.0.2:5555", "10.0.0.3:5555", "10.0.0.4:5555",
      "10.0.0.5:5555",    "USB2", "FAIL", "FAIL2",         "LONG1",         "LONG2"};
  EXPECT_EQ(looked_up(fake), asked) << "offline, unauthorized and emulator entries are never asked";
}

// device_list returns the listing's error before any lookup, and discover reports its own failure
// at stage discovery. The record holds exactly one call of each.
TEST(Listings, PassOnTheFailureOfTheAdbCall) {
  FakePhone fake(
      Json{{"mdns", false},
           {"overrides", {{{"args", {"devices", "-l"}}, {"stderr", "error: cannot connect to daemon"}, {"exit", 1}}}}});
  auto runtime = fake.runtime();
  auto listed = device_list(*runtime);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().code, "network_unreachable");
  EXPECT_EQ(listed.error().stage, "devices");
  auto found = discover(*runtime);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(),
            diagnostics::AppError("adb_failed", "discovery", "ADB 操作失败，请重新连接并导出诊断日志", true));
  EXPECT_EQ(fake.call_args(), (std::vector<std::vector<std::string>>{{"devices", "-l"}, {"mdns", "services"}}));
}

}  // namespace
}  // namespace device
