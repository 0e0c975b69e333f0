// SHA-1 (FIPS 180-4) and the name-based UUIDs made with it (RFC 9562, version 5): stable
// identifiers for what a run writes, the same in every run for the same name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tx {

using sha1_digest = std::array<std::uint8_t, 20>;
using uuid_bytes = std::array<std::uint8_t, 16>;

// The SHA-1 digest of bytes, fed in one piece or several.
class sha1 {
 public:
  sha1();
  // Adds bytes to the message.
  void update(std::string_view bytes);
  // The digest of everything added; the object is spent afterwards.
  sha1_digest finish();

 private:
  void block(const std::uint8_t* p);

  std::array<std::uint32_t, 5> h_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t fill_ = 0;
  std::uint64_t length_ = 0;  // bytes added
};

// The digest of one message.
sha1_digest sha1_of(std::string_view bytes);

// The version 5 UUID of `name` in the namespace `space`: SHA-1 of the namespace's bytes and
// the name, its first 16 bytes with the version and variant bits set.
uuid_bytes name_uuid(const uuid_bytes& space, std::string_view name);

// The UUID in its text form: 8-4-4-4-12 lower-case hex digits.
std::string uuid_text(const uuid_bytes& id);

}  // namespace tx
