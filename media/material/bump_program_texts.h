#pragma once
// The built-in GPU programs of the bump material kinds: one vertex-program set
// ("KorvalBumpMaterial_Vtx", six programs for vertex format PNTA) and six pixel programs,
// carried as texts and registered with the engine by name before they are loaded. The texts
// are written for the engine's program wrapper and have not been run on a GPU here; the
// computation they stand for is modelled on the CPU in bump_program_model.h.
#include <string_view>

namespace Vex {

enum class BumpProgramFamily { Bump, BumpEnv, BumpGloss };

constexpr const char* kBumpVertexSetName = "KorvalBumpMaterial_Vtx";

std::string_view BumpVertexSetText();
// The text of a pixel program by its registered name; empty for an unknown name.
std::string_view BumpPixelProgramText(std::string_view name);

// Registers the vertex set, then each pixel text of the family in its load order.
void RegisterBumpProgramTexts(BumpProgramFamily family);

} // namespace Vex
