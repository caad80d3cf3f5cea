/*
 * Speaks the client side of FTP over a control transport and fetches files through a passive data
 * transport. Each step sends a command and then reads its reply into the connection's replyLine,
 * which the parsers examine, so they must run before the next reply is read. A login comes first
 * on a new connection, since it also consumes the server's greeting. The lock guards the data
 * transport pointer, so Close can shut it down while a retrieval is under way.
 */
#include "net/ftp/ftp_connection.h"

#include <cstring>

#include "vex/base/ascii.h"
#include "vex/base/file.h"
#include "vex/base/string.h"

namespace {

constexpr int32_t kDataBlock = 16384;

bool StartsWithCode(const char* line, int code, char separator) {
    // Code 220 with a space gives "220 ", exactly the four characters compared. The size test
    // rejects codes that do not have three digits.
    const Vex::String prefix = Vex::String::Format("%d%c", code, separator);
    return std::strncmp(line, prefix.c_str(), 4) == 0 && prefix.size() == 4;
}

// Deletes the data transport and closes the file on every way out of a retrieval.
struct RetrievalCleanup {
    FTPConnection& connection;
    Vex::File& file;
    ~RetrievalCleanup() {
        connection.DropDataTransport();
        file.Close();
    }
};

} // namespace

FTPConnection::FTPConnection() {
    // An empty line makes the parsers return false if they run before any reply was read.
    std::memset(replyLine, 0, sizeof replyLine);
    std::memset(host, 0, sizeof host);
}

FTPConnection::~FTPConnection() { DropDataTransport(); }

void FTPConnection::Close() {
    Vex::SingleLock hold(lock_);
    if (transport_ != nullptr) {
        SendFormatted("quit\r\n");
        transport_->Close();
    }
    // Closed but not deleted, since a retrieval may still be reading from it; DropDataTransport
    // frees it.
    if (dataTransport != nullptr) dataTransport->Close();
}

bool FTPConnection::SendQuit(FTPConnection& connection) {
    return connection.SendFormatted("quit\r\n");
}

void FTPConnection::DropDataTransport() {
    Vex::SingleLock hold(lock_);
    delete dataTransport;
    dataTransport = nullptr;
}

bool FtpReadReply(int code, FTPConnection& c) {
    if (!c.ReadLine(c.replyLine)) return false;
    if (StartsWithCode(c.replyLine, code, ' ')) return true;
    // A hyphen after the code opens a multi-line reply: after "230-Welcome", lines are skipped
    // until one starts with "230 ". The control stream is then positioned at the next reply.
    if (!StartsWithCode(c.replyLine, code, '-')) return false;
    while (c.ReadLine(c.replyLine))
        if (StartsWithCode(c.replyLine, code, ' ')) return true;
    return false;
}

