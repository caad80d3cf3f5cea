#include "core/soup/text_soup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/soup/acs_converter.h"
#include "core/kuid/kuid.h"
#include "core/streams/stream.h"
#include "vex/base/ascii.h"
#include "vex/base/buffer.h"
#include "vex/base/codepage.h"

namespace {

// ---------------------------------------------------------------------------------------
// Writing

constexpr int kValueColumn = 40;
constexpr size_t kMaxWrittenName = 1024;
constexpr size_t kFlushBytes = 1 << 16;

void AppendIndent(std::string& out, int depth) { out.append(static_cast<size_t>(2 * depth), ' '); }

// How each byte of a name is written: ASCII letters lower-cased, blanks, control bytes and
// non-ASCII bytes as "_".
struct NameBytes {
    char map[256];
    constexpr NameBytes() : map() {
        for (int c = 0; c < 256; ++c) {
            if (c <= 0x20 || c >= 0x80) map[c] = '_';
            else map[c] = Vex::AsciiToLower(static_cast<char>(c));
        }
    }
};
constexpr NameBytes kNameBytes;

// The name as the file spells it; returns its length.
size_t AppendName(std::string& out, const Vex::PString& name) {
    std::string_view text = name.View();
    if (text.size() > kMaxWrittenName) text = text.substr(0, kMaxWrittenName);
    const size_t at = out.size();
    out.resize(at + text.size());
    char* dst = out.data() + at;
    for (char ch : text) *dst++ = kNameBytes.map[static_cast<unsigned char>(ch)];
    return text.size();
}

void AppendValue(std::string& out, ACSChunk* child) {
    if (!child) return;
    const ChunkKind kind = child->GetKind();
    // A text is its own text form: its bytes are read in place rather than through a view.
    const char* p = nullptr;
    size_t size = 0;
    ACSRawDataRef text;
    if (kind == kChunkText) {
        p = reinterpret_cast<const char*>(child->GetData());
        size = p ? static_cast<size_t>(child->GetSize()) : 0;
    } else {
        ConvertChunkData(kind, GetChunkRawData(child), kChunkText, text);
        if (!text) return;
        p = reinterpret_cast<const char*>(text->GetData());
        size = static_cast<size_t>(text->GetSize());
    }
    const void* nul = size ? std::memchr(p, 0, size) : nullptr;
    const std::string_view value(p, nul ? static_cast<size_t>(static_cast<const char*>(nul) - p) : size);
    if (value.empty()) {
        // A text whose bytes start with a NUL is still a text: written as nothing it would
        // read back as an entry of kind 0.
        if (kind == kChunkText && size > 0) out.append("\"\"");
        return;
    }
    bool quoted = kind != kChunkFloats && kind != kChunkInts && kind != kChunkKUID;
    if (!quoted) quoted = value.find_first_of("\r\n\t ") != std::string_view::npos;
    if (quoted) out.push_back('"');
    const size_t at = out.size();
    out.append(value);
    if (value.find('"') != std::string_view::npos) {
        for (size_t i = at; i < out.size(); ++i) {
            if (out[i] == '"') out[i] = '\'';
        }
    }
    if (quoted) out.push_back('"');
}

struct WriteFrame {
    ACSChunkRef container;
    uint32_t index;
    uint32_t count;
    int depth;
};

// Walks the tree with a stack of its own, so a deep tree cannot exhaust the call stack.
// `flush` is called whenever the text has grown past kFlushBytes (and may empty it).
template <class Flush>
void WriteTree(const ACSChunkRef& tree, std::string& out, Flush&& flush) {
    if (tree.IsEmpty()) return;
    out.append("\xEF\xBB\xBF\r\n");
    std::vector<WriteFrame> stack;
    stack.push_back({tree, 0, tree->GetChildCount(), 0});
    while (!stack.empty()) {
        if (out.size() >= kFlushBytes) flush();
        WriteFrame& frame = stack.back();
        if (frame.index >= frame.count) {
            const int depth = frame.depth;
            stack.pop_back();
            if (!stack.empty()) {
                AppendIndent(out, depth - 1);
                out.append("}\r\n");
            }
            continue;
        }
        const uint32_t i = frame.index++;
        const int depth = frame.depth;
        Vex::PString name;
        ACSChunkRef child = frame.container->GetChildAt(i, name);
        if (child && child->GetKind() == kChunkContainer) {
            if (i > 0) {
                AppendIndent(out, depth);
                out.append("\r\n");
            }
            AppendIndent(out, depth);
            AppendName(out, name);
            out.append("\r\n");
            AppendIndent(out, depth);
            out.append("{\r\n");
            const uint32_t count = child->GetChildCount();
            stack.push_back({std::move(child), 0, count, depth + 1});  // `frame` is stale now
            continue;
        }
        AppendIndent(out, depth);
        const size_t nameLength = AppendName(out, name);
        const long pad = kValueColumn - 2L * depth - static_cast<long>(nameLength);
        out.append(pad > 1 ? static_cast<size_t>(pad) : 1, ' ');
        AppendValue(out, child.Get());
        out.append("\r\n");
    }
}

// ---------------------------------------------------------------------------------------
// Reading

constexpr size_t kMaxReadName = 511;
constexpr size_t kFloatTextLimit = 31;
constexpr size_t kListTextLimit = 255;

enum ValueClass { kClassEmpty, kClassContainer, kClassFloat, kClassText, kClassList, kClassInt };

bool IsBlank(int c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// "%d" over a text of digits with an optional '-': the digits accumulate modulo 2^32, and a
// text without digits gives 0.
int32_t IntOfText(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    uint32_t value = 0;
    for (; i < text.size() && IsDigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
}

// "%f" over a piece of a number text; a piece that holds no number gives 0.
float FloatOfText(std::string_view text) {
    char buffer[kListTextLimit + 1];
    const size_t n = text.size() < kListTextLimit ? text.size() : kListTextLimit;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    char* end = nullptr;
    const float value = std::strtof(buffer, &end);
    return end == buffer ? 0.0f : value;
}

size_t CountOccurrences(std::string_view text, std::string_view needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

// A text value is a KUID when it starts like one and mentions at most one KUID.
bool IsKuidText(std::string_view text) {
    if (CountOccurrences(text, "<kuid:") + CountOccurrences(text, "<kuid2:") > 1) return false;
    return Vex::AsciiStartsWithNoCase(text, "<kuid:") || Vex::AsciiStartsWithNoCase(text, "<kuid2:") || Vex::AsciiStartsWithNoCase(text, "<null>");
}


class TextSoupParser {
public:
    TextSoupParser(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    size_t Position() const { return pos_; }

    void ReadContainer(ACSChunkRef& out, bool utf8, int depth) {
        if (!utf8 && size_ - pos_ >= 3 && data_[pos_] == 0xEF && data_[pos_ + 1] == 0xBB && data_[pos_ + 2] == 0xBF) {
            utf8 = true;
            pos_ += 3;
        }
        std::string nameScratch;
        std::string value;
        while (!stopped_) {
            const std::string_view name = ReadName(nameScratch);
            if (name.empty()) return;
            // The value is read while the intern table fetches the name's place; the name is
            // interned when its value is stored.
            Vex::PString::Prefetch(name);
            switch (Classify()) {
            case kClassEmpty:
                out.SetEmpty(Vex::PString(name));
                break;
            case kClassContainer: {
                if (depth >= kMaxTextSoupDepth) {
                    stopped_ = true;
                    return;
                }
                ACSChunkRef child;
                ReadContainer(child, utf8, depth + 1);
                out.SetChild(Vex::PString(name), child);
                if (stopped_) return;
                SkipSpace();
                if (Peek() == '}') ++pos_;
                break;
            }
            case kClassFloat:
                ReadNumberText(value, kFloatTextLimit);
                out.SetFloat(Vex::PString(name), FloatOfText(value));
                break;
            case kClassInt:
                ReadNumberText(value, kFloatTextLimit);
                out.SetInt(Vex::PString(name), IntOfText(value));
                break;
            case kClassList:
                ReadNumberText(value, kListTextLimit);
                out.SetFloats(Vex::PString(name), ListOfText(value));
                break;
            case kClassText: {
                const std::string_view text = ReadText(value);
                StoreText(out, Vex::PString(name), text, utf8);
                break;
            }
            }
        }
    }

private:
    int Peek(size_t at) const { return at < size_ ? data_[at] : -1; }
    int Peek() const { return Peek(pos_); }

    // The first position from `at` on that is not a blank or tab. The padding before a
    // value is a run of blanks, passed eight at a time.
    size_t BlanksEnd(size_t at) const {
        constexpr uint64_t kEightBlanks = 0x2020202020202020ull;
        while (size_ - at >= 8) {
            uint64_t word;
            std::memcpy(&word, data_ + at, 8);
            if (word != kEightBlanks) break;
            at += 8;
        }
        while (at < size_ && IsBlank(data_[at])) ++at;
        return at;
    }
    void SkipBlanks() { pos_ = BlanksEnd(pos_); }
    // Blanks, tabs and line ends.
    void SkipSpace() {
        while (pos_ < size_ && (IsBlank(data_[pos_]) || IsLineEnd(data_[pos_]))) ++pos_;
    }

    // The name as read, lower-cased: in place when it holds no upper-case letter, else in
    // `scratch`.
    std::string_view ReadName(std::string& scratch) {
        SkipSpace();
        const size_t start = pos_;
        bool upper = false;
        while (pos_ < size_) {
            const uint8_t c = data_[pos_];
            if (IsBlank(c) || IsLineEnd(c) || c == '}' || c == 0) break;
            if (c >= 'A' && c <= 'Z' && pos_ - start < kMaxReadName) upper = true;
            ++pos_;
        }
        const size_t length = pos_ - start < kMaxReadName ? pos_ - start : kMaxReadName;
        const char* name = reinterpret_cast<const char*>(data_ + start);
        if (!upper) return std::string_view(name, length);
        scratch.assign(name, length);
        for (char& c : scratch) c = Vex::AsciiToLower(c);
        return scratch;
    }

    // Decides the kind of the value after a name. Only a container moves the position (past
    // its "{"); every other class leaves it right after the name.
    ValueClass Classify() {
        size_t at = BlanksEnd(pos_);
        const int first = Peek(at);
        if (first < 0 || first == '}') return kClassEmpty;
        if (first == '{') {
            pos_ = at + 1;
            return kClassContainer;
        }
        if (IsLineEnd(first)) {
            while (at < size_ && (IsBlank(data_[at]) || IsLineEnd(data_[at]))) ++at;
            if (Peek(at) != '{') return kClassEmpty;
            pos_ = at + 1;
            return kClassContainer;
        }
        if (first == '"') return kClassText;

        // A single number: an optional '-', then digits and dots, then only blanks to the line end.
        size_t i = at;
        if (data_[i] == '-') ++i;
        size_t dots = 0;
        while (i < size_ && (IsDigit(data_[i]) || data_[i] == '.')) {
            if (data_[i] == '.') ++dots;
            ++i;
        }
        size_t tail = i;
        while (tail < size_ && IsBlank(data_[tail])) ++tail;
        if (tail >= size_ || IsLineEnd(data_[tail])) return dots > 0 ? kClassFloat : kClassInt;

        // A list: digits, '-', '.', ',', blanks and tabs up to the line end.
        for (i = tail; i < size_ && !IsLineEnd(data_[i]); ++i) {
            const uint8_t c = data_[i];
            if (!IsDigit(c) && c != '-' && c != '.' && c != ',' && !IsBlank(c)) return kClassText;
        }
        return kClassList;
    }

    // Numbers are unquoted texts up to a line end, "}" or NUL, of which only the first
    // `limit` bytes are kept.
    void ReadNumberText(std::string& text, size_t limit) {
        text.clear();
        SkipBlanks();
        while (pos_ < size_) {
            const uint8_t c = data_[pos_];
            if (IsLineEnd(c) || c == '}' || c == 0) break;
            if (text.size() < limit) text.push_back(static_cast<char>(c));
            ++pos_;
        }
        if (!text.empty() && text.back() == '\\') text.pop_back();
    }

    // The value text: in place when nothing in it is rewritten (line ends in quotes, "\n"
    // escapes outside them), else in `scratch`.
    std::string_view ReadText(std::string& scratch) {
        SkipBlanks();
        const int first = Peek();
        if (first < 0 || IsLineEnd(first) || first == '}' || first == 0) return {};
        if (first == '"') {
            const size_t start = ++pos_;
            // The closing quote, and whether a line end comes before it.
            const void* quote = std::memchr(data_ + start, '"', size_ - start);
            const size_t end = quote ? static_cast<size_t>(static_cast<const uint8_t*>(quote) - data_) : size_;
            const void* cr = std::memchr(data_ + start, '\r', end - start);
            const void* lf = std::memchr(data_ + start, '\n', end - start);
            if (!cr && !lf) {
                pos_ = end;
            } else {
                const uint8_t* first = static_cast<const uint8_t*>(cr && (!lf || cr < lf) ? cr : lf);
                pos_ = static_cast<size_t>(first - data_);
            }
            if (pos_ >= size_ || data_[pos_] == '"') {
                const std::string_view text(reinterpret_cast<const char*>(data_ + start), pos_ - start);
                if (pos_ < size_) ++pos_;
                return text;
            }
            scratch.assign(reinterpret_cast<const char*>(data_ + start), pos_ - start);
            while (pos_ < size_) {
                const uint8_t c = data_[pos_++];
                if (c == '"') break;
                if (IsLineEnd(c)) {
                    // CR, LF, CR LF and LF CR each become one CR LF.
                    const int other = c == '\r' ? '\n' : '\r';
                    if (Peek() == other) ++pos_;
                    scratch.append("\r\n");
                } else {
                    scratch.push_back(static_cast<char>(c));
                }
            }
            return scratch;
        }
        const size_t start = pos_;
        while (pos_ < size_) {
            const uint8_t c = data_[pos_];
            if (IsLineEnd(c) || c == '}' || c == 0 || (c == '\\' && Peek(pos_ + 1) == 'n')) break;
            ++pos_;
        }
        if (pos_ >= size_ || data_[pos_] != '\\') return std::string_view(reinterpret_cast<const char*>(data_ + start), pos_ - start);
        scratch.assign(reinterpret_cast<const char*>(data_ + start), pos_ - start);
        while (pos_ < size_) {
            const uint8_t c = data_[pos_];
            if (IsLineEnd(c) || c == '}' || c == 0) break;
            if (c == '\\' && Peek(pos_ + 1) == 'n') {
                scratch.append("\r\n");
                pos_ += 2;
                continue;
            }
            scratch.push_back(static_cast<char>(c));
            ++pos_;
        }
        return scratch;
    }

    static std::vector<float> ListOfText(std::string_view text) {
        std::vector<float> values;
        size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && (text[i] == ' ' || text[i] == ',')) ++i;
            const size_t start = i;
            while (i < text.size() && text[i] != ' ' && text[i] != ',') ++i;
            if (i > start) values.push_back(FloatOfText(text.substr(start, i - start)));
        }
        return values;
    }

    static void StoreText(ACSChunkRef& out, const Vex::PString& key, std::string_view text, bool utf8) {
        const size_t nul = text.find('\0');
        if (nul != std::string_view::npos) text = text.substr(0, nul);
        if (text.empty()) {
            out.SetString(key, {});
            return;
        }
        if (IsKuidText(text)) {
            out.SetKUID(key, KUID::Parse(std::string(text).c_str(), false));
            return;
        }
        if (!utf8 && Vex::AsciiHasHighByte(text)) {
            out.SetString(key, Vex::AnsiToUtf8(text));
            return;
        }
        out.SetString(key, text);
    }

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool stopped_ = false;  // nesting went too deep: every level ends where it is
};

} // namespace

void AppendSoupText(const ACSChunkRef& tree, std::string& out) {
    WriteTree(tree, out, [] {});
}

void WriteSoupText(const ACSChunkRef& tree, TStream& stream) {
    std::string text;
    auto flush = [&] {
        size_t done = 0;
        while (done < text.size()) {
            const size_t n = text.size() - done < (1u << 30) ? text.size() - done : (1u << 30);
            const int32_t wrote = stream.Write(text.data() + done, static_cast<int32_t>(n));
            if (wrote <= 0) break;
            done += static_cast<size_t>(wrote);
        }
        text.clear();
    };
    WriteTree(tree, text, flush);
    flush();
}

size_t ReadTextSoupBytes(ACSChunkRef& out, const void* bytes, size_t size, bool utf8) {
    out.Reset();
    TextSoupParser parser(static_cast<const uint8_t*>(bytes), bytes ? size : 0);
    parser.ReadContainer(out, utf8, 0);
    return parser.Position();
}

void ReadTextSoup(ACSChunkRef& out, TStream& stream, bool utf8) {
    out.Reset();
    if (!stream.IsOpen()) return;
    // The rest of the stream is read in one go and parsed in memory; the stream is then put
    // back where the entries ended.
    const int32_t start = stream.Tell();
    std::string bytes;
    constexpr int32_t kChunk = 1 << 16;
    for (;;) {
        const size_t had = bytes.size();
        bytes.resize(had + kChunk);
        const int32_t got = stream.ReadAtLeast(bytes.data() + had, kChunk, 0);
        bytes.resize(had + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got <= 0) break;
    }
    const size_t used = ReadTextSoupBytes(out, bytes.data(), bytes.size(), utf8);
    if (used < bytes.size()) stream.SeekBuffered(start + static_cast<int32_t>(used), 0);
}

void PrintSoup(const ACSChunkRef& tree) {
    TBuffer memory;
    WriteSoupText(tree, memory);
    Vex::DynamicBuffer* bytes = memory.GetBuffer();
    if (bytes && bytes->Length() > 0) std::fwrite(bytes->Data(), 1, bytes->Length(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
