/*
 * Holds one script in memory in one of two forms, told apart by enciphered_: plain text with a
 * zero after it, or the compressed and masked body as it lies in a ".gse" file. Load picks the
 * reader by extension and does not convert. Saving and the getters convert when they need the
 * other form, through Encipher and Decipher, which replace data_. length_ counts the bytes of the
 * present form, while plainLength_ is the text's length, 0 while unknown.
 */
#include "script/source/script_source_file.h"

#include <cstring>
#include <string>

#include "core/compress/lzss_compress.h"
#include "script/memory/compiler_alloc.h"
#include "script/source/gse_mask.h"
#include "vex/base/file.h"
#include "vex/base/path.h"

namespace {

constexpr int64_t kHeaderSize = 16;

// Little-endian whatever the machine's byte order: bytes 01 02 00 00 give 513.
uint32_t GetU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A path must leave room for its zero, so one of kPathField bytes or more is refused; null is
// stored as empty.
bool StorePath(char (&field)[ScriptSourceFile::kPathField], const char* path) {
    const size_t length = path ? std::strlen(path) : 0;
    if (length >= sizeof field) return false;
    std::memcpy(field, path ? path : "", length + 1);
    return true;
}

const char* RootOf(const Vex::PString& container) { return container.IsNull() ? "" : container.c_str(); }

bool WriteAll(Vex::File& file, const void* bytes, uint32_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    while (length > 0) {
        // Pieces of at most 1 GiB keep the count within a signed 32-bit integer; a short write
        // counts as failure.
        const int32_t piece = length > (1u << 30) ? (1 << 30) : static_cast<int32_t>(length);
        if (file.Write(p, piece) != piece) return false;
        p += piece;
        length -= static_cast<uint32_t>(piece);
    }
    return true;
}

} // namespace

void ScriptSourceFile::FreeData() {
    Utils::ReleaseMemory(data_);
    data_ = nullptr;
}

void ScriptSourceFile::Clear() {
    FreeData();
    enciphered_ = false;
    formatWord_ = 0;
    length_ = 0;
    plainLength_ = 0;
}

// Unlike Clear, this leaves format word 1, the one that a text from SetText or a ".gs" file is
// enciphered and saved with.
void ScriptSourceFile::Reset() {
    Clear();
    formatWord_ = 1;
    enciphered_ = false;
}

// The text must not point into this object's data, which Reset frees before the copy. The added
// zero is not counted in length_.
bool ScriptSourceFile::SetText(const char* text, uint32_t length) {
    Reset();
    if (length > kMaxPlainLength) return false;
    data_ = static_cast<uint8_t*>(Utils::TryAlloc(size_t{length} + 1));
    if (!data_) return false;
    if (length) std::memcpy(data_, text, length);
    data_[length] = 0;
    length_ = plainLength_ = length;
    return true;
}

bool ScriptSourceFile::Exists(const char* path) const {
    const char* root = RootOf(container_);
    return root[0] ? Vex::File::Exists(root, path) : Vex::File::Exists(path);
}

bool ScriptSourceFile::Load(const Vex::PString& container, const char* path) {
    Reset();
    if (!StorePath(loadPath_, path)) return false;
    container_ = container;
    const Vex::FilePath p(path);
    if (p.IsExt("gse")) return Exists(loadPath_) && ReadEnciphered();
    if (p.IsExt("gs")) return Exists(loadPath_) && ReadPlain();
    return false;
}

bool ScriptSourceFile::ReadPlain() {
    Vex::File file;
    if (file.Open(RootOf(container_), loadPath_, 0) != 0) return false;
    const int64_t size = file.Size();
    if (size < 0 || size > kMaxPlainLength) return false;
    uint8_t* buffer = static_cast<uint8_t*>(Utils::TryAlloc(static_cast<size_t>(size) + 1));
    if (!buffer) return false;
    if (size > 0 && file.Read(buffer, static_cast<int32_t>(size)) != static_cast<int32_t>(size)) {
        Utils::ReleaseMemory(buffer);
        return false;
    }
    buffer[size] = 0;
    data_ = buffer;
    length_ = plainLength_ = static_cast<uint32_t>(size);
    return true;
}

bool ScriptSourceFile::ReadEnciphered() {
    Vex::File file;
    if (file.Open(RootOf(container_), loadPath_, 0) != 0) return false;
    const int64_t size = file.Size();
    uint8_t header[kHeaderSize];
    if (size < kHeaderSize || file.Read(header, kHeaderSize) != kHeaderSize) return false;
    const uint32_t format = GetU32(header);
    // Bytes 0 to 3 hold the format word and 8 to 11 the body length; the other header bytes are
    // not looked at.
    const uint32_t n = GetU32(header + 8);
    // The body must hold the plain-length word and the compressor's header byte, lie within
    // the file, and be no larger than the biggest text can compress to.
    if (n < 5 || int64_t{n} > size - kHeaderSize || n > kMaxPlainLength + 5) return false;
    uint8_t* body = static_cast<uint8_t*>(Utils::TryAlloc(n));
    if (!body) return false;
    if (file.Read(body, static_cast<int32_t>(n)) != static_cast<int32_t>(n)) {
        Utils::ReleaseMemory(body);
        return false;
    }
    // The body stays masked and plainLength_ stays 0 until GetData, GetSize or a plain save needs
    // the text.
    data_ = body;
    length_ = n;
    formatWord_ = format;
    enciphered_ = true;
    return true;
}

