/*
 * Checks Encoder, reached through getInstance, which turns a float into four ints by two schemes
 * (encodeFloat and encodeFloat2) and an int into two, each with a matching decoder. bits and
 * fromBits copy the 32 bits unchanged, so NaN payloads and the sign of zero go into and come out
 * of the encoder intact. The pieces end up in patch texts, so fixed expected values pin the
 * format, and a round trip over special and random patterns must give back every bit.
 */
#include "Encoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {
// memcpy reads the float's bits without any numeric conversion and without aliasing through a
// pointer cast.
std::uint32_t bits(float f)
{
    std::uint32_t b = 0;
    std::memcpy(&b, &f, 4);
    return b;
}

float fromBits(std::uint32_t b)
{
    float f = 0.0f;
    std::memcpy(&f, &b, 4);
    return f;
}

// The scrambled form is stored in patch texts: these values are fixed for good.
TEST(Encoder, GoldenPieces)
{
    struct Case
    {
        std::uint32_t pattern;
        int pieces[4];
    };
    const Case cases[] = {
        {0x00000000u, {10717, 22033, 12701, 53023}},  // 0.0: the addends
        {0x80000000u, {10717, 22033, 12701, 55199}},  // -0.0: piece 3 only differs
        {0x3f800000u, {10717, 22033, 14365, 54094}},  // 1.0
        {0xffffffffu, {12502, 24838, 16016, 57358}},  // a NaN with every bit set
        {0x12345678u, {11557, 22979, 13377, 53329}},
    };
    const Encoder& enc = Encoder::getInstance();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pattern);
        int p[4];
        enc.encodeFloat(fromBits(c.pattern), p[0], p[1], p[2], p[3]);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(p[i], c.pieces[i]) << "piece " << i;
    }
    int p = 0, q = 0;
    enc.encodeInt(0x12345678, p, q);
    // 0x10305070 is 0x12345678 with the low four bits of each byte cleared and 0x02040608 holds
    // only those low bits, so p and q are expected to carry the two halves of every byte.
    EXPECT_EQ(p, 0x10305070 + 1000003);
    EXPECT_EQ(q, 0x02040608 * 5);
    float f2 = 0.0f;
    int a, b, c, d;
    enc.encodeFloat2(1.0f, a, b, c, d);
    EXPECT_EQ(a, 26771);
    EXPECT_EQ(c, 128 * 23 + 57983);
    enc.decodeFloat2(a, b, c, d, f2);
    EXPECT_EQ(f2, 1.0f);
}

TEST(Encoder, RoundTripIsBitExact)
{
    const Encoder& enc = Encoder::getInstance();
    std::vector<std::uint32_t> patterns = {
        bits(0.0f),
        bits(-0.0f),
        bits(std::numeric_limits<float>::infinity()),
        bits(-std::numeric_limits<float>::infinity()),
        0x7fc00000u,
        0x7f800001u,
        0xffbfffffu,
        0x00000001u,
        bits(std::numeric_limits<float>::max()),
        bits(std::numeric_limits<float>::min()),
        0xffffffffu,
    };
    // A fixed seed yields the same 100000 patterns on every run, so a failure can be reproduced.
    std::mt19937 random(7391);
    for (int i = 0; i < 100000; ++i)
        patterns.push_back(static_cast<std::uint32_t>(random()));
    for (std::uint32_t pattern : patterns)
    {
        int p[4];
        enc.encodeFloat(fromBits(pattern), p[0], p[1], p[2], p[3]);
        // Every piece of every pattern must be positive.
        for (int piece : p)
            ASSERT_GT(piece, 0) << pattern;
        // back starts at 1.0 so that a decoder writing nothing cannot pass.
        float back = 1.0f;
        enc.decodeFloat(p[0], p[1], p[2], p[3], back);
        ASSERT_EQ(bits(back), pattern);
        enc.encodeFloat2(fromBits(pattern), p[0], p[1], p[2], p[3]);
        enc.decodeFloat2(p[0], p[1], p[2], p[3], back);
        ASSERT_EQ(bits(back), pattern);
        int a = 0, b = 0, v = 0;
        enc.encodeInt(static_cast<int>(pattern), a, b);
        enc.decodeInt(a, b, v);
        ASSERT_EQ(static_cast<std::uint32_t>(v), pattern);
    }
}

TEST(Encoder, NegativeZeroDiffersOnlyInTheLastPiece)
{
    const Encoder& enc = Encoder::getInstance();
    int z[4], n[4];
    enc.encodeFloat(0.0f, z[0], z[1], z[2], z[3]);
    enc.encodeFloat(-0.0f, n[0], n[1], n[2], n[3]);
    EXPECT_EQ(z[0], n[0]);
    EXPECT_EQ(z[1], n[1]);
    EXPECT_EQ(z[2], n[2]);
    EXPECT_NE(z[3], n[3]);
    // getInstance returns the same object on every call.
    EXPECT_EQ(&Encoder::getInstance(), &enc);
}
}  // namespace
