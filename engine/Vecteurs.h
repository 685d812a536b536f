// The vector instruction sets the engine's block loops may use. SSE2 is part
// of every x86-64 processor; the wider sets are used only where the processor
// reports them. Each set gives the same bits: the loops that use them keep
// every sum in its scalar order and use no fused multiply-add.
#pragma once

namespace vyr {

enum class JeuVecteurs
{
    kSse2 = 0,
    kAvx = 1,
    kAvx512 = 2,  // AVX-512F
};

// The widest set this processor has; asked once, safe from any thread.
JeuVecteurs JeuProcesseur();

// Whether `jeu` includes `voulu` (each set includes the narrower ones).
inline bool Inclut(JeuVecteurs jeu, JeuVecteurs voulu)
{
    return static_cast<int>(jeu) >= static_cast<int>(voulu);
}

// `voulu` limited to what the processor has (tests ask for the narrower set).
inline JeuVecteurs JeuBorne(JeuVecteurs voulu)
{
    const JeuVecteurs p = JeuProcesseur();
    return static_cast<int>(voulu) < static_cast<int>(p) ? voulu : p;
}

}  // namespace vyr
