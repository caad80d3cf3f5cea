#include "core/streams/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "vex/base/buffer.h"
#include "vex/base/file.h"
#include "vex/testing/temp_folder.h"

namespace {

// A back end in memory that records every call with the back-end position it acted at.
class RecordingStream : public TStream {
public:
    struct Call {
        char op;     // 'r' read, 'w' write, 's' seek
        int64_t at;  // back-end position of the transfer, or the seek's target
        int32_t len;
        bool operator==(const Call& o) const { return op == o.op && at == o.at && len == o.len; }
    };

    explicit RecordingStream(std::string bytes = std::string()) : data(std::move(bytes)) {}

    void Truncate() override {
        data.clear();
        pos = 0;
        EmptyReadAhead();
    }
    int32_t Tell() override { return static_cast<int32_t>(pos - unread_); }
    bool IsOpen() override { return true; }
    int32_t WriteBytes(const void* bytes, int32_t n) override {
        calls.push_back({'w', pos, n});
        if (static_cast<size_t>(pos) > data.size()) data.resize(pos);
        data.replace(pos, std::min<size_t>(n, data.size() - pos), static_cast<const char*>(bytes), n);
        pos += n;
        return n;
    }
    int32_t ReadBytes(void* dst, int32_t n) override {
        calls.push_back({'r', pos, n});
        const int64_t left = static_cast<int64_t>(data.size()) - pos;
        const int32_t got = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(n, left)));
        std::memcpy(dst, data.data() + pos, got);
        pos += got;
        if (got < NeededOf(n)) SetError(1);
        return got;
    }
    void Seek(int32_t offset, int origin) override {
        const int64_t target = origin == 0 ? offset : origin == 1 ? pos - unread_ + offset : data.size() + offset;
        calls.push_back({'s', target, 0});
        pos = target;
        EmptyReadAhead();
    }
    bool Eof() override { return unread_ == 0 && pos >= static_cast<int64_t>(data.size()); }

    std::vector<Call> TakeCalls() { return std::exchange(calls, {}); }

    std::string data;
    int64_t pos = 0;
    std::vector<Call> calls;
};

using Calls = std::vector<RecordingStream::Call>;

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

std::string ReadN(TStream& s, int32_t n) {
    std::string out(n, '\0');
    out.resize(s.Read(out.data(), n));
    return out;
}

TEST(StreamReadAhead, RefillKeepsSixteenBytesAndLargeReadsBypass) {
    const std::string file = Pattern(10000);
    RecordingStream s(file);
    EXPECT_EQ(ReadN(s, 3), file.substr(0, 3));
    EXPECT_EQ(s.TakeCalls(), (Calls{{'r', 0, 4096}}));
    EXPECT_EQ(s.Unread(), 4093);
    // 4093 buffered bytes, then 907 from a refill that reads 4080 behind the kept 16.
    EXPECT_EQ(ReadN(s, 5000), file.substr(3, 5000));
    EXPECT_EQ(s.TakeCalls(), (Calls{{'r', 4096, 4080}}));
    EXPECT_EQ(s.Tell(), 5003);
    EXPECT_EQ(s.Unread(), 4080 - 907);
    // A short step back right after that refill stays inside the buffer, across the seam.
    s.SeekBuffered(-20, 1);
    EXPECT_EQ(ReadN(s, 20), file.substr(4983, 20));
    s.SeekBuffered(4096 - 16, 0);  // the first kept byte
    EXPECT_EQ(ReadN(s, 1), file.substr(4080, 1));
    EXPECT_TRUE(s.TakeCalls().empty());
    // One byte further back leaves the buffer.
    s.SeekBuffered(4079, 0);
    EXPECT_EQ(s.TakeCalls(), (Calls{{'s', 4079, 0}}));
    EXPECT_EQ(ReadN(s, 1), file.substr(4079, 1));
    EXPECT_EQ(s.GetError(), 0);

    // As the first read, 5000 bytes go straight to the back end and leave the buffer empty.
    RecordingStream d(file);
    EXPECT_EQ(ReadN(d, 5000), file.substr(0, 5000));
    EXPECT_EQ(d.TakeCalls(), (Calls{{'r', 0, 5000}}));
    EXPECT_EQ(d.Unread(), 0);
    EXPECT_EQ(d.Tell(), 5000);
}

