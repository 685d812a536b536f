/*
 * Hides floats and ints inside plain int values and recovers them exactly. A float's bit pattern
 * is split into four bytes. Each byte goes through its own multiplier and addend pair from kFloat
 * or kFloat2, and decoding undoes the scaling by integer division. An int is split by two
 * complementary masks into a part shifted by an addend and a part scaled by a multiplier. The
 * static_asserts make the compiler reject constants that would stop decoding from being exact.
 */
#include "Encoder.h"

#include "patterns/ModuleStatics.h"

#include <cstring>

static_assert(Encoder::kIntMaskP == ~Encoder::kIntMaskQ, "the integer masks must be complementary");
static_assert(Encoder::kIntMaskQ * Encoder::kIntMultiplier / Encoder::kIntMultiplier == Encoder::kIntMaskQ,
              "the masked integer times the multiplier must fit in 32 bits");

namespace {
constexpr bool pairsValid(const Encoder::Pair (&pairs)[4])
{
    for (int i = 0; i < 4; ++i)
    {
        // Because the addend is a multiple of the multiplier, decoding can subtract
        // addend/multiplier after dividing, with no remainder lost.
        if (pairs[i].multiplier <= 0 || pairs[i].addend <= 0 || pairs[i].addend % pairs[i].multiplier != 0)
            return false;
        if (255 * pairs[i].multiplier + pairs[i].addend < 0)  // stays far below the 32-bit limit
            return false;
        // Comparing each pair with all earlier pairs keeps the four byte slots from sharing a
        // pair.
        for (int j = 0; j < i; ++j)
            if (pairs[i].multiplier == pairs[j].multiplier && pairs[i].addend == pairs[j].addend)
                return false;
    }
    return true;
}
static_assert(pairsValid(Encoder::kFloat), "each addend a multiple of its multiplier, no pair shared");
static_assert(pairsValid(Encoder::kFloat2), "each addend a multiple of its multiplier, no pair shared");

std::uint32_t bitsOf(float value)
{
    std::uint32_t bits = 0;
    // memcpy copies the bit pattern without undefined type punning.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float floatOf(std::uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

void encodeWith(const Encoder::Pair (&pairs)[4], float value, int* pieces[4])
{
    const std::uint32_t bits = bitsOf(value);
    for (int i = 0; i < 4; ++i)
    {
        // Byte i of the bit pattern; with the pair (3, 6), byte 10 becomes 3 × 10 + 6 = 36.
        const auto byte = static_cast<std::int32_t>((bits >> (8 * i)) & 0xffu);
        *pieces[i] = byte * pairs[i].multiplier + pairs[i].addend;
    }
}

float decodeWith(const Encoder::Pair (&pairs)[4], const int (&pieces)[4])
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
    {
        // This reverses the encoding: 36 / 3 − 6 / 3 = 12 − 2 = 10 recovers the byte.
        const std::int32_t byte = pieces[i] / pairs[i].multiplier - pairs[i].addend / pairs[i].multiplier;
        bits |= static_cast<std::uint32_t>(byte) << (8 * i);
    }
    return floatOf(bits);
}
}  // namespace

Encoder& Encoder::getInstance()
{
    // The local static is built on the first call only, so every caller gets the same Encoder.
    static Encoder& instance = vyr::ModuleStatics::adopt(new Encoder());  // until the module's end
    return instance;
}

void Encoder::encodeFloat(float value, int& p0, int& p1, int& p2, int& p3) const
{
    int* pieces[4] = {&p0, &p1, &p2, &p3};
    encodeWith(kFloat, value, pieces);
}

void Encoder::decodeFloat(int p0, int p1, int p2, int p3, float& value) const
{
    value = decodeWith(kFloat, {p0, p1, p2, p3});
}

void Encoder::encodeFloat2(float value, int& p0, int& p1, int& p2, int& p3) const
{
    int* pieces[4] = {&p0, &p1, &p2, &p3};
    encodeWith(kFloat2, value, pieces);
}

void Encoder::decodeFloat2(int p0, int p1, int p2, int p3, float& value) const
{
    value = decodeWith(kFloat2, {p0, p1, p2, p3});
}

void Encoder::encodeInt(int value, int& p, int& q) const
{
    const auto bits = static_cast<std::uint32_t>(value);
    // The two masks split the bits without overlap, so decodeInt can rebuild the value with a
    // plain OR.
    p = static_cast<int>((bits & kIntMaskP) + kIntAddend);
    q = static_cast<int>((bits & kIntMaskQ) * kIntMultiplier);
}

void Encoder::decodeInt(int p, int q, int& value) const
{
    const std::uint32_t high = static_cast<std::uint32_t>(p) - kIntAddend;
    // Unsigned arithmetic keeps the subtraction and division well defined for negative values.
    const std::uint32_t low = static_cast<std::uint32_t>(q) / kIntMultiplier;
    value = static_cast<int>(high | low);
}
