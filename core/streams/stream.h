#pragma once
// Buffered byte streams. TStream keeps a 4096-byte read-ahead in front of a back end that the
// derived classes provide: TFile over an engine file, TBuffer over an engine memory buffer.
// On top sit the helpers for fixed-size values, lines, formatted text, length-prefixed strings
// and back-patched sizes. Multi-byte values are little-endian; positions and sizes are int32.
//
// The buffer holds the bytes that precede the back end's position: read index + unread count
// of them, the first read-index bytes already consumed. The logical position (Tell) is the back
// end's position minus the unread count.
//
// Error code: 0 none; 1 a read or write moved fewer bytes than its caller needed, a seek the
// back end refused, or there is no back end; 2 an operation against the stream's direction. The read-ahead asks the back end
// for more than the caller needs, and reaching the end of the stream there is not an error:
// only a caller's own request that falls short is. Read the code on the stream you read from
// (an obfuscating stream leaves it on the stream beneath).
#include <cstdint>
#include <string_view>

#include "vex/base/pstring.h"
#include "vex/base/string.h"

namespace Vex {
class File;
class DynamicBuffer;
} // namespace Vex

class TStream {
public:
    static constexpr int32_t kBufferSize = 4096;
    static constexpr int32_t kKeepBytes = 16;  // kept in front across a refill
    static constexpr int32_t kDirectRead = kBufferSize - kKeepBytes;  // reads this large bypass the buffer
    static constexpr uint32_t kSizePlaceholder = 0xFEEDCEEBu;
    static constexpr uint32_t kMaxStringBytes = 65535;

    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream() = default;

    // Empties the stream's contents.
    virtual void Truncate() = 0;
    // The logical position.
    virtual int32_t Tell() = 0;
    virtual bool IsOpen() = 0;
    // Seeks to the end and back; the read-ahead is lost either way.
    virtual int32_t Size();
    // Back-end transfers at the back end's position, bypassing the buffer.
    virtual int32_t WriteBytes(const void* bytes, int32_t n) = 0;
    virtual int32_t ReadBytes(void* dst, int32_t n) = 0;
    // Origin 0 from the start, 1 from the logical position, 2 from the end. The read-ahead
    // is emptied afterwards.
    virtual void Seek(int32_t offset, int origin) = 0;
    // No unread bytes and the back end is at its end.
    virtual bool Eof() = 0;

    // Puts the back end at the logical position and empties the read-ahead, so that a write
    // lands where reading stopped. Every write below does this first.
    void DropReadAhead();

    int32_t Write(const void* bytes, int32_t n);
    void WriteInt8(uint8_t value);
    void WriteInt32(uint32_t value);
    void WriteInt32(int32_t value) { WriteInt32(static_cast<uint32_t>(value)); }

    // Up to n bytes; fewer only at the end of the stream or on a failure.
    int32_t Read(void* dst, int32_t n) { return ReadAtLeast(dst, n, n); }
    // As Read, but only a count below `need` counts as a short read (error code 1).
    int32_t ReadAtLeast(void* dst, int32_t n, int32_t need);
    // Four bytes; the bytes that could not be read leave the matching bytes of dst unchanged.
    int32_t ReadInt32(uint32_t& dst);
    int32_t ReadInt32(int32_t& dst);

    // Moves inside the buffer when it can, else seeks the back end.
    void SeekBuffered(int32_t offset, int origin);

    // One line without its end; CR LF and LF CR each end one line, CR CR and LF LF two.
    // False when nothing at all could be read (the end of the stream or a failure).
    bool ReadLine(Vex::String& out);

    // printf-style text, written without a terminating NUL; an empty result writes nothing.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Writes 0xFEEDCEEB and returns the logical position where it stands.
    int32_t WriteSizePlaceholder();
    // Writes value at position and comes back to the current logical position.
    void PatchInt32(int32_t value, int32_t position);

    // u32 (length + 1), the text and a NUL; a missing string is u32 0 alone, and so is a
    // text whose length + 1 exceeds 65535.
    void WritePString(const Vex::PString& text);
    // u32 n, then n bytes up to the first NUL; 0 or n > 65535 (skipped) give the empty text.
    Vex::PString ReadPString();
    // u32 length, then the text without a terminator; 65536 bytes or more write u32 0 alone.
    void WriteString(std::string_view text);
    // u32 n, then n bytes up to the first NUL; 0 or n > 65535 (skipped) give the empty text.
    Vex::String ReadString();

    int32_t GetError() const { return error_; }
    // Records a failure unless one is already recorded.
    void SetError(int32_t code) {
        if (error_ == 0) error_ = code;
    }
    // Bytes of the read-ahead not yet consumed.
    int32_t Unread() const { return unread_; }

protected:
    void EmptyReadAhead() {
        unread_ = 0;
        readIndex_ = 0;
    }
    // For back ends: the least count of a transfer of n bytes that is not a short read. While
    // the read-ahead fills, that is what the caller still needs rather than the whole n.
    int32_t NeededOf(int32_t n) const { return need_ < 0 ? n : (need_ < n ? need_ : n); }
    void ClearError() { error_ = 0; }

    int32_t unread_ = 0;
    int32_t readIndex_ = 0;
    uint8_t buffer_[kBufferSize];
    int32_t error_ = 0;

private:
    int32_t ReadRefill(int32_t n, uint8_t* dst, int32_t need);
    // Back-end transfer of n bytes of which only `need` are required.
    int32_t ReadBackEnd(void* dst, int32_t n, int32_t need);
    void SkipBytes(uint32_t n);

    int32_t need_ = -1;
};

// A stream over an engine file.
class TFile : public TStream {
public:
    static constexpr uint32_t kModeReadContainer = 0x010;
    static constexpr uint32_t kModeReadPlain = 0x020;
    static constexpr uint32_t kModeWrite = 0x101;  // create or truncate

    TFile() = default;
    // Wraps an existing engine file; owned or not.
    explicit TFile(Vex::File* file, bool owned = false) : file_(file), owned_(file && owned) {}
    ~TFile() override;

    // Closes, then opens an owned file. Files of 2 GiB or more are refused: positions are int32.
    bool Open(const char* rootName, const char* path, uint32_t mode);
    // The engine file, creating an owned one (and emptying the buffer) when there is none.
    Vex::File* GetFile();
    // Destroys an owned file; moves a file not owned back by the unread count. Clears the error.
    void Close();

    void Truncate() override;
    int32_t Tell() override;
    bool IsOpen() override;
    int32_t WriteBytes(const void* bytes, int32_t n) override;
    int32_t ReadBytes(void* dst, int32_t n) override;
    void Seek(int32_t offset, int origin) override;
    bool Eof() override;

private:
    Vex::File* file_ = nullptr;
    bool owned_ = false;
};

// A stream over an engine memory buffer.
class TBuffer : public TStream {
public:
    // An owned, empty buffer.
    TBuffer();
    // Wraps an existing buffer without owning it.
    explicit TBuffer(Vex::DynamicBuffer* buffer, bool owned = false) : memory_(buffer), owned_(owned) {}
    ~TBuffer() override;

    Vex::DynamicBuffer* GetBuffer() { return memory_; }

    void Truncate() override;
    int32_t Tell() override;
    bool IsOpen() override { return true; }
    int32_t WriteBytes(const void* bytes, int32_t n) override;
    int32_t ReadBytes(void* dst, int32_t n) override;
    // Origin 2 counts back from the end: the target is length - offset.
    void Seek(int32_t offset, int origin) override;
    bool Eof() override;

private:
    Vex::DynamicBuffer* memory_;
    bool owned_;
};
