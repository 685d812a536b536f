// SHA-256 digests of byte strings (FIPS 180-4), as 64 lower-case hex
// digits: what proves that two files hold the same bytes.
//
// Thread-safety: none needed; each object is used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vyr {
class Sha256
{
public:
    Sha256();
    void add(const void* data, std::size_t size);
    /// The digest of everything added; the object is done with afterwards.
    std::string hex();

    /// The digest of `bytes` at once.
    static std::string of(const std::string& bytes);

private:
    void block(const std::uint8_t* data);

    std::uint32_t state_[8];
    std::uint8_t buffer_[64];
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  ///< bytes added
};
}  // namespace vyr
