// The value scrambler of the patch texts: a float becomes four positive
// integers (one per byte of its bit pattern, byte 0 = least significant),
// piece = byte * multiplier + addend, and back, exactly (zeros, infinities
// and NaN payloads keep their bit pattern).
//
// The constants are part of the patch text format: files written with them
// must always read back, so they never change.
//
// Thread-safety: stateless; any thread, including the audio thread.
#pragma once

#include <cstdint>

class Encoder
{
public:
    /// The process-wide instance, created on first use (thread-safe) and
    /// never deleted.
    static Encoder& getInstance();

    void encodeFloat(float value, int& p0, int& p1, int& p2, int& p3) const;
    /// Does not validate: pieces that encodeFloat did not produce give
    /// whatever pattern the arithmetic yields.
    void decodeFloat(int p0, int p1, int p2, int p3, float& value) const;

    /// The same scheme with other constants for bytes 0 and 2.
    void encodeFloat2(float value, int& p0, int& p1, int& p2, int& p3) const;
    void decodeFloat2(int p0, int p1, int p2, int p3, float& value) const;

    /// An integer split by two complementary masks.
    void encodeInt(int value, int& p, int& q) const;
    void decodeInt(int p, int q, int& value) const;

    struct Pair
    {
        std::int32_t multiplier;
        std::int32_t addend;  // an exact multiple of the multiplier
    };

    // The fixed constants, per byte position 0..3.
    static constexpr Pair kFloat[4] = {{7, 7 * 1531}, {11, 11 * 2003}, {13, 13 * 977}, {17, 17 * 3119}};
    static constexpr Pair kFloat2[4] = {{19, 19 * 1409}, {11, 11 * 2003}, {23, 23 * 2521}, {17, 17 * 3119}};
    static constexpr std::uint32_t kIntMaskP = 0xF0F0F0F0u;
    static constexpr std::uint32_t kIntMaskQ = 0x0F0F0F0Fu;
    static constexpr std::uint32_t kIntAddend = 1000003u;
    static constexpr std::uint32_t kIntMultiplier = 5u;

private:
    Encoder() = default;
};
