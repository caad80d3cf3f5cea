/*
 * Reads lines from and writes formatted text to one owned transport. The line reader takes a byte
 * at a time and remembers the last line end between calls, so CR, LF and pairs of the two all
 * work.
 */
#include "net/http/net_connection.h"

#include <cstdarg>
#include <cstring>

#include "vex/base/string.h"

// The transport is closed but not deleted, so a thread still using it keeps a valid object.
void NetConnection::Close() {
    Vex::SingleLock hold(lock_);
    if (transport_ != nullptr) transport_->Close();
}

int NetConnection::GetStatus() {
    return transport_ == nullptr ? kNetErrorNoTransport : transport_->GetError();
}

NetConnection::~NetConnection() {
    Vex::SingleLock hold(lock_);
    if (transport_ != nullptr) {
        transport_->Close();
        delete transport_;
        transport_ = nullptr;
    }
}

void NetConnection::SetTransport(NetTransport* transport) {
    Vex::SingleLock hold(lock_);
    delete transport_;
    transport_ = transport;
    // A line end remembered from the old stream could swallow the first one of the new stream.
    pendingLineEnd_ = 0;
}

bool NetConnection::ReadLine(char (&line)[512]) {
    size_t length = 0;
    while (true) {
        char c;
        if (transport_ == nullptr || transport_->Read(&c, 1) != 1) {
            line[length] = '\0';
            return length != 0;
        }
        if (c != '\r' && c != '\n') {
            if (length < sizeof line - 1) line[length++] = c;
            continue;
        }
        // With "A", CR, LF, CR, LF the first call returns "A" at the CR. The second skips the LF
        // as the other half, meets the next CR and returns false for the empty line. The last LF
        // is then still unread, and pendingLineEnd_ holds the CR to show it.
        if (length != 0) {
            line[length] = '\0';
            pendingLineEnd_ = c;
            return true;
        }
        if (pendingLineEnd_ != 0) {
            const char pending = pendingLineEnd_;
            pendingLineEnd_ = 0;
            if (c != pending) continue;  // the second half of a CR LF or LF CR pair
            line[0] = '\0';
            return false;  // a second CR or a second LF: an empty line
        }
        pendingLineEnd_ = c;
        line[0] = '\0';
        return false;
    }
}

bool NetConnection::SendFormatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const Vex::String text = Vex::String::FormatV(format, args);
    va_end(args);
    if (transport_ == nullptr) return false;
    return transport_->Write(text.data(), text.Size()) == text.Size();
}

const char* CopyToken(char delimiter, const char* text, char* buffer, size_t capacity) {
    size_t kept = 0;
    while (*text != '\0' && *text != delimiter) {
        // Written as kept + 1 so that a capacity of 0 stores nothing. "GET /a" cut at the space
        // with capacity 3 gives "GE" and returns "/a".
        if (kept + 1 < capacity) buffer[kept++] = *text;
        ++text;
    }
    if (capacity > 0) buffer[kept] = '\0';
    return *text == delimiter ? text + 1 : text;
}
