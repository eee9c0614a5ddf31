/*
 * Parses minisign public keys and signature files, and checks a downloaded file against them with
 * libsodium. Both arrive as base64 of the whole file: decode unwraps them, lines_of splits the
 * result, and the second line (and the fourth, for signatures) is decoded again to its binary
 * body. verify matches the signature's key id to the key first. It then checks the file signature,
 * over the BLAKE2b-512 hash read in 1 MiB pieces ("ED") or over the whole file mapped at once
 * ("Ed"). Last comes the global signature over the signature bytes plus the trusted comment, and
 * that comment is the answer.
 */
#include "platform/updater/minisign.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <sodium.h>

namespace platform::updater::minisign {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// The buffer is as long as the text, which is always enough because decoding shrinks it, and is
// then cut to the decoded length. Whitespace is skipped. The decode fails unless every character
// was consumed, so trailing junk is refused, and `what` names the input in the message.
std::expected<std::string, std::string> decode(std::string_view text, std::string_view what) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        " \t\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::unexpected(std::string(what) + " is not valid base64");
  out.resize(length);
  return out;
}

// Splits at '\n' and drops one '\r' from each line, so CRLF files read the same. A final newline
// adds no empty line: "a\nb\n" gives {"a", "b"}, while "a\n\nb" keeps its empty middle line. The
// views point into `text`, so it must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The function-local static runs sodium_init once, initialized thread-safely, and remembers
// whether it succeeded.
bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Does no bounds check, so callers check the length first: for a 74-byte body, take<64>(body, 10)
// reads bytes 10 to 73.
template <std::size_t N>
std::array<std::uint8_t, N> take(std::string_view bytes, std::size_t offset) {
  std::array<std::uint8_t, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(bytes[offset + i]);
  return out;
}

struct Signature {
  // Chooses the message that `signature` covers: the file's hash when true, the file's bytes when
  // false.
  bool prehashed = false;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// A signature file has four lines: an untrusted comment, the base64 body, the trusted comment and
// the base64 global signature. The body is 2 algorithm bytes, 8 key-id bytes and a 64-byte
// signature, 2 + 8 + 64 = 74. The global signature is a bare 64-byte one.
std::expected<Signature, std::string> read_signature(std::string_view encoded_file) {
  auto file = decode(encoded_file, "the signature");
  if (!file) return std::unexpected(file.error());
  auto lines = lines_of(*file);
  if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
    return std::unexpected("the signature is not a minisign signature file");
  auto body = decode(lines[1], "the signature line");
  auto global = decode(lines[3], "the global signature line");
  if (!body || !global) return std::unexpected(!body ? body.error() : global.error());
  if (body->size() != 74 || global->size() != 64) return std::unexpected("the signature has the wrong length");
  Signature signature;
  // The algorithm is settled before any key or file is touched: "ED" is the prehashed form, "Ed"
  // the legacy one, and anything else is refused.
  if (body->starts_with("ED"))
    signature.prehashed = true;
  else if (!body->starts_with("Ed"))
    return std::unexpected("the signature uses an unknown algorithm");
  signature.key_id = take<8>(*body, 2);
  signature.signature = take<64>(*body, 10);
  // Kept exactly as it stands after the prefix, because the global signature covers these bytes.
  signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  signature.global_signature = take<64>(*global, 0);
  return signature;
}

// libsodium answers 0 only when the 64-byte detached signature verifies for this message under the
// 32-byte key.
bool ed25519_valid(const std::array<std::uint8_t, 64>& signature, std::string_view message,
                   const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.key.data()) == 0;
}

const std::string unreadable = "cannot read the downloaded file";

// pread from offset 0 neither uses nor moves the descriptor's own position. An interrupted read is
// retried at the same offset, and any other error fails the whole check. The digest is the 64-byte
// maximum length.
std::expected<std::string, std::string> blake2b_of(int fd) {
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  std::vector<unsigned char> buffer(1 << 20);
  for (off_t offset = 0;;) {
    ssize_t count = ::pread(fd, buffer.data(), buffer.size(), offset);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::unexpected(unreadable);
    if (count == 0) break;
    crypto_generichash_update(&state, buffer.data(), static_cast<unsigned long long>(count));
    offset += count;
  }
  std::string hash(crypto_generichash_BYTES_MAX, '\0');
  crypto_generichash_final(&state, reinterpret_cast<unsigned char*>(hash.data()), hash.size());
  return hash;
}

// The legacy form signs the bytes themselves, which Ed25519 needs in one piece.
std::expected<bool, std::string> legacy_valid(const std::array<std::uint8_t, 64>& signature, int fd,
                                              const PublicKey& key) {
  struct stat file {};
  if (::fstat(fd, &file) != 0) return std::unexpected(unreadable);
  // An empty file cannot be mapped, because mmap refuses a zero length, so it is checked as the
  // empty message.
  if (file.st_size == 0) return ed25519_valid(signature, {}, key);
  auto size = static_cast<std::size_t>(file.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return std::unexpected(unreadable);
  // The mapping is released before returning, whether or not the signature holds.
  bool valid = ed25519_valid(signature, std::string_view(static_cast<const char*>(mapped), size), key);
  ::munmap(mapped, size);
  return valid;
}

}  // namespace

// A public key body is 2 algorithm bytes, 8 key-id bytes and a 32-byte Ed25519 key, 42 in all.
// Keys accept only "Ed".
std::expected<PublicKey, std::string> read_public_key(std::string_view encoded_file) {
  auto file = decode(encoded_file, "the public key");
  if (!file) return std::unexpected(file.error());
  auto lines = lines_of(*file);
  if (lines.size() < 2 || !lines[0].starts_with(untrusted_prefix))
    return std::unexpected("the public key is not a minisign public key file");
  auto body = decode(lines[1], "the public key line");
  if (!body) return std::unexpected(body.error());
  if (body->size() != 42 || !body->starts_with("Ed")) return std::unexpected("the public key is not an Ed25519 key");
  return PublicKey{take<8>(*body, 2), take<32>(*body, 10)};
}

std::expected<std::string, std::string> verify(const PublicKey& key, std::string_view encoded_signature, int fd) {
  if (!sodium_ready()) return std::unexpected("the signature library cannot start");
  auto signature = read_signature(encoded_signature);
  if (!signature) return std::unexpected(signature.error());
  // Compared before the file is read, so a signature from another key fails with its own message
  // and costs no I/O.
  if (signature->key_id != key.key_id) return std::unexpected("the signature was made with another key");
  // Holds an error when the file could not be read, and false when it was read but does not match;
  // each gets its own message below.
  std::expected<bool, std::string> valid;
  if (signature->prehashed) {
    auto hash = blake2b_of(fd);
    if (!hash) return std::unexpected(hash.error());
    valid = ed25519_valid(signature->signature, *hash, key);
  } else {
    valid = legacy_valid(signature->signature, fd, key);
  }
  if (!valid) return std::unexpected(valid.error());
  if (!*valid) return std::unexpected("the signature does not match the downloaded file");
  // The global message is the 64 raw signature bytes followed by the trusted comment. This binds
  // the comment to this file's signature, and the comment is answered only after the check holds.
  std::string global(signature->signature.begin(), signature->signature.end());
  global += signature->trusted_comment;
  if (!ed25519_valid(signature->global_signature, global, key))
    return std::unexpected("the trusted comment of the signature is not signed");
  return signature->trusted_comment;
}

}  // namespace platform::updater::minisign
