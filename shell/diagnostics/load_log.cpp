#include "shell/diagnostics/load_log.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files/read_regular.hpp"
#include "platform/json/utf8_stream.hpp"

namespace diagnostics {
namespace {

// Gathers the file's lines from its pieces and keeps their records.
class Loader {
 public:
  void take(std::string_view piece) {
    if (piece.empty()) return;
    ends_inside_line_ = piece.back() != '\n';
    if (valid_) valid_ = utf8_.feed(piece);
    if (!valid_) return;  // the log is empty, whatever follows
    for (auto end = piece.find('\n'); end != std::string_view::npos; end = piece.find('\n')) {
      add_to_line(piece.substr(0, end));
      end_line();
      piece.remove_prefix(end + 1);
    }
    add_to_line(piece);
  }

  LoadedLog finish() && {
    end_line();  // a last line without a line feed counts
    if (!valid_ || !utf8_.complete()) records_.clear();
    return {std::move(records_), ends_inside_line_};
  }

 private:
  // Only a line that can still read as a record is held: one that begins
  // with anything but an object or an array is not, and may be as large as
  // the hole of zero bytes that a crash leaves at a file's end.
  void add_to_line(std::string_view bytes) {
    if (skipping_) return;
    if (line_.empty()) {
      bytes.remove_prefix(std::min(bytes.find_first_not_of(" \t\r"), bytes.size()));
      if (bytes.empty()) return;
      skipping_ = bytes.front() != '{' && bytes.front() != '[';
      if (skipping_) return;
    }
    line_.append(bytes);
  }

  // A carriage return before the line feed is JSON white space, so the line
  // reader drops it with the rest of the padding.
  void end_line() {
    if (!line_.empty()) {
      auto record = read_record_line(line_);
      if (record && valid_record(*record)) keep(std::move(*record));
    }
    line_.clear();
    skipping_ = false;
  }

  void keep(Record record) {
    records_.push_back(std::move(record));
    if (records_.size() > kept_records) records_.pop_front();
  }

  platform::json::Utf8Stream utf8_;
  bool valid_ = true;      // every byte so far may stand in UTF-8 text
  std::string line_;       // the current line from its first byte other than white space
  bool skipping_ = false;  // the current line cannot read as a record
  std::deque<Record> records_;
  bool ends_inside_line_ = false;
};

}  // namespace

LoadedLog load_log(const std::filesystem::path& path) {
  Loader loader;
  auto read = platform::files::read_regular_pieces(path, [&](std::string_view piece) { loader.take(piece); });
  if (!read) return {};
  return std::move(loader).finish();
}

}  // namespace diagnostics
