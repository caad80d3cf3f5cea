/*
 * Walks a compiled library once from front to back, checking each part against its stated size
 * while building the text. All the parsing methods share one cursor, and each chunk is opened with
 * its type and closed at the end its size gave. The string, class and function chunks come first
 * and fill three name lists; the units after them resolve their ids through those lists, so the
 * reading order cannot change. A broken rule is thrown as a std::string, which the public method
 * turns into the error text, dropping what was built so far.
 */
#pragma once
// Test-side reader of compiled libraries: checks the layout (sizes, nesting, padding, ids,
// string offsets) and prints the content as text, with ids resolved to names, so tests can
// compare libraries structurally.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace gsl_dump {

class Reader {
public:
    Reader(const std::vector<uint8_t>& bytes) : b_(bytes) {}

    // The dump, or "error: ..." for the first broken rule.
    std::string Dump() {
        // Only the std::string thrown by the checks is caught; other exceptions, such as a failed
        // allocation, pass through to the caller.
        try {
            return DumpAll();
        } catch (const std::string& e) {
            return "error: " + e;
        }
    }

private:
    // Words are little-endian: the bytes 5D 57 62 F7 give 0xF762575D. The top byte is cast before
    // its shift because as a promoted int it could run into the sign bit.
    uint32_t U32() {
        Need(4);
        const uint8_t* p = b_.data() + pos_;
        pos_ += 4;
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    void Need(size_t n) {
        if (pos_ + n > b_.size()) throw std::string("read past the end at ") + std::to_string(pos_);
    }
    static std::string Num(int64_t v) { return std::to_string(v); }
    // The buffer fits exactly one space, two digits and the NUL.
    static std::string HexBytes(const uint8_t* p, size_t n) {
        std::string out;
        char buf[4];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
            out += buf;
        }
        return out;
    }
    // Opens a chunk of the given type; answers its end.
    size_t Chunk(uint32_t type, size_t limit) {
        const size_t start = pos_;
        // The size counts its own 8-byte header, so less than 8 is refused; a chunk at 36 with
        // size 20 ends at 56. The limit is the enclosing chunk's end, so a child cannot reach
        // beyond its parent.
        const uint32_t size = U32();
        const uint32_t t = U32();
        if (t != type) throw "chunk " + Num(type) + " expected at " + Num(start) + ", found " + Num(t);
        if (size < 8 || start + size > limit) throw "chunk " + Num(type) + " size " + Num(size) + " out of bounds";
        return start + size;
    }
    // Single reads are checked only against the end of the file, so this is where contents that
    // overrun their chunk, or fall short of it, are found.
    void Close(size_t end, uint32_t type) {
        if (pos_ != end) throw "chunk " + Num(type) + " ends at " + Num(pos_) + ", its size says " + Num(end);
    }
    // Alignment is counted from the base: with base 0 and the cursor at 45, three fill bytes lead
    // to 48. An aligned cursor consumes nothing.
    void Padding(size_t base, uint8_t fill) {
        while ((pos_ - base) % 4 != 0) {
            Need(1);
            if (b_[pos_] != fill) throw "padding byte at " + Num(pos_) + " is not " + Num(fill);
            ++pos_;
        }
    }
    std::string Str(uint32_t id) {
        if (id >= strings_.size()) throw "string id " + Num(id) + " out of range";
        return strings_[id];
    }
    // An id of -1 is valid and means no class, printed as "-"; other negative ids are refused.
    std::string ClassName(int32_t id) {
        if (id == -1) return "-";
        if (id < 0 || static_cast<size_t>(id) >= classes_.size()) throw "class id " + Num(id) + " out of range";
        return classes_[static_cast<size_t>(id)];
    }
    std::string FunctionName(int32_t id) {
        if (id < 0 || static_cast<size_t>(id) >= functions_.size()) throw "function id " + Num(id) + " out of range";
        return functions_[static_cast<size_t>(id)];
    }