bool ScriptSourceFile::Save(const Vex::PString& container, const char* path) {
    if (!StorePath(savePath_, path)) return false;
    container_ = container;
    const Vex::FilePath p(path);
    if (p.IsExt("gse")) return WriteEnciphered();
    if (p.IsExt("gs")) return WritePlain();
    return false;
}

bool ScriptSourceFile::WriteEnciphered() {
    // Converting before the old file is removed means that a failed conversion leaves that file in
    // place.
    if (!enciphered_ && !Encipher()) return false;
    if (Vex::File::Exists(savePath_) && !Vex::File::Unlink(savePath_)) return false;
    Vex::File file;
    if (file.Open(RootOf(container_), savePath_, Vex::File::ModeWrite | Vex::File::ModeCreate) != 0) return false;
    uint8_t header[kHeaderSize] = {};
    PutU32(header, formatWord_);
    PutU32(header + 8, length_);
    return WriteAll(file, header, kHeaderSize) && WriteAll(file, data_, length_);
}

bool ScriptSourceFile::WritePlain() {
    if (enciphered_ && !Decipher()) return false;
    if (Vex::File::Exists(savePath_) && !Vex::File::Unlink(savePath_)) return false;
    Vex::File file;
    if (file.Open(RootOf(container_), savePath_, Vex::File::ModeWrite | Vex::File::ModeCreate) != 0) return false;
    return WriteAll(file, data_, length_);
}

bool ScriptSourceFile::Encipher() {
    if (enciphered_) return true;
    if (plainLength_ == 0) plainLength_ = length_;
    // Room for the length word and the compressor's stored form (a header byte and the text).
    uint8_t* body = static_cast<uint8_t*>(Utils::TryAlloc(size_t{length_} + 5));
    if (!body) return false;
    Vex::LZSSCompress* coder = new Vex::LZSSCompress;
    // An empty script may have no data_, so body then stands in as a non-null source of length 0.
    const size_t c = coder->CompressBlock(body + 4, size_t{length_} + 1, data_ ? data_ : body, length_, 9);
    coder->Release();
    if (c == 0) {
        Utils::ReleaseMemory(body);
        return false;
    }
    PutU32(body, length_);
    // The plain text is freed only now, so the failures above leave it intact.
    FreeData();
    data_ = body;
    length_ = static_cast<uint32_t>(c + 4);
    ApplyMask();
    enciphered_ = true;
    return true;
}

// XOR undoes itself, so the same pass masks and unmasks. It runs over the whole body, length word
// included, and byte 32 meets table entry 0 again.
void ScriptSourceFile::ApplyMask() {
    const GseMask& table = GetGseMask();
    for (uint32_t i = 0; i < length_; ++i) data_[i] ^= table[i % 32];
}

bool ScriptSourceFile::Decipher() {
    if (!enciphered_) return true;
    if (!data_ || length_ < 5) {
        Clear();
        return false;
    }
    ApplyMask();
    // Readable only after unmasking. ApplyMask works in place, so from here on a failure clears
    // the object: data_ is no longer in the form that enciphered_ tells.
    const uint32_t plain = GetU32(data_);
    if (plain > kMaxPlainLength) {
        Clear();
        return false;
    }
    uint8_t* text = static_cast<uint8_t*>(Utils::TryAlloc(size_t{plain} + 1));
    if (!text) {
        Clear();
        return false;
    }
    if (plain > 0) {
        // An empty text is stored as its length word alone; anything else must expand to
        // exactly the stored length.
        Vex::LZSSCompress* coder = new Vex::LZSSCompress;
        const int64_t produced = coder->DecompressBlock(text, plain, data_ + 4, length_ - 4);
        coder->Release();
        if (produced != int64_t{plain}) {
            Utils::ReleaseMemory(text);
            Clear();
            return false;
        }
    }
    text[plain] = 0;
    FreeData();
    data_ = text;
    length_ = plain;
    if (plainLength_ == 0) plainLength_ = plain;
    enciphered_ = false;
    return true;
}

// The pointer belongs to this object and ends with the next load, SetText or conversion; with no
// data it is an empty string, not null.
const char* ScriptSourceFile::GetData() {
    if (enciphered_ && !Decipher()) return nullptr;
    return data_ ? reinterpret_cast<const char*>(data_) : "";
}

uint32_t ScriptSourceFile::GetSize() {
    // Known without work for a plain text and after Encipher, which keeps plainLength_; a script
    // just loaded from ".gse" must be deciphered to learn it.
    if (plainLength_ != 0) return plainLength_;
    if (!enciphered_) return 0;
    return Decipher() ? length_ : 0;
}