TEST(StreamReadAhead, DirectTransferThresholdCountsOnlyWhatTheBufferLacks) {
    const std::string file = Pattern(20000);
    struct Case {
        int32_t first, second;
        Calls calls;
    } cases[] = {
        {4079, 0, {{'r', 0, 4096}}},
        {4080, 0, {{'r', 0, 4080}}},
        // 10 buffered, 4089 more from the back end: the 4086 buffered bytes and 4003 beyond.
        {10, 8089, {{'r', 0, 4096}, {'r', 4096, 4080}}},
        // 10 buffered, 4086 unread: 4080 are still missing, so they bypass the buffer.
        {10, 8166, {{'r', 0, 4096}, {'r', 4096, 4080}}},
        {10, 8167, {{'r', 0, 4096}, {'r', 4096, 4081}}},
    };
    for (const Case& c : cases) {
        RecordingStream s(file);
        EXPECT_EQ(ReadN(s, c.first), file.substr(0, c.first));
        EXPECT_EQ(ReadN(s, c.second), file.substr(c.first, c.second));
        EXPECT_EQ(s.TakeCalls(), c.calls) << c.first << "+" << c.second;
        EXPECT_EQ(s.Tell(), c.first + c.second);
    }
}

TEST(StreamReadAhead, EndOfStreamInTheReadAheadIsNotAnErrorButAShortReadIs) {
    RecordingStream s(Pattern(10));
    uint32_t word = 0;
    EXPECT_EQ(s.ReadInt32(word), 4);
    EXPECT_EQ(s.GetError(), 0);  // the read-ahead asked 4096 and got 10
    std::string rest = ReadN(s, 4);
    EXPECT_EQ(s.GetError(), 0);
    // Two bytes left: the fixed-size reader changes only the bytes it got.
    word = 0xAABBCCDDu;
    EXPECT_EQ(s.ReadInt32(word), 2);
    const std::string tail = Pattern(10).substr(8);
    EXPECT_EQ(word, 0xAABB0000u | static_cast<uint8_t>(tail[1]) << 8 | static_cast<uint8_t>(tail[0]));
    EXPECT_EQ(s.GetError(), 1);
    EXPECT_TRUE(s.Eof());
}

TEST(StreamWrite, WritesLandWhereReadingStopped) {
    RecordingStream s(Pattern(100));
    ReadN(s, 10);
    s.TakeCalls();
    s.WriteInt32(0x04030201);
    EXPECT_EQ(s.TakeCalls(), (Calls{{'s', 10, 0}, {'w', 10, 4}}));
    EXPECT_EQ(s.Tell(), 14);
    EXPECT_EQ(s.data.substr(10, 4), "\x01\x02\x03\x04");
    // Reading goes on after the written bytes.
    EXPECT_EQ(ReadN(s, 2), Pattern(100).substr(14, 2));
    // With nothing unread there is no reposition, but a step back after the write must
    // read what was written, not the buffer's older bytes.
    RecordingStream t(Pattern(8));
    ReadN(t, 8);
    ASSERT_EQ(t.Unread(), 0);
    t.TakeCalls();
    t.Write("WXYZ", 4);
    EXPECT_EQ(t.TakeCalls(), (Calls{{'w', 8, 4}}));
    t.SeekBuffered(-4, 1);
    EXPECT_EQ(ReadN(t, 4), "WXYZ");
    t.WriteInt8(0x7F);
    EXPECT_EQ(t.data.size(), 13u);
    EXPECT_EQ(t.data.back(), '\x7F');
}

TEST(StreamSize, KeepsThePositionAndDropsTheReadAhead) {
    RecordingStream s(Pattern(300));
    ReadN(s, 5);
    s.TakeCalls();
    EXPECT_EQ(s.Size(), 300);
    EXPECT_EQ(s.TakeCalls(), (Calls{{'s', 300, 0}, {'s', 5, 0}}));
    EXPECT_EQ(s.Unread(), 0);
    EXPECT_EQ(s.Tell(), 5);
    EXPECT_EQ(ReadN(s, 1), Pattern(300).substr(5, 1));
}

