/*
 * Checks the name and path rules against lists of accepted and refused examples; the trace or the
 * streamed name tells which one failed.
 */
#include <gtest/gtest.h>

#include <string>

#include "assetdb/packages/package_names.h"

TEST(PackageNames, FileNameRule) {
    for (const char* name : {"", " a", ".a", "~a", "a ", "a/b", "a\\b", "a:b", "\xC3\xA9.tga", "a*b", "a\"b", "..",
                             "a\tb"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsValidPackageFileName(name));
    }
    // A "." or "~" is refused only in first place, so "a." and "a~b" pass, and device names such
    // as "CON.txt" get no special treatment.
    for (const char* name : {"a~b(1)'s,+&-_$.tga", "CON.txt", "a b.tga", "a.", "9", "a..b"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsValidPackageFileName(name));
    }
    // A NUL inside the name is no letter either.
    EXPECT_FALSE(IsValidPackageFileName(std::string("a\0b", 3)));
}

TEST(PackageNames, SafeRelativePath) {
    for (const char* path : {"/a", "\\a", "a//b", "a\\/b", "./a", "../a", "a/./b", "a/../b", "...\\a", "a\\..\\b"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(IsSafeRelativePath(path));
    }
    // A segment is judged by whether it is dots alone, so "..b" and ".a" pass.
    for (const char* path : {"a/b", "a/..b/c", "C:\\x\\y", "a", "a.b\\c.d", ".a/b"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(IsSafeRelativePath(path));
    }
}

// The extension test ignores case; the name must hold a "." before the extension.
TEST(PackageNames, PackedExtensionsAndIgnoredFiles) {
    for (const char* name : {"a.tga", "a.TGA", "a.texture.txt", "a.Jpeg", "x.gse", "x.wmv", "x.pm", "x.im", "x.lm"})
        EXPECT_TRUE(IsPackageFileExtension(name)) << name;
    // Only the last extension counts ("a.tga.bak"), and it must match whole: "a.p" is not taken
    // for "pm".
    for (const char* name : {"a.psd", "tga", "atga", "a.tga.bak", "a.p", "a.ini", "a.png"})
        EXPECT_FALSE(IsPackageFileExtension(name)) << name;

    for (const char* name : {"thumbs.db", "Thumbs.DB", "PSPBRWSE.JBF", "mesh.imw", "x.gmw"})
        EXPECT_TRUE(IsIgnoredPackageFile(name)) << name;
    // "mesh.IMW" is refused because this suffix keeps its case, and "imw" because the dot belongs
    // to the suffix.
    for (const char* name : {"thumbs.db.txt", "mesh.IMW", "imw", "a.im"}) EXPECT_FALSE(IsIgnoredPackageFile(name)) << name;
}