    std::string DumpAll() {
        std::string out;
        if (b_.size() < 24) throw std::string("too short");
        const uint32_t total = U32();
        if (total != b_.size()) throw "total size " + Num(total) + " is not the length " + Num(b_.size());
        if (U32() != 0xF762575D) throw std::string("bad magic");
        if (U32() != 0x3F828F5C) throw std::string("bad version");
        // These two words are neither checked nor printed, so libraries that differ only there
        // give the same dump.
        U32();
        U32();
        const uint32_t nameSize = U32();
        Need(nameSize);
        // Zero is tested first, since the index of the last byte would otherwise fall before the
        // name. The terminator then keeps the string built below from running past it.
        if (nameSize == 0 || b_[pos_ + nameSize - 1] != 0) throw std::string("source name not terminated");
        out += "source " + std::string(reinterpret_cast<const char*>(b_.data() + pos_)) + "\n";
        pos_ += nameSize;

        size_t end = Chunk(2, total);
        const uint32_t files = U32();
        if (files > (end - pos_) / 8) throw std::string("dependent count too large");
        out += "dependents " + Num(files) + "\n";
        pos_ += 8 * size_t{files};
        Close(end, 2);

        end = Chunk(3, total);
        const uint32_t n = U32();
        if (n > (end - pos_) / 4) throw std::string("string count too large");
        std::vector<uint32_t> offsets(n);
        for (uint32_t& o : offsets) o = U32();
        const size_t data = pos_;
        for (uint32_t i = 0; i < n; ++i) {
            // Offsets count from the first byte after the offset table, not from the chunk's
            // start.
            size_t at = data + offsets[i];
            if (at >= end) throw "string " + Num(i) + " offset out of range";
            const void* zero = std::memchr(b_.data() + at, 0, end - at);
            if (!zero) throw "string " + Num(i) + " not terminated";
            strings_.emplace_back(reinterpret_cast<const char*>(b_.data() + at));
        }
        // The texts fill the data exactly once each, then zero padding to a multiple of 4.
        size_t textBytes = 0;
        for (const std::string& s : strings_) textBytes += s.size() + 1;
        // The texts "a" and "bcd" take 2 + 4 = 6 bytes, so with data at 100 the cursor moves to
        // 106 and two zero bytes lead to 108. A text shared by two ids would be counted twice and
        // miss the end.
        pos_ = data + textBytes;
        Padding(0, 0);
        Close(end, 3);
        out += "strings " + Num(n) + "\n";

        // Base for the padding inside the units. The string chunk has just closed on a multiple of
        // 4, so this is one too.
        const size_t side = pos_;
        end = Chunk(4, total);
        const uint32_t classCount = U32();
        if (classCount > (end - pos_) / 8) throw std::string("class count too large");
        for (uint32_t i = 0; i < classCount; ++i) {
            const uint32_t file = U32();
            if (file >= files) throw "class " + Num(i) + " names file " + Num(file);
            // Names are appended in file order, so a class's position in the list is its id.
            classes_.push_back(Str(U32()));
            out += "class " + Num(i) + " " + classes_.back() + " file " + Num(file) + "\n";
        }
        Close(end, 4);

        end = Chunk(5, total);
        const uint32_t functionCount = U32();
        if (functionCount > (end - pos_) / 12) throw std::string("function count too large");
        for (uint32_t i = 0; i < functionCount; ++i) {
            const std::string owner = ClassName(I32());
            functions_.push_back(Str(U32()));
            const int32_t slot = I32();
            out += "function " + Num(i) + " " + functions_.back() + " class " + owner + " slot " + Num(slot) + "\n";
        }
        Close(end, 5);

        end = Chunk(6, total);
        const uint32_t units = U32();
        // The unit count needs no check of its own, because each unit must open a chunk and throws
        // once the data runs out.
        for (uint32_t i = 0; i < units; ++i) out += Unit(end, side);
        Close(end, 6);
        if (pos_ != total) throw std::string("bytes after the last chunk");
        return out;
    }

