/*
 * Computes SHA-1 incrementally: update gathers bytes into a 64-byte block and compresses each full
 * block into the five state words. finish pads the message, appends its bit length and reads the
 * state out. name_uuid hashes a namespace, then a name, and uuid_text prints the result.
 */
#include "support/sha1.h"

#include <algorithm>
#include <cstring>

namespace tx {

namespace {

// Called only with shifts of 1, 5 and 30.
constexpr std::uint32_t rotate_left(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

sha1::sha1() : h_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void sha1::block(const std::uint8_t* p) {
  std::uint32_t w[80];
  // Message words are read big-endian.
  for (int i = 0; i < 16; ++i) {
    w[i] = (std::uint32_t{p[4 * i]} << 24) | (std::uint32_t{p[4 * i + 1]} << 16) |
           (std::uint32_t{p[4 * i + 2]} << 8) | std::uint32_t{p[4 * i + 3]};
  }
  // Expands the 16 words to 80, one for each of the 80 rounds.
  for (int i = 16; i < 80; ++i) w[i] = rotate_left(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
  for (int i = 0; i < 80; ++i) {
    std::uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d), k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d, k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d, k = 0xCA62C1D6u;
    }
    const std::uint32_t t = rotate_left(a, 5) + f + e + k + w[i];
    e = d, d = c, c = rotate_left(b, 30), b = a, a = t;
  }
  h_[0] += a, h_[1] += b, h_[2] += c, h_[3] += d, h_[4] += e;
}

void sha1::update(std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t n = bytes.size();
  length_ += n;
  while (n > 0) {
    const std::size_t take = std::min(n, pending_.size() - fill_);
    std::memcpy(pending_.data() + fill_, p, take);
    fill_ += take, p += take, n -= take;
    if (fill_ == pending_.size()) {
      block(pending_.data());
      fill_ = 0;
    }
  }
}

sha1_digest sha1::finish() {
  // Taken before padding, because update adds the padding bytes to length_ too.
  const std::uint64_t bits = length_ * 8;
  static constexpr std::uint8_t pad[64] = {0x80};
  // Pads with 0x80 and zeros until fill_ is 56 modulo 64, leaving room for the length. With fill_
  // at 60, 60 bytes are added: 4 fill this block and 56 go into the next.
  update(std::string_view(reinterpret_cast<const char*>(pad), fill_ < 56 ? 56 - fill_ : 120 - fill_));
  std::uint8_t tail[8];
  // The bit count goes out big-endian, completing the last block.
  for (int i = 0; i < 8; ++i) tail[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
  update(std::string_view(reinterpret_cast<const char*>(tail), 8));
  sha1_digest out;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<std::uint8_t>(h_[i] >> (24 - 8 * j));
  }
  return out;
}

sha1_digest sha1_of(std::string_view bytes) {
  sha1 h;
  h.update(bytes);
  return h.finish();
}

uuid_bytes name_uuid(const uuid_bytes& space, std::string_view name) {
  sha1 h;
  h.update(std::string_view(reinterpret_cast<const char*>(space.data()), space.size()));
  h.update(name);
  const sha1_digest digest = h.finish();
  uuid_bytes id;
  std::memcpy(id.data(), digest.data(), id.size());
  id[6] = static_cast<std::uint8_t>((id[6] & 0x0F) | 0x50);  // version 5
  id[8] = static_cast<std::uint8_t>((id[8] & 0x3F) | 0x80);  // the RFC's variant
  return id;
}

std::string uuid_text(const uuid_bytes& id) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < id.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 split the 32 hex digits into 8-4-4-4-12.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[id[i] >> 4];
    out += hex[id[i] & 0x0F];
  }
  return out;
}

}  // namespace tx
