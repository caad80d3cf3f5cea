#pragma once
// The check of an asset folder's texture files: every compiled texture has its description
// beside it, and every description names images that exist inside the asset, can be read and
// have sides that are powers of two (primary and alpha of one size). Problems go to the error
// handler as plain errors (186 is a warning for builds before 2.90).
namespace KexLib {

// Walks `folder` and its sub-folders; `root` is the folder that reported paths are relative
// to. True when no problem counted as a failure (a convert-tex description is reported but
// does not fail).
bool CheckTextureDescriptions(const char* root, const char* folder);

} // namespace KexLib
