/*
 * Emulates the on-phone shell tools by reading and changing the phone section of the description.
 * phone_command picks a tool by the first word, and each tool parses its own words and prints text
 * in that tool's output style. Reads go through section, which creates missing tables, so even a
 * pure query can add empty objects that are kept if the caller saves. Every write is gated by
 * writes_stick: with "ignore_writes" set, a write still reports success but changes nothing.
 */
#include <algorithm>
#include <functional>

#include "call.hpp"

namespace fake_adb {
namespace {

using Words = std::vector<std::string>;

// A missing or null key becomes an empty object, so lookups never fail, and "settings list global"
// on a bare phone adds an empty "settings.global" table.
Json& section(Json& phone, const std::string& key) {
  if (!phone.contains(key) || phone[key].is_null()) phone[key] = Json::object();
  return phone[key];
}

// Strings print bare, and any other JSON value prints as its compact dump, so 5 prints as "5" and
// true as "true".
std::string text_of(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// Writes are accepted but leave the phone unchanged ("ignore_writes"), for
// read-back checks.
bool writes_stick(const Json& phone) { return !phone.value("ignore_writes", false); }

// Joins words from index "from" onward with single spaces; a start past the end gives "".
std::string rest(const Words& words, std::size_t from) {
  std::string joined;
  for (std::size_t i = from; i < words.size(); ++i) joined += (i > from ? " " : "") + words[i];
  return joined;
}

// With no name, every property is printed sorted by key as "[key]: [value]". With a name, only its
// value is printed, or an empty line if the property is unknown.
Reply getprop(Json& phone, const Words& words) {
  Json& properties = section(phone, "properties");
  if (words.size() == 1) {
    std::vector<std::pair<std::string, std::string>> all;
    for (const auto& [key, value] : properties.items()) all.emplace_back(key, text_of(value));
    std::sort(all.begin(), all.end());
    std::string out;
    for (const auto& [key, value] : all) out += "[" + key + "]: [" + value + "]\n";
    return Reply::ok(out);
  }
  const auto found = properties.find(words[1]);
  return Reply::ok((found == properties.end() ? std::string() : text_of(*found)) + "\n");
}

// get / put / delete of one key in a table: words are VERB NAMESPACE KEY [VALUE].
// The two tools word only their delete answer differently.
Reply key_value(Json& phone, Json& table, const Words& words,
                const std::function<std::string(bool had, const std::string& key)>& deleted) {
  // Callers check for at least four words first. A "put" with no value falls through to the
  // invalid-command failure.
  const std::string& verb = words[1];
  const std::string& key = words[3];
  // A missing key prints the literal text "null", so "get global x" on an empty table prints
  // "null\n".
  if (verb == "get") return Reply::ok((table.contains(key) ? text_of(table[key]) : "null") + "\n");
  if (verb == "put" && words.size() >= 5) {
    if (writes_stick(phone)) table[key] = words[4];
    return Reply::ok("");
  }
  if (verb == "delete") {
    // had is read before the erase, so the answer still reports whether the key existed even when
    // ignore_writes leaves the table as it was.
    const bool had = table.contains(key);
    if (writes_stick(phone)) table.erase(key);
    return Reply::ok(deleted(had, key));
  }
  return Reply::fail("Invalid command: " + verb + "\n", 1);
}

// Only the namespaces global, secure and system are accepted. "list" needs three words and the
// other verbs need four.
Reply settings(Json& phone, const Words& words) {
  if (words.size() < 3) return Reply::fail("usage:  settings [--user <USER_ID> | current] get namespace key\n", 1);
  const std::string& verb = words[1];
  const std::string& space = words[2];
  if (space != "global" && space != "secure" && space != "system") {
    return Reply::fail("Invalid namespace '" + space + "'\n", 1);
  }
  Json& table = section(section(phone, "settings"), space);
  if (verb == "list") {
    std::string out;
    for (const auto& [key, value] : table.items()) out += key + "=" + text_of(value) + "\n";
    return Reply::ok(out);
  }
  if (words.size() < 4) return Reply::fail("usage:  settings " + verb + " namespace key\n", 1);
  return key_value(phone, table, words, [](bool had, const std::string&) {
    // Gives "Deleted 1 rows" when the key existed and "Deleted 0 rows" when it did not.
    return std::string("Deleted ") + (had ? "1" : "0") + " rows\n";
  });
}

// Unlike settings, any namespace name is accepted here, and each one gets its own table under
// "device_config" on first use.
Reply device_config(Json& phone, const Words& words) {
  if (words.size() < 3) return Reply::fail("Invalid command\n", 1);
  const std::string& verb = words[1];
  Json& table = section(section(phone, "device_config"), words[2]);
  if (verb == "list") {
    std::string out;
    // Each list line is prefixed with the namespace, for example "ns/key=value".
    for (const auto& [key, value] : table.items()) out += words[2] + "/" + key + "=" + text_of(value) + "\n";
    return Reply::ok(out);
  }
  if (words.size() < 4) return Reply::fail("Invalid command\n", 1);
  return key_value(phone, table, words, [&](bool had, const std::string& key) {
    return (had ? "Successfully deleted " : "Failed to delete ") + key + " from " + words[2] + "\n";
  });
}

// An "activity_settings" array is printed line by line exactly as given. An object, or the
// built-in defaults when the key is absent, prints as indented key=value lines under the header.
Reply activity_settings(Json& phone) {
  std::string out = "ACTIVITY MANAGER SETTINGS (dumpsys activity settings) activity_manager_constants:\n";
  const Json defaults{{"max_cached_processes", "32"}, {"background_settle_time", "60000"},
                      {"max_phantom_processes", "32"}};
  const Json& constants = phone.contains("activity_settings") ? phone["activity_settings"] : defaults;
  if (constants.is_array()) {
    for (const auto& line : constants) out += line.get<std::string>() + "\n";
    return Reply::ok(out);
  }
  for (const auto& [key, value] : constants.items()) out += "  " + key + "=" + text_of(value) + "\n";
  return Reply::ok(out);
}

bool installed(Json& phone, const std::string& package) { return section(phone, "packages").contains(package); }

// With three words, the stored entries are listed. Each later word is "+pkg" or "-pkg", and
// entries have the form "user,<package>,<uid>", matched by their "user,<package>," prefix.
Reply whitelist(Json& phone, const Words& words) {
  Json& list = phone.contains("whitelist") ? phone["whitelist"] : (phone["whitelist"] = Json::array());
  if (words.size() == 3) {
    std::string out;
    for (const auto& line : list) out += line.get<std::string>() + "\n";
    return Reply::ok(out);
  }
  std::string out;
  for (std::size_t i = 3; i < words.size(); ++i) {
    const std::string& word = words[i];
    const std::string package = word.substr(1);
    const std::string entry_prefix = "user," + package + ",";
    auto entry = std::find_if(list.begin(), list.end(),
                              [&](const Json& line) { return line.get<std::string>().starts_with(entry_prefix); });
    if (word.starts_with("+")) {
      if (!installed(phone, package)) {
        out += "Unknown package: " + package + "\n";
        continue;
      }
      // The uid comes from the package entry, or 10000 if it has none. Adding a package that is
      // already listed still prints "Added" but adds no second entry.
      const auto uid = section(phone, "packages")[package].value("uid", 10000);
      if (entry == list.end() && writes_stick(phone)) list.push_back(entry_prefix + std::to_string(uid));
      out += "Added: " + package + "\n";
    } else if (word.starts_with("-")) {
      // Removing a package that is not listed prints nothing for that word.
      if (entry == list.end()) continue;
      if (writes_stick(phone)) list.erase(entry);
      out += "Removed: " + package + "\n";
    } else {
      // Any other word stops the whole command with exit 255 and drops the lines built for earlier
      // words, though changes those words made stay in the phone.
      return Reply::fail("Package must be prefixed with +, -, or =: " + word + "\n", 255);
    }
  }
  return Reply::ok(out);
}

Reply dumpsys(Json& phone, const Words& words) {
  if (words.size() >= 3 && words[1] == "activity" && words[2] == "settings") return activity_settings(phone);
  if (words.size() >= 3 && words[1] == "deviceidle" && words[2] == "whitelist") return whitelist(phone, words);
  // An unknown service still exits 0, with its complaint on standard output.
  if (words.size() >= 2) return Reply::ok("Can't find service: " + words[1] + "\n");
  return Reply::ok("Currently running services:\n");
}

// One app-op entry: "allow" or {"mode": "allow", "time": "+2h3m4s5ms"}.
std::string entry_line(const std::string& op, const Json& entry) {
  // A string entry prints as "op: mode". An object such as
  // {"mode":"deny","time":"+5s","running":true} prints as "op: deny; time=+5s ago (running)".
  if (entry.is_string()) return op + ": " + entry.get<std::string>();
  std::string line = op + ": " + entry.value("mode", "allow");
  if (entry.contains("time")) line += "; time=" + entry["time"].get<std::string>() + " ago";
  if (entry.value("running", false)) line += " (running)";
  return line;
}

// An object entry without "mode" counts as "allow".
std::string mode_of(const Json& entry) { return entry.is_string() ? entry.get<std::string>() : entry.value("mode", "allow"); }

// The words are "cmd appops get|set PACKAGE [OP [MODE]]", and the package must be listed under
// "packages" or the command fails with exit 255.
Reply appops(Json& phone, const Words& words) {
  if (words.size() < 4 || (words[2] != "get" && words[2] != "set")) {
    return Reply::fail("Error: unknown command\n", 255);
  }
  const std::string& package = words[3];
  if (!installed(phone, package)) return Reply::fail("Error: No UID for " + package + " in user 0\n", 255);
  Json& modes = section(section(phone, "appops"), package);
  // UID-level modes come from "appops_uid" and are printed first, each prefixed with "Uid mode: ",
  // before the package's own modes from "appops".
  Json& uid_modes = section(section(phone, "appops_uid"), package);
  if (words[2] == "set") {
    static const Words known{"allow", "ignore", "deny", "default", "foreground"};
    if (words.size() < 6) return Reply::fail("Error: Mode must be specified.\n", 255);
    if (std::find(known.begin(), known.end(), words[5]) == known.end()) {
      return Reply::fail("Error: Mode " + words[5] + " is not valid\n", 255);
    }
    // set stores the mode as a plain string, which replaces any object entry the op had.
    if (writes_stick(phone)) modes[words[4]] = words[5];
    return Reply::ok("");
  }
  // Without an op, every entry of both sections is printed.
  const std::string op = words.size() > 4 ? words[4] : "";
  std::string out;
  for (const auto& [name, entry] : uid_modes.items()) {
    if (op.empty() || name == op) out += "Uid mode: " + entry_line(name, entry) + "\n";
  }
  for (const auto& [name, entry] : modes.items()) {
    if (op.empty() || name == op) out += entry_line(name, entry) + "\n";
  }
  if (!out.empty()) return Reply::ok(out);
  // When nothing matched, "No operations." is printed. For a named op it is followed by that op's
  // mode from "appops_default", or "allow" if the op is not listed there.
  out = "No operations.\n";
  if (!op.empty()) {
    const Json& defaults = section(phone, "appops_default");
    out += "Default mode: " + (defaults.contains(op) ? mode_of(defaults[op]) : "allow") + "\n";
  }
  return Reply::ok(out);
}

// "pm path" of an unknown package exits 1 with no output. A package without "path" gets a made-up
// path built from its name.
Reply pm(Json& phone, const Words& words) {
  Json& packages = section(phone, "packages");
  if (words.size() >= 3 && words[1] == "path") {
    if (!packages.contains(words[2])) return Reply{.exit = 1};
    const Json& info = packages[words[2]];
    const std::string path = info.value("path", "/data/app/~~fake==/" + words[2] + "-fake==/base.apk");
    return Reply::ok("package:" + path + "\n");
  }
  if (words.size() >= 3 && words[1] == "list" && words[2] == "packages") {
    std::string out;
    for (const auto& [name, info] : packages.items()) out += "package:" + name + "\n";
    return Reply::ok(out);
  }
  return Reply::fail("Unknown command: " + rest(words, 1) + "\n", 1);
}

Reply am(Json& phone, const Words& words) {
  if (words.size() < 2 || words[1] != "start") return Reply::fail("Error: unknown command '" + rest(words, 1) + "'\n", 255);
  std::string action;
  std::string data;
  bool clear_top = false;
  for (std::size_t i = 2; i < words.size(); ++i) {
    // -a and -d take the next word as their value, and words this loop does not recognise are
    // skipped.
    if (words[i] == "-a" && i + 1 < words.size()) action = words[++i];
    else if (words[i] == "-d" && i + 1 < words.size()) data = words[++i];
    else if (words[i] == "--activity-clear-top") clear_top = true;
  }
  std::string intent = "Intent { act=" + action;
  if (!data.empty()) intent += " dat=" + data;
  if (clear_top) intent += " flg=0x4000000";
  intent += " }";
  Reply reply = Reply::ok("Starting: " + intent + "\n");
  // When "activities" is present, an action not in it adds an error line on standard error but
  // keeps exit 0 and the "Starting:" line. Without that list, every action starts.
  if (phone.contains("activities")) {
    const auto known = phone["activities"].get<std::vector<std::string>>();
    if (std::find(known.begin(), known.end(), action) == known.end()) {
      reply.err = "Error: Activity not started, unable to resolve " + intent + "\n";
    }
  }
  return reply;
}

}  // namespace

// words must hold at least one word. An unknown tool fails with exit 127 and a shell-style "not
// found" message.
Reply phone_command(Json& phone, const Words& words) {
  const std::string& tool = words[0];
  if (tool == "getprop") return getprop(phone, words);
  if (tool == "settings") return settings(phone, words);
  if (tool == "device_config") return device_config(phone, words);
  if (tool == "dumpsys") return dumpsys(phone, words);
  if (tool == "cmd" && words.size() >= 2 && words[1] == "appops") return appops(phone, words);
  if (tool == "pm") return pm(phone, words);
  if (tool == "am") return am(phone, words);
  return Reply::fail("/system/bin/sh: " + tool + ": inaccessible or not found\n", 127);
}

}  // namespace fake_adb