TEST(StreamLines, LineEndsAndPutBack) {
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\n\nc", {"a", "b", "", "c"}},
        {"a\n\rb\r\rc\r\n", {"a", "b", "", "c"}},
        {"\n", {""}},
        {"", {}},
        // A CR as the last byte of a full buffer, its LF after the refill.
        {std::string(4095, 'x') + "\r\nyz", {std::string(4095, 'x'), "yz"}},
        // A CR at the seam followed by an ordinary byte that is put back.
        {std::string(4095, 'x') + "\ryz", {std::string(4095, 'x'), "yz"}},
        // A line longer than the buffer.
        {std::string(9000, 'q') + "\nend", {std::string(9000, 'q'), "end"}},
    };
    for (const Case& c : cases) {
        RecordingStream s(c.bytes);
        std::vector<std::string> got;
        Vex::String line;
        while (s.Unread() > 0 || !s.Eof()) {
            ASSERT_TRUE(s.ReadLine(line));
            got.push_back(line);
        }
        EXPECT_FALSE(s.ReadLine(line));
        EXPECT_EQ(got, c.lines) << c.bytes.size();
        EXPECT_EQ(s.Tell(), static_cast<int32_t>(c.bytes.size()));
    }
}

TEST(StreamStrings, LengthPrefixedFormsAtTheirLimits) {
    RecordingStream s;
    const std::string t65534(65534, 'p'), t65535(65535, 's'), t600(600, 'h');
    s.WritePString(Vex::PString(t65534));
    s.WritePString(Vex::PString(std::string(65535, 'p')));
    s.WritePString(Vex::PString());
    s.WritePString(Vex::PString(""));
    s.WritePString(Vex::PString(t600));
    s.WriteString(t65535);
    s.WriteString(std::string(65536, 's'));
    s.WriteString("");
    s.WriteString("abc");

    std::string expect;
    auto u32 = [&](uint32_t v) { expect.append(reinterpret_cast<const char*>(&v), 4); };
    u32(65535), expect += t65534, expect += '\0';
    u32(0);
    u32(0);
    u32(1), expect += '\0';
    u32(601), expect += t600, expect += '\0';
    u32(65535), expect += t65535;
    u32(0);
    u32(0);
    u32(3), expect += "abc";
    ASSERT_EQ(s.data, expect);

    s.Seek(0, 0);
    EXPECT_EQ(s.ReadPString(), Vex::PString(t65534));
    EXPECT_EQ(s.ReadPString(), Vex::PString(""));
    EXPECT_EQ(s.ReadPString(), Vex::PString(""));
    EXPECT_EQ(s.ReadPString(), Vex::PString(""));
    EXPECT_EQ(s.ReadPString(), Vex::PString(t600));
    EXPECT_EQ(s.ReadString(), t65535);
    EXPECT_EQ(s.ReadString(), "");
    EXPECT_EQ(s.ReadString(), "");
    EXPECT_EQ(s.ReadString(), "abc");
    EXPECT_EQ(s.GetError(), 0);
    EXPECT_TRUE(s.Eof());
    // The length itself missing gives the empty text.
    EXPECT_EQ(s.ReadString(), "");
    EXPECT_EQ(s.GetError(), 1);
}

