// SHA-256 digests against the published examples (FIPS 180-4), added at once
// and in pieces that cross the 64-byte blocks and the padding's edges.
#include "Sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {
// One published example: a label for the test name and for printing, the input bytes and the
// expected hex digest.
struct DigestCase
{
    const char* label;
    std::string bytes;
    const char* digest;
};

// Printing only the label keeps the million-byte input out of failure messages.
void PrintTo(const DigestCase& c, std::ostream* os)
{
    *os << c.label;
}

class Digests : public ::testing::TestWithParam<DigestCase>
{};

TEST_P(Digests, MatchThePublishedOnes)
{
    const DigestCase& c = GetParam();
    EXPECT_EQ(vyr::Sha256::of(c.bytes), c.digest);
    // 55 bytes is the most that fits one block together with the padding byte and the eight-byte
    // length, 64 is a whole block, and 63 and 65 end just before and just after a block boundary.
    for (const std::size_t piece : {1u, 55u, 63u, 64u, 65u})
    {
        vyr::Sha256 digest;
        // The last piece is shortened to what remains; the empty input adds nothing and must still
        // give its digest.
        for (std::size_t at = 0; at < c.bytes.size(); at += piece)
            digest.add(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
        EXPECT_EQ(digest.hex(), c.digest) << "in pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Examples, Digests,
    ::testing::Values(DigestCase{"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
                      DigestCase{"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
                      DigestCase{"twoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                                 "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
                      DigestCase{"millionA", std::string(1000000, 'a'),
                                 "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const auto& param) { return std::string(param.param.label); });
}  // namespace
