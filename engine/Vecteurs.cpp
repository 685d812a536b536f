/*
 * Reports the widest vector set the processor has: probed once into a function-local static on
 * GCC-style x86-64 builds, otherwise SSE2.
 */
#include "Vecteurs.h"

namespace vyr {

JeuVecteurs JeuProcesseur()
{
#if defined(__GNUC__) && defined(__x86_64__)
    static const JeuVecteurs jeu = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") != 0)
            return JeuVecteurs::kAvx512;
        return __builtin_cpu_supports("avx") != 0 ? JeuVecteurs::kAvx : JeuVecteurs::kSse2;
    }();
    return jeu;
#else
    return JeuVecteurs::kSse2;
#endif
}

}  // namespace vyr
