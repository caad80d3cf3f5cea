#pragma once
// How the commands turn their path arguments into the paths they work on. Relative paths
// start from the current folder (the program's folder, or the start-up folder while
// "compile" and "encrypt" run); "\" and "/" are equal separators.
#include <string>
#include <string_view>

// True for "/..." and "\..." and for the drive forms "X:\..." and "X:/...".
bool IsAbsoluteCommandPath(std::string_view path);

// The path itself when it is absolute, else the folder joined with it by "/".
std::string JoinCommandPath(const std::string& folder, std::string_view path);

// JoinCommandPath with the current folder.
std::string ResolveCommandPath(std::string_view path);

// Unifies the separators to "/", drops empty and "." components and resolves ".."
// without going above the start (the drive or the root).
std::string NormaliseCommandPath(std::string_view path);

// The folder "compresstexture" converts: the argument as it is when it is longer than three
// characters with ":" and "\" as its second and third, or when it begins with "/";
// otherwise the folder joined with it, normalised.
std::string TextureCommandFolder(const std::string& currentFolder, std::string_view argument);

// Makes a folder current for the lifetime of the object, then makes the folder that was
// current before it current again.
class CurrentFolderScope {
public:
    explicit CurrentFolderScope(const std::string& folder);
    ~CurrentFolderScope();
    CurrentFolderScope(const CurrentFolderScope&) = delete;
    CurrentFolderScope& operator=(const CurrentFolderScope&) = delete;

private:
    std::string previous_;
    bool switched_ = false;
};