TEST(StreamStrings, ReadersStopAtTheFirstNulAndSkipOversizedLengths) {
    RecordingStream s;
    auto u32 = [&](uint32_t v) { s.data.append(reinterpret_cast<const char*>(&v), 4); };
    u32(4), s.data += std::string("abc\0", 4);        // written with a terminator
    u32(6), s.data += std::string("ab\0cd\0", 6);     // stops at the first NUL
    u32(65536), s.data += std::string(65536, 'z');    // skipped
    u32(65536), s.data += std::string(65536, 'z');
    u32(2), s.data += "ok";
    EXPECT_EQ(s.ReadString(), "abc");
    EXPECT_EQ(s.ReadPString(), Vex::PString("ab"));
    EXPECT_EQ(s.ReadPString(), Vex::PString(""));
    EXPECT_EQ(s.Tell(), 4 + 4 + 4 + 6 + 4 + 65536);
    EXPECT_EQ(s.ReadString(), "");
    EXPECT_EQ(s.ReadString(), "ok");
    EXPECT_EQ(s.GetError(), 0);
    // A length that runs past the end is a short read, and the stream stays at its end.
    u32(0xFFFFFFF0u);
    EXPECT_EQ(s.ReadString(), "");
    EXPECT_EQ(s.GetError(), 1);
    EXPECT_TRUE(s.Eof());
}

TEST(StreamPatch, PlaceholderBackPatchedInPlace) {
    RecordingStream s;
    s.Write("12345678", 8);
    const int32_t at = s.WriteSizePlaceholder();
    EXPECT_EQ(at, 8);
    EXPECT_EQ(s.data.substr(8), "\xEB\xCE\xED\xFE");
    s.Write(std::string(20, 'c').data(), 20);
    s.PatchInt32(20, at);
    EXPECT_EQ(s.Tell(), 32);
    EXPECT_EQ(s.data.size(), 32u);
    EXPECT_EQ(s.data.substr(8, 4), std::string("\x14\0\0\0", 4));
    s.Write("!", 1);
    EXPECT_EQ(s.data.size(), 33u);
}

TEST(StreamPrintf, FormatsWithoutTerminator) {
    RecordingStream s;
    s.Printf("%s", "");
    EXPECT_TRUE(s.TakeCalls().empty());
    s.Printf("%d-%s", 42, "x");
    const std::string big(2000, 'b');
    s.Printf("[%s]", big.c_str());
    EXPECT_EQ(s.data, "42-x[" + big + "]");
}

TEST(TBufferStream, SeekFromTheEndCountsBackAndEndOfFileAtTheLength) {
    TBuffer s;
    s.Write("0123456789", 10);
    s.Seek(4, 2);
    EXPECT_EQ(s.Tell(), 6);
    EXPECT_EQ(ReadN(s, 10), "6789");
    EXPECT_TRUE(s.Eof());
    s.SeekBuffered(-2, 1);
    EXPECT_FALSE(s.Eof());
    EXPECT_EQ(ReadN(s, 2), "89");
    s.Seek(-3, 0);  // before the start: never beyond the limit
    EXPECT_EQ(s.Tell(), 10);
    s.Seek(50, 0);
    EXPECT_EQ(s.Tell(), 10);
    EXPECT_EQ(s.Size(), 10);
    s.Truncate();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_TRUE(s.Eof());
    // Wrapping a buffer that belongs to someone else.
    Vex::DynamicBuffer mine;
    {
        TBuffer w(&mine);
        w.WriteInt32(7);
    }
    EXPECT_EQ(mine.Length(), 4u);
}

class TFileTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return temp_.Path() + "\\" + name; }
    Vex::Testing::TempFolder temp_{"korval-stream"};
};

TEST_F(TFileTest, MixedReadsAndWritesAgainstAModel) {
    TFile f;
    ASSERT_TRUE(f.Open(nullptr, Path("mixed.bin").c_str(), TFile::kModeWrite));
    std::string model = Pattern(12000);
    f.Write(model.data(), static_cast<int32_t>(model.size()));
    f.Seek(0, 0);
    // Read a little, overwrite, read on, step back, overwrite across the read-ahead.
    EXPECT_EQ(ReadN(f, 10), model.substr(0, 10));
    f.WriteInt32(0x44434241);
    model.replace(10, 4, "ABCD");
    EXPECT_EQ(f.Tell(), 14);
    EXPECT_EQ(ReadN(f, 5000), model.substr(14, 5000));
    f.SeekBuffered(-3, 1);
    f.WriteString("xyz");
    model.replace(5011, 4, std::string("\x03\0\0\0", 4)).replace(5015, 3, "xyz");
    EXPECT_EQ(ReadN(f, 100), model.substr(5018, 100));
    f.SeekBuffered(0, 0);
    EXPECT_EQ(ReadN(f, 12000), model);
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Size(), 12000);
    EXPECT_EQ(f.GetError(), 0);
    f.Close();
    ASSERT_TRUE(f.Open(nullptr, Path("mixed.bin").c_str(), TFile::kModeReadPlain));
    EXPECT_EQ(ReadN(f, 20000), model);
    EXPECT_EQ(f.GetError(), 1);  // asked 20000, got 12000
    // Truncate reopens the same path for writing, emptied.
    f.Truncate();
    EXPECT_EQ(f.GetError(), 0);
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(f.Size(), 0);
    f.WriteString("again");
    f.Close();
    EXPECT_EQ(std::filesystem::file_size(temp_ / "mixed.bin"), 9u);
}

