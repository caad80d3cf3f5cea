/*
 * Checks the binary soup writer, the lazy reader and the edit overlay against exact bytes held in
 * memory. Trees become byte vectors through Write and Written. Load, and LoadRoot on top of it,
 * turn byte vectors back into a file object and a root view. File builds a header around
 * hand-written body hex, so a test can feed the reader records that the writer would not produce.
 * Most expectations are then stated as names in order, values, or a hex dump of the bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/soup/binary_soup.h"
#include "core/soup/db_tags.h"
#include "core/streams/stream.h"
#include "vex/base/buffer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Fills out even when the writer returns false, so after a refusal it holds a partial file. A
// caller that expects success has to check the result before using the bytes.
bool Write(const ACSChunkRef& tree, Bytes& out) {
    TBuffer stream;
    const bool ok = WriteBinarySoup(tree, stream);
    const Vex::DynamicBuffer* b = stream.GetBuffer();
    out.assign(b->Data(), b->Data() + b->Length());
    return ok;
}

// The expectation here is not fatal: after a failed write the test goes on with whatever bytes
// were produced.
Bytes Written(const ACSChunkRef& tree) {
    Bytes out;
    EXPECT_TRUE(Write(tree, out));
    return out;
}

// Returns the file object even when Read refused the bytes, so that a test can also check what
// GetRoot gives then. The stream ends with this function; the file can outlive it because Read
// takes the whole body into memory of its own.
RefPtr<TDBBinaryFile> Load(const Bytes& bytes, bool* ok = nullptr) {
    TBuffer stream;
    stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    stream.Seek(0, 0);
    auto file = RefPtr<TDBBinaryFile>::Adopting(new TDBBinaryFile);
    const bool read = file->Read(stream);
    if (ok) *ok = read;
    return file;
}

// The file handle is a temporary that goes away at the end of the statement. A returned view stays
// usable because it holds its own reference to the file, and with it the body.
ACSChunkRef LoadRoot(const Bytes& bytes) { return Load(bytes)->GetRoot(); }

// Gives upper-case pairs with one space between them and none at the end, the form of the expected
// literals, so a mismatch shows up as readable text. The buffer of 4 just fits a space, two digits
// and the NUL.
std::string Hex(const Bytes& b) {
    std::string s;
    char t[4];
    for (size_t i = 0; i < b.size(); ++i) {
        std::snprintf(t, sizeof t, i ? " %02X" : "%02X", b[i]);
        s += t;
    }
    return s;
}

// Spaces are skipped wherever a pair could start, so literals can be joined with or without them.
// The loop needs two characters to go on, so a lone last character is dropped: "0A 1" gives the
// single byte 0A.
Bytes FromHex(const std::string& hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// A file around hand-made body bytes.
Bytes File(const std::string& bodyHex, uint32_t version = 1) {
    // The size word below is taken from the real body length, so a test that needs a wrong size
    // has to change bytes 12 to 15 of the result itself.
    Bytes body = FromHex(bodyHex);
    Bytes f;
    // Words go out lowest byte first whatever the host's order: 12 becomes 0C 00 00 00.
    auto word = [&](uint32_t w) {
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(w >> (8 * i)));
    };
    word(kSoupMagic);
    word(version);
    word(0);
    word(static_cast<uint32_t>(body.size()));
    for (uint8_t b : body) f.push_back(b);
    return f;
}

// Keeps the child order and lists a repeated name as often as it occurs, so comparing the result
// checks order and duplicates as well as presence.
std::vector<std::string> Names(const ACSChunkRef& c) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < c.GetChildCount(); ++i) out.emplace_back(c.GetChildName(i).c_str());
    return out;
}

// Makes a chunk of any kind directly, including kinds such as 9 that the typed setters do not
// produce.
ACSChunkRef Value(ChunkKind kind, const void* bytes, int32_t size) {
    return CreateTagChunk(kind, MakeRawDataCopy(size, bytes));
}

// Reads everything a tree offers, as the program's walkers would.
size_t WalkAll(const ACSChunkRef& c, int depth = 0) {
    // The sum has no meaning of its own. It makes the walk use every value it fetches, so payload
    // bytes are really read up to their stated size and a wrong range has a chance to show.
    size_t seen = 0;
    for (uint32_t i = 0; i < c.GetChildCount(); ++i) {
        const Vex::PString name = c.GetChildName(i);
        ACSChunkRef child = c->GetChild(name);
        seen += c.GetString(name).size() + static_cast<size_t>(c.GetInt(name, 0) & 1);
        (void)c.GetKUID(name, KUID::Null);
        if (child->GetKind() == kChunkContainer) seen += WalkAll(child, depth + 1);
        for (int32_t b = 0; b < child->GetSize(); ++b) seen += child->GetData()[b] & 1;
    }
    return seen;
}

} // namespace

TEST(BinarySoup, WriterBytesMatchTheFormat) {
    // Captured by reference in the case with kind 9, so it has to outlive the loop that runs the
    // builders.
    const int32_t seven = 7;
    const struct {
        const char* what;
        std::function<ACSChunkRef()> tree;
        const char* hex;
    } cases[] = {
        {"an empty reference is the bare header", [] { return ACSChunkRef(); },
         "41 43 53 24 01 00 00 00 00 00 00 00 00 00 00 00"},
        {"one integer child",
         [&] {
             // The rest length leaves out its own four bytes: 1 for the name length, 2 for "a" and
             // its NUL, 1 for the type and 4 for the integer make 8. The body is 4 + 8 = 12, or
             // 0C.
             ACSChunkRef r;
             r.SetInt("a", 7);
             return r;
         },
         "41 43 53 24 01 00 00 00 00 00 00 00 0C 00 00 00 08 00 00 00 02 61 00 01 07 00 00 00"},
        {"a container holding it",
         [&] {
             // The inner record takes 12 bytes as before. The outer rest length covers it too, 1 +
             // 2 + 1 + 12 = 16, or 10 in hex, and the body is 20, or 14 in hex.
             ACSChunkRef inner;
             inner.SetInt("a", 7);
             ACSChunkRef r;
             r.SetChild("c", inner);
             return r;
         },
         "41 43 53 24 01 00 00 00 00 00 00 00 14 00 00 00 10 00 00 00 02 63 00 00 "
         "08 00 00 00 02 61 00 01 07 00 00 00"},
        {"kind 0 has no payload, unknown kinds keep theirs, the second text kind is text",
         [&] {
             // The child "e" ends at its type byte, giving rest 4. The child of kind 9 also gets
             // type 5 but keeps its four bytes, giving rest 8. The body is 8 + 12 + 10 = 30, or
             // 1E.
             ACSChunkRef r;
             r.SetEmpty("e");
             r->AddChild("n", Value(9, &seven, 4));
             r->AddChild("t", Value(kChunkText2, "x", 2));
             return r;
         },
         "41 43 53 24 01 00 00 00 00 00 00 00 1E 00 00 00 "
         "04 00 00 00 02 65 00 05 08 00 00 00 02 6E 00 05 07 00 00 00 06 00 00 00 02 74 00 03 78 00"},
        {"KUID, float, raw bytes, text, no name and the empty name",
         [&] {
             ACSChunkRef r;
             r.SetKUID("k", KUID(1, 2, 0));
             r.SetFloat("f", 1.0f);
             // A null name and an empty name are different on disk. This one is written as length
             // byte 0 with no characters, while the empty name on the next line is written as
             // length 1 followed by its NUL.
             r->AddChild(Vex::PString(), Value(kChunkRaw, "\xAB", 1));
             r.SetString("", "hi");
             return r;
         },
         "41 43 53 24 01 00 00 00 00 00 00 00 2D 00 00 00 "
         "0C 00 00 00 02 6B 00 0D 01 00 00 00 02 00 00 00 "
         "08 00 00 00 02 66 00 02 00 00 80 3F "
         "03 00 00 00 00 04 AB "
         "06 00 00 00 01 00 03 68 69 00"},
        {"a loaded file writes its surviving records, then its additions",
         [] {
             // The removal leaves the body untouched and is only recorded beside it. The writer
             // sees the edited children through the view, so b comes first and the added z follows
             // it.
             ACSChunkRef r = LoadRoot(File("08 00 00 00 02 61 00 01 01 00 00 00 08 00 00 00 02 62 00 01 02 00 00 00"));
             r.RemoveChild("a");
             r.SetInt("z", 3);
             return r;
         },
         "41 43 53 24 01 00 00 00 00 00 00 00 18 00 00 00 "
         "08 00 00 00 02 62 00 01 02 00 00 00 08 00 00 00 02 7A 00 01 03 00 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Hex(Written(c.tree())), c.hex);
    }
    // The bare header has body size 0, which Read refuses, so an empty tree does not come back as
    // an empty container but as the null chunk.
    EXPECT_TRUE(IsNullChunk(LoadRoot(Written(ACSChunkRef())).Get()));
}

TEST(BinarySoup, WriterRefusesWhatItCannotWriteWhole) {
    Bytes out;
    ACSChunkRef r;
    // With its NUL this name takes 255 bytes, the largest value the length byte can hold. One
    // character more would need 256.
    r.SetInt(Vex::PString(std::string(254, 'n')), 1);
    EXPECT_TRUE(Write(r, out));
    EXPECT_EQ(LoadRoot(out).GetInt(Vex::PString(std::string(254, 'n')), 0), 1);
    r.SetInt(Vex::PString(std::string(255, 'n')), 1);
    EXPECT_FALSE(Write(r, out));

    // kSoupMaxDepth containers below the root are written and read; one more is refused.
    auto nested = [](int depth) {
        // AsContainer gives the empty root a container that both handles share, so what is added
        // through the moving handle hangs below root. The integer lands in the deepest container.
        ACSChunkRef root;
        ACSChunkRef at = root.AsContainer();
        for (int i = 0; i < depth; ++i) {
            ACSChunkRef next;
            at.SetChild("d", next);
            at = next;
        }
        at.SetInt("leaf", 5);
        return root;
    };
    ASSERT_TRUE(Write(nested(kSoupMaxDepth), out));
    ACSChunkRef at = LoadRoot(out);
    // Going down by name proves that the deepest permitted level can be read back, not just that
    // the file was accepted.
    for (int i = 0; i < kSoupMaxDepth; ++i) at = at.GetContainer("d");
    EXPECT_EQ(at.GetInt("leaf", 0), 5);
    EXPECT_FALSE(Write(nested(kSoupMaxDepth + 1), out));
}

TEST(BinarySoup, ReaderAcceptsOnlyWellFormedFiles) {
    const std::string a7 = "08 00 00 00 02 61 00 01 07 00 00 00";
    Bytes deep;
    {
        // kSoupMaxDepth + 1 nested containers, made by hand since the writer refuses them.
        std::string body;
        // Each turn wraps one more container around the text. A record here is 6 bytes: a rest
        // length of 2, no name, and type 0. Record i therefore starts at byte 6 * i.
        for (int i = 0; i <= kSoupMaxDepth; ++i) body = "02 00 00 00 00 00 " + body;
        Bytes b = FromHex(body);
        // Patch the rest lengths from the innermost out.
        for (int i = kSoupMaxDepth; i >= 0; --i) {
            // Each container reaches to the end of the body. With 257 records the body is 1542
            // bytes, so the innermost gets 1542 - 1536 - 4 = 2 and the outermost 1538.
            const uint32_t rest = static_cast<uint32_t>(b.size() - 6 * i - 4);
            std::memcpy(&b[6 * i], &rest, 4);
        }
        std::string hex;
        for (uint8_t x : b) {
            char t[4];
            std::snprintf(t, sizeof t, "%02X ", x);
            hex += t;
        }
        deep = File(hex);
    }
    Bytes pastEnd = File(a7);
    pastEnd[12] = 13;   // body size one beyond the stream
    Bytes badMagic = File(a7);
    // Replaces the last of the four magic bytes, the "$".
    badMagic[3] = '#';
    Bytes truncated = File(a7);
    truncated.pop_back();
    // Bad records are told apart by small differences from the good one. Its rest length of 8
    // fills the 12-byte body exactly, so 9 runs one byte past it. A rest of 3 covers the length
    // byte and the name but not the type. FF FF FF FF would wrap to 3 if 4 were added in 32 bits.
    // Five stray bytes pass because even the smallest record needs six.
    const struct {
        const char* what;
        Bytes file;
        bool valid;
    } cases[] = {
        {"one record", File(a7), true},
        {"five stray bytes after the last record", File(a7 + " 01 02 03 04 05"), true},
        {"bytes after the body are not read", [&] {
             // The size word still says 12, so the extra byte lies outside the body.
             Bytes f = File(a7);
             f.push_back(0xEE);
             return f;
         }(), true},
        {"version 0", File(a7, 0), true},
        {"rest length past the body", File("09 00 00 00 02 61 00 01 07 00 00 00"), false},
        {"rest length that wraps in 32 bits", File("FF FF FF FF 02 61 00 01 07 00 00 00"), false},
        {"rest length shorter than name and type", File("02 00 00 00 02 61 00 01 07 00 00 00"), false},
        {"type byte just past the record", File("03 00 00 00 02 61 00 01 07 00 00 00"), false},
        {"name without its NUL", File("08 00 00 00 02 61 62 01 07 00 00 00"), false},
        {"malformed record inside a container", File("0A 00 00 00 00 00 04 00 00 00 02 61"), false},
        {"nesting deeper than the limit", deep, false},
        {"body runs past the stream", pastEnd, false},
        {"truncated body", truncated, false},
        {"bad magic", badMagic, false},
        {"body size 0", File(""), false},
        {"negative body size", [] {
             // Byte 15 is the highest byte of the size, so this sets the sign bit and the size
             // reads as a negative number.
             Bytes f = File("08 00 00 00 02 61 00 01 07 00 00 00");
             f[15] = 0x80;
             return f;
         }(), false},
        {"only part of a header", Bytes{'A', 'C', 'S'}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        auto file = Load(c.file, &ok);
        EXPECT_EQ(ok, c.valid);
        // Asked for after a refused read too: a refused file has to give the null chunk and not a
        // partly usable view.
        ACSChunkRef root = file->GetRoot();
        EXPECT_EQ(!IsNullChunk(root.Get()), c.valid);
        if (c.valid) {
            EXPECT_EQ(root.GetInt("a", 0), 7);
        }
    }
    // Views borrow the body: while one lives, the file is not read again.
    {
        // The view holds a second reference to the file, which is what makes the next Read return
        // false. Reading the value afterwards shows that the old body is still in place.
        auto file = Load(File(a7));
        ACSChunkRef view = file->GetRoot();
        TBuffer other;
        EXPECT_FALSE(file->Read(other));
        EXPECT_EQ(view.GetInt("a", 0), 7);
    }
    // A valid body of an unknown version gives no root.
    bool ok = false;
    EXPECT_TRUE(IsNullChunk(Load(File(a7, 2), &ok)->GetRoot().Get()));
}

TEST(BinarySoup, ViewsDecodeEveryRecordType) {
    ACSChunkRef tree;
    tree.SetInt("i", -4);
    tree.SetFloat("f", 2.5f);
    tree.SetString("t", "text");
    tree.SetKUID("k", KUID(12, 34, 0));
    tree.SetEmpty("e");
    tree->AddChild("r", Value(kChunkRaw, "\x01\x02\x03", 3));
    tree->AddChild("t2", Value(kChunkText2, "two", 4));
    tree->AddChild("n", Value(9, "abcd", 4));
    ACSChunkRef root = LoadRoot(Written(tree));
    // A container read from a file keeps the order of its records, which is the order in which the
    // children were added.
    EXPECT_EQ(Names(root), (std::vector<std::string>{"i", "f", "t", "k", "e", "r", "t2", "n"}));
    EXPECT_EQ(root.GetInt("i", 0), -4);
    EXPECT_EQ(root.GetFloat("f", 0), 2.5f);
    EXPECT_EQ(root.GetString("t"), "text");
    EXPECT_EQ(root.GetKUID("k", KUID::Null), KUID(12, 34, 0));
    EXPECT_EQ(root.GetChildKind("e"), kChunkEmpty);
    EXPECT_EQ(root.GetChildKind("r"), kChunkRaw);
    // Both text kinds share record type 3, so the second one comes back as the first; the
    // difference is not stored.
    EXPECT_EQ(root.GetChildKind("t2"), kChunkText);
    EXPECT_EQ(root.GetChildKind("n"), kChunkEmpty);
    // The four bytes of "abcd" are in the file, but a record of type 5 is shown without its
    // payload, so they are lost to a reader.
    EXPECT_EQ(root->GetChild("n")->GetSize(), 0);
    // Values borrow the body's bytes.
    EXPECT_NE(dynamic_cast<TDBDataChunk*>(root->GetChild("t").Get()), nullptr);
    // Two separate fetches give the same address, so decoding a value does not copy it.
    EXPECT_EQ(root->GetChild("t")->GetData(), root->GetChild("t")->GetData());

    // Type 12 starts at the next 16-byte boundary of the body; too short a payload is empty.
    // The first record's payload begins at body offset 8, so 8 bytes are skipped.
    ACSChunkRef aligned = LoadRoot(File("14 00 00 00 02 61 00 0C 00 00 00 00 00 00 00 00 "
                                        "11 22 33 44 55 66 77 88 "
                                        "08 00 00 00 03 62 62 00 0C 01 02 03 "
                                        "08 00 00 00 02 63 00 03 61 62 63 64"));
    // The payload of a covers offsets 8 to 24 of the body. Skipping to 16 leaves the 8 bytes that
    // start with 11.
    ACSRawDataRef a = aligned.GetChildData("a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->GetSize(), 8);
    EXPECT_EQ(a->GetData()[0], 0x11);
    // Offsets within the body can stand for addresses here because the body itself is allocated on
    // a 16-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a->GetData()) % 16, 0u);
    // The payload of bb is 3 bytes at offset 33, while the next boundary is 48, beyond its end.
    // The child keeps its raw kind but has no data.
    EXPECT_EQ(aligned.GetChildKind("bb"), kChunkRaw);
    EXPECT_FALSE(aligned.GetChildData("bb"));
    // A text payload without a NUL ends at the payload's end.
    EXPECT_EQ(aligned.GetString("c"), "abcd");
}

TEST(BinarySoup, VersionZeroTextsAreRecodedIntoAPlainTree) {
    const std::string body = "09 00 00 00 02 74 00 03 63 61 66 E9 00 "
                             "0E 00 00 00 02 63 00 00 06 00 00 00 02 75 00 03 E0 00";
    // Both texts hold a byte above 7F, E9 and E0, which re-coding turns into two UTF-8 bytes each.
    // The second one sits in a nested container, so the whole tree has to be covered.
    ACSChunkRef old = LoadRoot(File(body, 0));
    ASSERT_NE(dynamic_cast<TDBContainerTag*>(old.Get()), nullptr);
    EXPECT_EQ(old.GetString("t"), "caf\xC3\xA9");
    EXPECT_EQ(old.GetContainer("c").GetString("u"), "\xC3\xA0");
    // Being plain, a setter replaces the text, and it is written once.
    old.SetString("t", "new");
    // If the old text were still there as a record, writing would give "t" twice. The setter also
    // moves the name behind "c".
    ACSChunkRef again = LoadRoot(Written(old));
    EXPECT_EQ(Names(again), (std::vector<std::string>{"c", "t"}));
    EXPECT_EQ(again.GetString("t"), "new");

    // The same body marked as version 1 is not re-coded: it stays a view and E9 comes back as a
    // single byte.
    ACSChunkRef current = LoadRoot(File(body, 1));
    EXPECT_NE(dynamic_cast<TDBBinarySoup*>(current.Get()), nullptr);
    EXPECT_EQ(current.GetString("t"), "caf\xE9");
    // A version-0 file with nothing to re-code stays a view.
    EXPECT_NE(dynamic_cast<TDBBinarySoup*>(LoadRoot(File("08 00 00 00 02 61 00 01 07 00 00 00", 0)).Get()), nullptr);
}

TEST(BinarySoup, VersionZeroRecodingKeepsEveryOtherPayloadsBytes) {
    // One text to re-code, then "abc" without a NUL, an empty text payload and "ab\0cd".
    const std::string body = "09 00 00 00 02 74 00 03 63 61 66 E9 00 "
                             "07 00 00 00 02 61 00 03 61 62 63 "
                             "04 00 00 00 02 65 00 03 "
                             "09 00 00 00 02 6E 00 03 61 62 00 63 64";
    // The text "t" alone forces the plain tree; the other three are there to show that the
    // conversion does not trim them or add a NUL.
    ACSChunkRef old = LoadRoot(File(body, 0));
    ASSERT_NE(dynamic_cast<TDBContainerTag*>(old.Get()), nullptr);
    // Takes the length from the chunk and not from a NUL, so a missing NUL and bytes after an
    // embedded one both show in the result. No data gives the empty string.
    auto bytesOf = [&](const char* name) {
        const ACSRawDataRef data = old.GetChildData(name);
        return data ? std::string(reinterpret_cast<const char*>(data->GetData()), static_cast<size_t>(data->GetSize()))
                    : std::string();
    };
    // The explicit length keeps the final NUL in the expected string: three letters, two bytes for
    // the accented one, and the NUL make 6.
    EXPECT_EQ(bytesOf("t"), std::string("caf\xC3\xA9\0", 6));
    EXPECT_EQ(bytesOf("a"), "abc");
    // An empty string from bytesOf could also mean that there is no data at all, so the kind is
    // checked to show that the child is still a text.
    EXPECT_EQ(old.GetChildKind("e"), kChunkText);
    EXPECT_EQ(bytesOf("e"), "");
    EXPECT_EQ(bytesOf("n"), std::string("ab\0cd", 5));
    // Written again, only the re-coded text differs from the version-1 reading of the body.
    Bytes again = Written(old);
    // The first rest length grows from 9 to 10, or 0A, because E9 became C3 A9. The other records
    // match the source body byte for byte.
    Bytes expected = File("0A 00 00 00 02 74 00 03 63 61 66 C3 A9 00 "
                          "07 00 00 00 02 61 00 03 61 62 63 "
                          "04 00 00 00 02 65 00 03 "
                          "09 00 00 00 02 6E 00 03 61 62 00 63 64");
    EXPECT_EQ(Hex(again), Hex(expected));
}

TEST(BinarySoup, EditsLiveInTheOverlayAndAreWrittenAfterTheRecords) {
    // Records a = 1, b = 2, a = 3 and a container c holding x = 9, made by hand: the writer
    // would write the first a twice.
    const Bytes bytes = File("08 00 00 00 02 61 00 01 01 00 00 00 08 00 00 00 02 62 00 01 02 00 00 00 "
                             "08 00 00 00 02 61 00 01 03 00 00 00 "
                             "10 00 00 00 02 63 00 00 08 00 00 00 02 78 00 01 09 00 00 00");
    ACSChunkRef tree = LoadRoot(bytes);
    auto file = Load(bytes);
    // Two view objects of one container: edits go in through root and are mostly checked through
    // other, which proves that they live in the file and not in a view.
    ACSChunkRef root = file->GetRoot();
    ACSChunkRef other = file->GetRoot();
    ASSERT_NE(root.Get(), other.Get());

    root.RemoveChild("b");
    // Four records less the removed b.
    EXPECT_EQ(other.GetChildCount(), 3u);
    EXPECT_FALSE(other.HasChild("b"));
    root.RemoveChild("a");   // the first a goes; the name now finds the later record
    EXPECT_EQ(other.GetInt("a", 0), 3);
    root.RemoveChild("a");
    // Neither of these two calls may change anything. The second is the harder one: c of the other
    // file has the same payload offset, 44 (three records of 12 bytes and a head of 8), so the
    // offset alone cannot identify a record.
    root.RemoveChildChunk(CreateTagChunk(kChunkInts, {}));   // not a child of this file
    root.RemoveChildChunk(LoadRoot(Written(tree))->GetChild("c"));   // a view of another file
    EXPECT_EQ(Names(other), (std::vector<std::string>{"c"}));

    // Kept in a handle so that the very same chunk can be offered twice. An added child is known
    // by its identity within a container, so a new name does not make it a new child.
    ACSChunkRef x = CreateTagChunk(kChunkText, MakeRawDataCopy(2, "x"));
    root->AddChild("x", x);
    root->AddChild("again", x);   // already added to this view: nothing
    root.SetInt("y", 20);
    EXPECT_EQ(Names(other), (std::vector<std::string>{"c", "x", "y"}));
    // Removing an added child frees its entry; the next addition takes it, and so comes
    // before y among the additions.
    const size_t entries = file->GetOverlaySize();
    // The list keeps its length when x goes because the entry of y still follows it. The freed
    // place is then filled by z.
    root.RemoveChild("x");
    root.SetInt("z", 30);
    EXPECT_EQ(file->GetOverlaySize(), entries);
    EXPECT_EQ(Names(other), (std::vector<std::string>{"c", "z", "y"}));
    // Removing the last entry drops it from the list.
    root.RemoveChild("y");
    EXPECT_EQ(file->GetOverlaySize(), entries - 1);

    // Views of one container share its edits too.
    root.GetContainer("c").SetInt("w", 4);
    // Each call to GetContainer may give a new view; the edit is found again because both cover
    // the same range of the body.
    EXPECT_EQ(other.GetContainer("c").GetInt("w", 0), 4);
    // A setter on a record moves it to the end.
    root.SetInt("c", 5);
    EXPECT_EQ(Names(other), (std::vector<std::string>{"z", "c"}));

    // Writing merges the overlay into ordinary records, so the file read back has no removals left
    // to apply.
    ACSChunkRef reread = LoadRoot(Written(other));
    EXPECT_EQ(Names(reread), (std::vector<std::string>{"z", "c"}));
    EXPECT_EQ(reread.GetInt("z", 0), 30);
    EXPECT_EQ(reread.GetInt("c", 0), 5);
}

// The bytes all chunks of a tree hold, counted over every level.
size_t PayloadBytes(const ACSChunkRef& c) {
    // A refused file gives a root without children, for which this returns 0.
    size_t bytes = 0;
    for (uint32_t i = 0; i < c.GetChildCount(); ++i) {
        ACSChunkRef child = c->GetChild(c.GetChildName(i));
        bytes += static_cast<size_t>(child->GetSize());
        if (child->GetKind() == kChunkContainer) bytes += PayloadBytes(child);
    }
    return bytes;
}

TEST(BinarySoup, DamagedFilesNeverReadOutsideTheBody) {
    // A small tree with a number, a text and a nested container, so that damage can hit lengths,
    // names, types and payloads on two levels.
    ACSChunkRef tree;
    tree.SetInt("a", 1);
    tree.SetString("s", "text");
    ACSChunkRef sub;
    sub.SetKUID("k", KUID(1, 2, 0));
    sub.SetFloats("f", {1.0f, 2.0f});
    tree.SetChild("c", sub);
    const Bytes good = Written(tree);
    // A cut file is refused; whatever tree it leaves holds no byte the file did not have.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        SCOPED_TRACE(cut);
        Bytes damaged(good.begin(), good.begin() + cut);
        // Starts as true so that the check below proves Load really reported a failure.
        bool ok = true;
        ACSChunkRef root = Load(damaged, &ok)->GetRoot();
        EXPECT_FALSE(ok);
        WalkAll(root);
        EXPECT_LE(PayloadBytes(root), damaged.size());
    }
    // A changed byte may give another tree, but only one built from the file's own bytes,
    // and one that can be written again.
    for (size_t at = 16; at < good.size(); ++at) {
        // Damage starts at byte 16, after the header, so the body size stays right and the records
        // themselves are put to the test. The values include the smallest and largest byte, valid
        // type numbers and a large length.
        for (uint8_t value : {0x00, 0x01, 0x05, 0x7F, 0xFF}) {
            SCOPED_TRACE(testing::Message() << "byte " << at << " = " << int(value));
            Bytes damaged = good;
            damaged[at] = value;
            ACSChunkRef root = Load(damaged)->GetRoot();
            WalkAll(root);
            EXPECT_LE(PayloadBytes(root), damaged.size());
            Bytes out;
            // An accepted body holds names of at most 254 characters and nesting within the limit,
            // so neither of the writer's refusals can apply. A refused one leaves an empty root,
            // which is written as the bare header.
            EXPECT_TRUE(Write(root, out));
        }
    }
}
