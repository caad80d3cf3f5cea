#pragma once
// A script source held in memory: read from a plain (".gs") or enciphered (".gse") file and
// written in the form the target's extension names. A ".gse" file is four 32-bit words
// (format word, 0, body length N, 0) and N bytes of body: the plain length L and the
// LZSS-compressed text, all of it masked with the table of gse_mask.h (obfuscation only).
// A loaded ".gse" stays masked until its text is first asked for. The container name ""
// (or null) is the plain file system.
#include <cstdint>

#include "vex/base/pstring.h"

class ScriptSourceFile {
public:
    // The largest plain text, and so the largest stored plain length.
    static constexpr uint32_t kMaxPlainLength = 0x4000000;
    // Paths live in 260-byte fields; a longer one is refused, never cut.
    static constexpr size_t kPathField = 260;

    ScriptSourceFile() { Reset(); }
    ~ScriptSourceFile() { Clear(); }
    ScriptSourceFile(const ScriptSourceFile&) = delete;
    ScriptSourceFile& operator=(const ScriptSourceFile&) = delete;

    // Frees the data and zeroes every field (format word 0).
    void Clear();
    // Clear, then format word 1 and plain.
    void Reset();

    // False when the file is missing, has another extension than "gs" or "gse", cannot be
    // read, or is not a well-formed ".gse" file.
    bool Load(const Vex::PString& container, const char* path);
    // False for an extension other than "gs" or "gse" (nothing written), and when the old
    // file cannot be removed or the new one cannot be written whole.
    bool Save(const Vex::PString& container, const char* path);

    // The plain text (NUL-terminated), or null when deciphering fails.
    const char* GetData();
    // The plain length; 0 when deciphering fails.
    uint32_t GetSize();

    // Compresses and masks the plain text in place; true.
    bool Encipher();
    // Unmasks and expands the body in place; false (and the object cleared) for a damaged body.
    bool Decipher();
    void ApplyMask();

    bool IsEnciphered() const { return enciphered_; }
    uint32_t FormatWord() const { return formatWord_; }
    uint32_t Length() const { return length_; }
    const uint8_t* RawData() const { return data_; }
    // Takes a copy of text as the plain content.
    bool SetText(const char* text, uint32_t length);

private:
    bool ReadPlain();
    bool ReadEnciphered();
    bool WritePlain();
    bool WriteEnciphered();
    bool Exists(const char* path) const;
    void FreeData();

    char loadPath_[kPathField] = {};
    char savePath_[kPathField] = {};
    Vex::PString container_;
    uint8_t* data_ = nullptr;   // one byte more than length_, a NUL, while plain
    bool enciphered_ = false;
    uint32_t formatWord_ = 0;
    uint32_t length_ = 0;
    uint32_t plainLength_ = 0;
};
