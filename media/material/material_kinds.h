#pragma once
// The program's material kind words and the fixed type ids of their factories.
#include "vex/core/uid.h"

namespace Vex {

enum class KorvalMaterialKind { BumpGloss, Bump, BumpEnv, OneTexNoAlpha, GlossRust, MultiPFX, NoFog, GroundBase };

const char* KorvalMaterialKindWord(KorvalMaterialKind kind);
const UId& KorvalMaterialTypeId(KorvalMaterialKind kind);

// Creates the seven material factories once per process, in the order of the kinds above
// (ground-base has none); the plug-in system holds them from then on.
void CreateMaterialPlugins();

} // namespace Vex
