#pragma once
// Lets the texture conversion open content roots through the archive cache, so a root that
// the database already holds is shared rather than opened twice.

// Installs the archive cache as the texture conversion's opener. Called once at start-up.
void RegisterArchiveCacheForTextures();
