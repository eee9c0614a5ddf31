/*
 * classify judges a finished adb run. The answer text is standard output, decoded with invalid
 * bytes replaced and trimmed of Unicode whitespace. Markers are searched for in a lower-cased copy
 * of that text joined with standard error, so standard error can cause a failure but never becomes
 * the text. Every error carries the stage that adb_stage gives for the same arguments.
 */
#include <array>

#include "device/adb/adb.hpp"
#include "device/adb/adb_failure.hpp"
#include "device/adb/lossy_utf8.hpp"
#include "platform/text/unicode.hpp"

namespace device {
namespace {

// Only A to Z change; every other byte, including those of multi-byte UTF-8 sequences, is kept,
// which is enough because every marker is ASCII.
std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// An empty argument list never matches, so {} is judged like a phone command and not like a
// listing.
bool first_is(const Args& args, std::string_view word) { return !args.empty() && args.front() == word; }

}  // namespace

diagnostics::Result<std::string> classify(const Args& args, const AdbOutcome& outcome) {
  const std::string_view stage = adb_stage(args);
  std::string text(platform::text::trim_unicode(decode_lossy(outcome.out)));
  // The line feed keeps the end of the output and the start of standard error from joining into a
  // marker that neither holds alone.
  const std::string match = ascii_lower(text + "\n" + decode_lossy(outcome.err));
  const auto has = [&](std::string_view marker) { return match.find(marker) != std::string::npos; };
  const auto fail = [&](AdbFailure failure) { return std::unexpected(adb_error(failure, stage)); };

  // A listing names unauthorized and offline phones; anywhere else the words
  // mean the phone could not serve the call.
  if (!first_is(args, "devices")) {
    if (has("unauthorized")) return fail(AdbFailure::unauthorized);
    if (has("offline")) return fail(AdbFailure::offline);
  }
  static constexpr std::array<std::string_view, 4> failure_markers{"cannot connect", "error:", "exception",
                                                                   "permission denied"};
  // Comparing the optional code with 0 treats a missing code (death by signal) as a failure.
  // "failed" counts only for connect and pair, so a phone command that prints "failed" and exits 0
  // still succeeds.
  bool failed = outcome.status.code != 0;
  if ((first_is(args, "connect") || first_is(args, "pair")) && has("failed")) failed = true;
  for (std::string_view marker : failure_markers) failed = failed || has(marker);
  if (!failed) return text;

  // The order decides mixed output: "permission: x; refused" is permission_denied and not
  // network_unreachable, and a pair run with neither kind of marker becomes pair_failed.
  if (has("permission") || has("securityexception")) return fail(AdbFailure::permission_denied);
  if (has("refused") || has("unreachable") || has("cannot connect")) return fail(AdbFailure::network_unreachable);
  if (stage == "pair") return fail(AdbFailure::pair_failed);
  return fail(AdbFailure::failed);
}

}  // namespace device
