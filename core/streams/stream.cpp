/*
 * Turns the block transfers of a back end into small reads, writes, seeks and string records.
 * Reads take from buffer_ while it lasts and then go through ReadRefill to the ReadBytes of TFile
 * or TBuffer; writes first call DropReadAhead and then go straight to WriteBytes. Both sides share
 * unread_, which Tell and relative seeks subtract from the back end's position, so a relative seek
 * has to run before EmptyReadAhead and not after it. The first error recorded stays until
 * TFile::Close clears it.
 */
#include "core/streams/stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "vex/base/buffer.h"
#include "vex/base/file.h"

namespace {

constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();

// Positions are computed in 64 bits, so 3000000000 is reported as 2147483647 instead of wrapping
// to a negative number.
int32_t ClampPosition(int64_t p) {
    if (p > kMaxPosition) return static_cast<int32_t>(kMaxPosition);
    if (p < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(p);
}

void PutLE32(uint8_t* out, uint32_t v) {
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
    out[2] = static_cast<uint8_t>(v >> 16);
    out[3] = static_cast<uint8_t>(v >> 24);
}

} // namespace

// ---- TStream ------------------------------------------------------------------------------

int32_t TStream::Size() {
    // The position is noted while the unread count still belongs to it. It is absolute, so origin
    // 0 restores it although the buffer is gone by then.
    const int32_t p = Tell();
    Seek(0, 2);
    EmptyReadAhead();
    const int32_t size = Tell();
    if (p != size) {
        Seek(p, 0);
        EmptyReadAhead();
    }
    return size;
}

void TStream::DropReadAhead() {
    // With 4000 bytes unread and the back end at 4096, this relative seek by 0 lands on 96.
    // Emptying the buffer first would lose the count and leave the back end at 4096, where the
    // next write would then go.
    if (unread_ > 0) Seek(0, 1);
    // The consumed bytes go too: after a write they no longer match the bytes before the
    // position, so a later short step back must not be served from them.
    EmptyReadAhead();
}

int32_t TStream::Write(const void* bytes, int32_t n) {
    DropReadAhead();
    if (n <= 0) return 0;
    return WriteBytes(bytes, n);
}

void TStream::WriteInt8(uint8_t value) {
    DropReadAhead();
    WriteBytes(&value, 1);
}

void TStream::WriteInt32(uint32_t value) {
    uint8_t bytes[4];
    PutLE32(bytes, value);
    DropReadAhead();
    WriteBytes(bytes, 4);
}

int32_t TStream::ReadAtLeast(void* dst, int32_t n, int32_t need) {
    if (n <= 0) return 0;
    if (n <= unread_) {
        std::memcpy(dst, buffer_ + readIndex_, static_cast<size_t>(n));
        readIndex_ += n;
        unread_ -= n;
        return n;
    }
    return ReadRefill(n, static_cast<uint8_t*>(dst), need);
}

// Hands need to the back end's ReadBytes through need_, where NeededOf picks it up, and then
// restores the old value. A negative need, left when the unread bytes already satisfied the
// caller, becomes 0, because a negative need_ means that the full n is required. The count is
// forced into 0 to n since buffer indexes are computed from it.
int32_t TStream::ReadBackEnd(void* dst, int32_t n, int32_t need) {
    const int32_t saved = need_;
    need_ = need < 0 ? 0 : need;
    int32_t got = ReadBytes(dst, n);
    need_ = saved;
    if (got < 0) got = 0;
    if (got > n) got = n;
    return got;
}

int32_t TStream::ReadRefill(int32_t n, uint8_t* dst, int32_t need) {
    // The unread bytes first; the read index then marks the end of the filled part.
    const int32_t u = unread_;
    if (u > 0) {
        std::memcpy(dst, buffer_ + readIndex_, static_cast<size_t>(u));
        readIndex_ += u;
        unread_ = 0;
    }
    // From here on n and need are what is still missing. For a read of 10 bytes with 4 unread, the
    // back end is asked for a whole buffer but has to deliver just 6.
    n -= u;
    need -= u;
    dst += u;

    if (n >= kDirectRead) {
        const int32_t got = ReadBackEnd(dst, n, need);
        EmptyReadAhead();
        return u + got;
    }

    // Where the new bytes begin: 16 when kept bytes stand before them, otherwise 0. The indexes
    // below are counted from it, so that readIndex_ + unread_ again equals the number of bytes in
    // the buffer.
    int32_t start = 0;
    int32_t count;
    if (readIndex_ == kBufferSize) {
        // A whole buffer is used up: keep its last bytes in front for short steps back.
        std::memmove(buffer_, buffer_ + kDirectRead, kKeepBytes);
        start = kKeepBytes;
        count = ReadBackEnd(buffer_ + kKeepBytes, kDirectRead, need);
    } else {
        count = ReadBackEnd(buffer_, kBufferSize, need);
    }
    const int32_t m = n < count ? n : count;
    std::memcpy(dst, buffer_ + start, static_cast<size_t>(m));
    readIndex_ = start + m;
    unread_ = count - m;
    return u + m;
}

int32_t TStream::ReadInt32(uint32_t& dst) {
    uint8_t bytes[4];
    const int32_t got = Read(bytes, 4);
    for (int32_t i = 0; i < got; ++i) {
        // Replaces just the bytes that arrived: with dst at 0xAABBCCDD and the bytes 11 22 (hex)
        // read before the end, dst becomes 0xAABB2211.
        dst = (dst & ~(0xFFu << (8 * i))) | (static_cast<uint32_t>(bytes[i]) << (8 * i));
    }
    return got;
}

int32_t TStream::ReadInt32(int32_t& dst) {
    uint32_t v = static_cast<uint32_t>(dst);
    const int32_t got = ReadInt32(v);
    dst = static_cast<int32_t>(v);
    return got;
}

// d is the distance from the logical position, in 64 bits because offset - Tell() can exceed an
// int32. With 100 bytes consumed and 50 unread, distances from -100 to 50 stay in the buffer.
// Origin 2 goes to the back end.
void TStream::SeekBuffered(int32_t offset, int origin) {
    int64_t d = 0;
    bool inside = false;
    if (origin == 1) {
        d = offset;
        inside = true;
    } else if (origin == 0) {
        d = static_cast<int64_t>(offset) - Tell();
        inside = true;
    }
    if (inside && readIndex_ + d >= 0 && d <= unread_) {
        readIndex_ += static_cast<int32_t>(d);
        unread_ -= static_cast<int32_t>(d);
        return;
    }
    Seek(offset, origin);
    EmptyReadAhead();
}

void TStream::SkipBytes(uint32_t n) {
    // n can be close to 2^32, so the sum needs 64 bits. Size seeks to the end and back, which
    // leaves the logical position as it was for the seek below.
    const int64_t target = static_cast<int64_t>(Tell()) + n;
    if (target > kMaxPosition || target > Size()) {
        // The bytes to pass over are not all there: end up at the end, and say so.
        Seek(0, 2);
        EmptyReadAhead();
        SetError(1);
        return;
    }
    SeekBuffered(static_cast<int32_t>(target), 0);
}

bool TStream::ReadLine(Vex::String& out) {
    out.clear();
    bool any = false;
    for (;;) {
        if (unread_ == 0) {
            // Checking for the end first keeps an ordinary end of the stream from being recorded
            // as a short read; any then tells whether a last line without a line end was found.
            if (Eof()) return any;
            uint8_t c;
            if (Read(&c, 1) != 1) return any;
            // Read refilled the buffer; step back so the scan below sees the byte.
            --readIndex_;
            ++unread_;
        }
        // Scan the buffered bytes for a line end.
        const uint8_t* begin = buffer_ + readIndex_;
        const uint8_t* end = begin + unread_;
        const uint8_t* p = begin;
        while (p < end && *p != '\r' && *p != '\n') ++p;
        out.append(reinterpret_cast<const char*>(begin), static_cast<size_t>(p - begin));
        const int32_t taken = static_cast<int32_t>(p - begin);
        readIndex_ += taken;
        unread_ -= taken;
        any = any || taken > 0;
        if (p == end) continue;

        const uint8_t c = *p;
        ++readIndex_;
        --unread_;
        // The other one of CR and LF belongs to this line end; anything else is put back.
        if (unread_ == 0 && Eof()) return true;
        uint8_t next;
        if (Read(&next, 1) != 1) return true;
        // CR LF is swallowed as a pair, while the second CR of CR CR is put back and ends an empty
        // line of its own.
        if (next == (c == '\r' ? '\n' : '\r')) return true;
        if (readIndex_ >= 1) {
            --readIndex_;
            ++unread_;
        } else {
            Seek(-1, 1);
            EmptyReadAhead();
        }
        return true;
    }
}

void TStream::Printf(const char* format, ...) {
    char local[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first vsnprintf uses up args, so the second pass needs its own copy.
    va_copy(copy, args);
    const int len = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    if (len > 0) {
        // len leaves out the NUL: 511 characters still fit, 512 go to the heap.
        if (static_cast<size_t>(len) < sizeof local) {
            Write(local, len);
        } else {
            std::vector<char> heap(static_cast<size_t>(len) + 1);
            std::vsnprintf(heap.data(), heap.size(), format, copy);
            Write(heap.data(), len);
        }
    }
    va_end(copy);
}

int32_t TStream::WriteSizePlaceholder() {
    DropReadAhead();
    const int32_t at = Tell();
    WriteInt32(kSizePlaceholder);
    return at;
}

// The four bytes at position, usually one returned by WriteSizePlaceholder, are overwritten in
// place. The way back has to be noted before the first seek, which loses it.
void TStream::PatchInt32(int32_t value, int32_t position) {
    const int32_t back = Tell();
    Seek(position, 0);
    EmptyReadAhead();
    WriteInt32(value);
    Seek(back, 0);
    EmptyReadAhead();
}

// The text abc becomes the bytes 04 00 00 00 61 62 63 00. An empty text is written as size 1 and a
// NUL, a missing one as size 0; ReadPString returns the empty text for both.
void TStream::WritePString(const Vex::PString& text) {
    if (text.IsNull() || text.Length() + 1 > kMaxStringBytes) {
        WriteInt32(0u);
        return;
    }
    const uint32_t n = static_cast<uint32_t>(text.Length()) + 1;
    WriteInt32(n);
    Write(text.c_str(), static_cast<int32_t>(n));  // the text and its NUL
}

Vex::PString TStream::ReadPString() {
    uint32_t n = 0;
    ReadInt32(n);
    if (n == 0) return Vex::PString("");
    if (n > kMaxStringBytes) {
        SkipBytes(n);
        return Vex::PString("");
    }
    char local[512];
    std::vector<char> heap;
    char* dst = local;
    if (n >= sizeof local) {
        heap.resize(n + 1);
        dst = heap.data();
    }
    const int32_t got = Read(dst, static_cast<int32_t>(n));
    // The search covers just the bytes that arrived, since after a short read the rest of dst
    // holds nothing from the stream. A NUL cuts the text but not the read, so the stream still
    // ends up behind the whole record.
    const void* nul = std::memchr(dst, 0, static_cast<size_t>(got));
    const size_t len = nul ? static_cast<size_t>(static_cast<const char*>(nul) - dst) : static_cast<size_t>(got);
    return Vex::PString(std::string_view(dst, len));
}

void TStream::WriteString(std::string_view text) {
    if (text.size() > kMaxStringBytes) {
        WriteInt32(0u);
        return;
    }
    WriteInt32(static_cast<uint32_t>(text.size()));
    Write(text.data(), static_cast<int32_t>(text.size()));
}

Vex::String TStream::ReadString() {
    uint32_t n = 0;
    ReadInt32(n);
    if (n == 0) return Vex::String();
    if (n > kMaxStringBytes) {
        // Passing over the oversized bytes leaves the stream at whatever follows this string.
        SkipBytes(n);
        return Vex::String();
    }
    char local[512];
    std::vector<char> heap;
    char* dst = local;
    if (n > sizeof local) {
        heap.resize(n);
        dst = heap.data();
    }
    const int32_t got = Read(dst, static_cast<int32_t>(n));
    const void* nul = std::memchr(dst, 0, static_cast<size_t>(got));
    const size_t len = nul ? static_cast<size_t>(static_cast<const char*>(nul) - dst) : static_cast<size_t>(got);
    return Vex::String(std::string_view(dst, len));
}

// ---- TFile --------------------------------------------------------------------------------

TFile::~TFile() { Close(); }

// After a failure file_ stays set, so GetFile returns this same object instead of creating
// another.
bool TFile::Open(const char* rootName, const char* path, uint32_t mode) {
    Close();
    file_ = new Vex::File;
    owned_ = true;
    if (file_->Open(rootName, path, mode) != 0) return false;
    if (file_->Size() > kMaxPosition) {
        file_->Close();
        return false;
    }
    return true;
}

Vex::File* TFile::GetFile() {
    if (!file_) {
        file_ = new Vex::File;
        owned_ = true;
        EmptyReadAhead();
    }
    return file_;
}

void TFile::Close() {
    if (file_) {
        if (owned_) {
            delete file_;
        } else if (unread_ > 0) {
            // The owner of a wrapped file then finds it where reading stopped, not at the end of
            // the read-ahead.
            file_->Seek(-static_cast<int64_t>(unread_), 1);
        }
    }
    file_ = nullptr;
    owned_ = false;
    EmptyReadAhead();
    ClearError();
}

void TFile::Truncate() {
    if (!IsOpen()) return;
    // Both names are copied before Close, which deletes an owned file and with it the place they
    // come from.
    const Vex::String path = file_->GetPath();
    const Vex::String root = file_->GetRootName();
    Close();
    Open(root.c_str(), path.c_str(), kModeWrite);
}

int32_t TFile::Tell() {
    if (!file_) return 0;
    return ClampPosition(file_->Tell() - unread_);
}

bool TFile::IsOpen() { return file_ && file_->IsValid(); }

int32_t TFile::WriteBytes(const void* bytes, int32_t n) {
    if (!IsOpen()) {
        SetError(1);
        return 0;
    }
    if (n <= 0) return 0;
    // Never write past what an int32 position can address.
    const int64_t room = kMaxPosition - file_->Tell();
    // At position 2147483640 there is room for 7 bytes, so a write of 10 moves at most 7 and
    // records error 1.
    const int32_t ask = room < n ? static_cast<int32_t>(room < 0 ? 0 : room) : n;
    const int32_t got = ask > 0 ? file_->Write(bytes, ask) : 0;
    if (got < n) SetError(1);
    return got;
}

int32_t TFile::ReadBytes(void* dst, int32_t n) {
    if (!IsOpen()) {
        SetError(1);
        return 0;
    }
    if (n <= 0) return 0;
    const int32_t got = file_->Read(dst, n);
    // During a refill NeededOf gives the caller's remaining need, so 4 bytes out of 4096 asked for
    // are enough for a ReadInt32.
    if (got < NeededOf(n)) SetError(1);
    return got;
}

// unread_ must still be intact here. With the engine file at 4096 and 4000 bytes unread, the
// logical position is 96; a relative step of 10 becomes -3990 and lands on 106.
void TFile::Seek(int32_t offset, int origin) {
    if (!IsOpen()) {
        SetError(1);
        EmptyReadAhead();
        return;
    }
    // The engine file is ahead of the logical position by the unread count.
    const int64_t off = origin == 1 ? static_cast<int64_t>(offset) - unread_ : offset;
    if (!file_->Seek(off, origin)) {
        // A target before the start: the engine file stays where it was, ahead of the logical
        // position, so bring it back there before the read-ahead goes, and record the failure.
        file_->Seek(-static_cast<int64_t>(unread_), 1);
        SetError(1);
    }
    EmptyReadAhead();
}

bool TFile::Eof() {
    if (!file_) return true;
    // The engine file can be at its end while its last bytes still wait in the buffer, so those
    // are looked at first.
    if (unread_ > 0) return false;
    return file_->Eof();
}

// ---- TBuffer ------------------------------------------------------------------------------

TBuffer::TBuffer() : memory_(new Vex::DynamicBuffer), owned_(true) {}

TBuffer::~TBuffer() {
    if (owned_) delete memory_;
}

// The buffer object itself stays in use, so a wrapped one is emptied for its owner too.
void TBuffer::Truncate() {
    if (memory_) memory_->Clear();
    EmptyReadAhead();
}

int32_t TBuffer::Tell() {
    if (!memory_) return 0;
    return ClampPosition(static_cast<int64_t>(memory_->Position()) - unread_);
}

int32_t TBuffer::WriteBytes(const void* bytes, int32_t n) {
    if (n <= 0) return 0;
    const int32_t got = memory_ ? memory_->Write(bytes, n) : 0;
    if (got < n) SetError(1);
    return got;
}

int32_t TBuffer::ReadBytes(void* dst, int32_t n) {
    if (n <= 0) return 0;
    const int32_t got = memory_ ? memory_->Read(dst, n) : 0;
    if (got < NeededOf(n)) SetError(1);
    return got;
}

void TBuffer::Seek(int32_t offset, int origin) {
    if (memory_) {
        int64_t target;
        switch (origin) {
        case 0: target = offset; break;
        case 1: target = static_cast<int64_t>(memory_->Position()) - unread_ + offset; break;
        // Offset 4 in a buffer of 10 bytes gives 6, and a negative offset points beyond the end.
        default: target = static_cast<int64_t>(memory_->Length()) - offset; break;
        }
        // Before the start counts as beyond the limit, as an unsigned comparison sees it.
        memory_->Seek(target < 0 || target > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(target));
    }
    EmptyReadAhead();
}

bool TBuffer::Eof() {
    if (!memory_) return true;
    return static_cast<int64_t>(memory_->Position()) - unread_ >= memory_->Length();
}