bool FtpParseNumber(FTPConnection& c, int32_t& out) {
    if (std::strlen(c.replyLine) < 4) return false;
    const char* p = c.replyLine + 4;
    while (*p == ' ' || *p == '\t') ++p;
    if (!Vex::AsciiIsDigit(*p)) return false;
    int64_t value = 0;
    for (; Vex::AsciiIsDigit(*p); ++p) {
        value = value * 10 + (*p - '0');
        // Checked after every digit, so the 64-bit value cannot overflow however long the number
        // is. Anything above 2147483647 fails and leaves out unchanged.
        if (value > INT32_MAX) return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

bool FtpParsePasvPort(FTPConnection& c, uint16_t& out) {
    out = 0;
    if (std::strlen(c.replyLine) < 4) return false;
    const char* p = c.replyLine + 4;
    while (*p != '\0' && !Vex::AsciiIsDigit(*p)) ++p;
    // Skips the four address numbers, which are not used. For "(127,0,0,1,195,80)" this stops at
    // 195, and the port becomes 195 * 256 + 80 = 50000.
    for (int commas = 0; *p != '\0' && commas < 4; ++p)
        if (*p == ',') ++commas;
    // Two numbers separated by a comma; each is cut to its low byte.
    auto number = [&p](uint32_t& value) {
        if (!Vex::AsciiIsDigit(*p)) return false;
        value = 0;
        for (; Vex::AsciiIsDigit(*p); ++p) value = (value * 10 + static_cast<uint32_t>(*p - '0')) & 0xFFFF;
        return true;
    };
    uint32_t high = 0, low = 0;
    if (!number(high) || *p != ',') return false;
    ++p;
    if (!number(low)) return false;
    out = static_cast<uint16_t>(((high & 0xFF) << 8) | (low & 0xFF));
    return out != 0;
}

bool FtpLogin(FTPConnection& c, const char* user, const char* password) {
    if (!c.SendFormatted("user %s\r\n", user ? user : "")) return false;
    // The greeting 220 is still unread when "user" is sent, so two replies are read here. On a
    // connection whose greeting was already consumed this would fail.
    if (!FtpReadReply(220, c) || !FtpReadReply(331, c)) return false;
    if (!c.SendFormatted("pass %s\r\n", password ? password : "")) return false;
    return FtpReadReply(230, c);
}

bool FtpProbeConnection(FTPConnection& c) {
    // dead is only ever set here, so a connection already marked dead stays dead even if it
    // answers.
    if (!c.SendFormatted("PWD\r\n") || !FtpReadReply(257, c)) c.dead = true;
    return !c.dead;
}

bool FtpRetrieve(int32_t offset, const char* remotePath, FTPConnection& c, const char* localPath) {
    // Counts from the start of the file, not of this transfer, so it can be compared with expected
    // during a resume as well.
    c.received = offset;
    c.expected = 0;
    Vex::File file;
    const uint32_t mode = offset == 0 ? (Vex::File::ModeWrite | Vex::File::ModeCreate) : Vex::File::ModeWrite;
    if (offset < 0 || file.Open(localPath, mode) != 0) return false;
    if (offset != 0 && !file.Seek(0, 2)) return false;
    // Declared after file, so it is destroyed first, while file still exists.
    RetrievalCleanup cleanup{c, file};

    // Image type transfers bytes unchanged, which the size and the restart offset rely on.
    if (!c.SendFormatted("type i\r\n") || !FtpReadReply(200, c)) return false;
    uint16_t port = 0;
    if (!c.SendFormatted("pasv\r\n") || !FtpReadReply(227, c) || !FtpParsePasvPort(c, port)) return false;
    NetTransport* control = c.GetTransport();
    if (control == nullptr) return false;
    {
        // Opened before taking the lock, so Close need not wait for the connection attempt; only
        // publishing the pointer is guarded.
        NetTransport* data = control->OpenDataConnection(port);
        Vex::SingleLock hold(c.Lock());
        c.dataTransport = data;
    }
    if (c.dataTransport == nullptr || c.dataTransport->GetError() != 0) return false;

    int32_t size = 0;
    if (!c.SendFormatted("size %s\r\n", remotePath) || !FtpReadReply(213, c) || !FtpParseNumber(c, size))
        return false;
    c.expected = size;
    if (offset >= size) return true;  // already complete
    if (offset > 0 && (!c.SendFormatted("rest %d\r\n", static_cast<int>(offset)) || !FtpReadReply(350, c)))
        return false;
    if (!c.SendFormatted("retr %s\r\n", remotePath) || !FtpReadReply(150, c)) return false;

    char buffer[kDataBlock];
    while (offset < size) {
        const int32_t left = size - offset;
        // A 40000-byte file is requested in blocks of at most 16384, 16384 and 7232 bytes; a read
        // may return fewer, and the loop then asks for the rest.
        const int n = c.dataTransport->Read(buffer, left < kDataBlock ? left : kDataBlock);
        if (n <= 0) break;
        if (file.Write(buffer, n) != n) return false;
        c.received += n;
        offset += n;
    }
    // The data ended early. The bytes written so far stay in the local file and are counted in
    // received.
    if (offset < size) return false;
    c.DropDataTransport();
    // Having all bytes is not enough: without the server's final 226 the retrieval counts as
    // failed.
    return FtpReadReply(226, c);
}