TEST_F(TFileTest, WithoutAFileEveryTransferFails) {
    TFile f;
    EXPECT_FALSE(f.IsOpen());
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Tell(), 0);
    EXPECT_EQ(f.Write("a", 1), 0);
    EXPECT_EQ(f.GetError(), 1);
    f.Close();
    EXPECT_EQ(f.GetError(), 0);
    EXPECT_FALSE(f.Open(nullptr, Path("missing.bin").c_str(), TFile::kModeReadPlain));
    char c;
    EXPECT_EQ(f.Read(&c, 1), 0);
    EXPECT_EQ(f.GetError(), 1);
    // An engine file opened by the caller through GetFile.
    f.Close();
    ASSERT_EQ(f.GetFile()->Open(Path("own.bin").c_str(), Vex::File::ModeWrite | Vex::File::ModeCreate), 0);
    f.WriteInt32(1);
    EXPECT_EQ(f.Tell(), 4);
}

TEST_F(TFileTest, ClosingAFileNotOwnedPutsItWhereReadingStopped) {
    {
        TFile w;
        ASSERT_TRUE(w.Open(nullptr, Path("n.bin").c_str(), TFile::kModeWrite));
        w.Write("0123456789", 10);
    }
    Vex::File file;
    ASSERT_EQ(file.Open(Path("n.bin").c_str(), Vex::File::ModePlain), 0);
    {
        TFile r(&file);
        EXPECT_EQ(ReadN(r, 3), "012");
        r.Close();
    }
    EXPECT_EQ(file.Tell(), 3);
}

TEST_F(TFileTest, ASeekBeforeTheStartKeepsTheLogicalPosition) {
    const std::string model = Pattern(100);
    TFile f;
    ASSERT_TRUE(f.Open(nullptr, Path("s.bin").c_str(), TFile::kModeWrite));
    f.Write(model.data(), 100);
    f.Seek(0, 0);
    EXPECT_EQ(ReadN(f, 10), model.substr(0, 10));
    ASSERT_GT(f.Unread(), 0);
    // The engine file refuses the target; reading goes on where it stopped, and the failure shows.
    f.SeekBuffered(-50, 0);
    EXPECT_EQ(f.Tell(), 10);
    EXPECT_EQ(f.GetError(), 1);
    EXPECT_EQ(ReadN(f, 5), model.substr(10, 5));
    f.Seek(-20, 1);
    EXPECT_EQ(f.Tell(), 15);
    EXPECT_EQ(ReadN(f, 5), model.substr(15, 5));
}

TEST_F(TFileTest, FilesOfTwoGigabytesOrMoreAreRefused) {
    const std::string native = temp_ / "big.bin";
    const int fd = ::open(native.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    const bool sized = ::ftruncate(fd, 0x80000000LL) == 0;
    ::close(fd);
    if (!sized) GTEST_SKIP() << "no sparse files here";
    TFile f;
    EXPECT_FALSE(f.Open(nullptr, native.c_str(), TFile::kModeReadPlain));
    ASSERT_EQ(::truncate(native.c_str(), 0x7FFFFFFFLL), 0);
    EXPECT_TRUE(f.Open(nullptr, native.c_str(), TFile::kModeReadPlain));
    EXPECT_EQ(f.Size(), 0x7FFFFFFF);
}

} // namespace