    std::string Unit(size_t limit, size_t side) {
        std::string out;
        const size_t end = Chunk(7, limit);
        out += "unit " + Str(U32());
        char flags[16];
        std::snprintf(flags, sizeof flags, " flags 0x%X\n", U32());
        out += flags;
        const uint32_t ancestors = U32();
        if (ancestors > (end - pos_) / 12) throw std::string("ancestor count too large");
        for (uint32_t i = 0; i < ancestors; ++i) {
            const std::string name = ClassName(I32());
            const int32_t offset = I32();
            const uint32_t direct = U32();
            out += "  ancestor " + name + " variables at " + Num(offset) + (direct ? " direct" : "") + "\n";
        }
        const size_t functionsEnd = Chunk(8, end);
        const uint32_t count = U32();
        // The last function of a unit is read as its initialiser, which has no line table: with a
        // count of 3, that is index 2.
        for (uint32_t i = 0; i < count; ++i) out += Function(functionsEnd, side, i + 1 == count);
        Close(functionsEnd, 8);

        const size_t membersEnd = Chunk(10, end);
        const uint32_t members = U32();
        for (uint32_t i = 0; i < members; ++i) {
            // Each field is read in its own statement because the operands of one long +
            // expression have no fixed order of evaluation, and the reads must follow the file.
            const std::string name = Str(U32());
            const uint32_t type = U32();
            const std::string klass = ClassName(I32());
            const uint32_t f = U32();
            const int32_t slot = I32();
            out += "  member " + name + " type " + Num(type) + " class " + klass + " flags " + Num(f) + " slot " +
                   Num(slot) + "\n";
        }
        Close(membersEnd, 10);

        const size_t tableEnd = Chunk(11, end);
        const uint32_t entries = U32();
        // The size must match exactly: 8 bytes of header, 4 of count and 8 for each entry, so two
        // entries make 28.
        if (tableEnd - pos_ != 8 * size_t{entries}) throw std::string("virtual table size is not 12 + 8N");
        out += "  vtable";
        for (uint32_t i = 0; i < entries; ++i) {
            const std::string f = FunctionName(I32());
            out += " " + f + "@" + Num(I32());
        }
        out += "\n";
        Close(tableEnd, 11);

        const size_t layoutEnd = Chunk(12, end);
        out += "  layout " + Num(U32());
        const uint32_t triples = U32();
        // A unit without ancestors has one triple, and one with two ancestors has five.
        if (triples != 2 * ancestors + 1) throw std::string("layout triple count is not 2A + 1");
        for (uint32_t i = 0; i < triples; ++i) {
            const int32_t a = I32();
            const int32_t b = I32();
            const int32_t c = I32();
            out += " (" + Num(a) + "," + Num(b) + "," + Num(c) + ")";
        }
        out += " refs" + Slots();
        out += "\n";
        Close(layoutEnd, 12);
        Close(end, 7);
        return out;
    }

    std::string Slots() {
        const uint32_t n = U32();
        if (n > (b_.size() - pos_) / 4) throw std::string("slot count too large");
        std::string out = " [";
        for (uint32_t i = 0; i < n; ++i) out += (i ? " " : "") + Num(U32());
        return out + "]";
    }

    std::string Function(size_t limit, size_t side, bool initialiser) {
        const size_t end = Chunk(9, limit);
        std::string out = initialiser ? "  initialiser " : "  function ";
        out += Str(U32());
        const uint32_t type = U32();
        const std::string klass = ClassName(I32());
        const uint32_t flags = U32();
        const int32_t slot = I32();
        out += " type " + Num(type) + " class " + klass + " flags " + Num(flags) + " slot " + Num(slot) + " frame";
        for (int i = 0; i < 7; ++i) out += " " + Num(I32());
        out += " refs" + Slots();
        const uint32_t length = U32();
        // Checked before the dump below, which reads the code through a raw pointer without
        // bounds.
        Need(length);
        out += " code [" + HexBytes(b_.data() + pos_, length) + "]";
        pos_ += length;
        // Code is filled up with 0xFF, unlike the zero fill after the strings: 5 bytes from an
        // aligned start are followed by three of them.
        Padding(side, 0xFF);
        if (!initialiser) {
            if (U32() != 0x6462676C) throw std::string("line table tag missing");
            const uint32_t k = U32();
            if (k > (end - pos_) / 8) throw std::string("line count too large");
            out += " lines [";
            for (uint32_t i = 0; i < k; ++i) {
                const uint32_t offset = U32();
                const uint32_t line = U32();
                // An offset equal to the length is allowed, so a record may point just behind the
                // last code byte.
                if (offset > length) throw std::string("line record past the code");
                out += (i ? " " : "") + Num(offset) + ":" + Num(line);
            }
            out += "]";
            Padding(side, 0);
        }
        Close(end, 9);
        return out + "\n";
    }

    // Held by reference, so the caller's vector must outlive the reader.
    const std::vector<uint8_t>& b_;
    size_t pos_ = 0;
    std::vector<std::string> strings_;
    std::vector<std::string> classes_;
    std::vector<std::string> functions_;
};

// Each call makes a new reader, since the cursor and the name lists are not reset after a dump.
inline std::string Dump(const std::vector<uint8_t>& bytes) { return Reader(bytes).Dump(); }

} // namespace gsl_dump
