// SHA-1 against the standard's test vectors and the padding edges, and the name-based
// UUIDs made with it.
#include "support/sha1.h"

#include <gtest/gtest.h>

#include <string>

namespace tx {
namespace {

std::string hex(const sha1_digest& d) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : d) {
    out += digits[b >> 4];
    out += digits[b & 0x0F];
  }
  return out;
}

TEST(Sha1, StandardVectorsAndPaddingEdges) {
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      // 55 bytes: the length still fits the last block; 56: it needs one more; 64: a whole block.
      {std::string(55, 'x'), "cef734ba81a024479e09eb5a75b6ddae62e6abf1"},
      {std::string(56, 'x'), "901305367c259952f4e7af8323f480d59f81335b"},
      {std::string(64, 'x'), "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(sha1_of(c.message)), c.digest) << c.message.size() << " bytes";
}

TEST(Sha1, PiecesGiveTheDigestOfTheWhole) {
  const std::string message(1000, 'q');
  sha1 h;
  for (std::size_t at = 0; at < message.size(); at += 7) h.update(std::string_view(message).substr(at, 7));
  EXPECT_EQ(h.finish(), sha1_of(message));
}

TEST(NameUuid, Version5OfTheStandardsExample) {
  // The DNS namespace 6ba7b810-9dad-11d1-80b4-00c04fd430c8.
  const uuid_bytes dns = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                          0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
  EXPECT_EQ(uuid_text(name_uuid(dns, "python.org")), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
  EXPECT_EQ(name_uuid(dns, "a"), name_uuid(dns, "a"));
  EXPECT_NE(name_uuid(dns, "a"), name_uuid(dns, "b"));
}

}  // namespace
}  // namespace tx
