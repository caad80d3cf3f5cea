#pragma once
// A protocol connection over one owned transport, with the line reader and the formatted
// writer that HTTP and FTP share. Another thread may call Close to cancel a transfer.
#include <cstddef>
#include <cstdint>

#include "net/transport/net_transport.h"
#include "vex/base/sync.h"

// GetStatus when a connection has no transport.
constexpr int kNetErrorNoTransport = 6;

class NetConnection {
public:
    NetConnection() = default;
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    // Under the lock, closes the transport when there is one.
    virtual void Close();
    // 6 without a transport, else the transport's error code.
    virtual int GetStatus();
    // Closes and deletes the transport under the lock.
    virtual ~NetConnection();

    // Takes ownership of the transport (replacing and deleting any earlier one).
    void SetTransport(NetTransport* transport);
    NetTransport* GetTransport() const { return transport_; }
    // The CR or LF that ended the last line read, 0 when none.
    char PendingLineEnd() const { return pendingLineEnd_; }
    void ClearPendingLineEnd() { pendingLineEnd_ = 0; }
    // The lock that serialises Close against use from another thread.
    Vex::CriticalSection& Lock() { return lock_; }

    // One line of at most 511 characters (later ones are dropped), without its line end.
    // False for an empty line, and at the end of the stream when nothing was read. The
    // second half of a CR LF or LF CR pair is taken as part of the line end before it.
    bool ReadLine(char (&line)[512]);
    // Formats the text printf-style (outside text only as arguments) and writes it with one
    // transport Write; true when all of it was written.
    bool SendFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));

    int32_t received = 0;  // body bytes received by the current transfer
    int32_t expected = 0;  // announced size of the current transfer, 0 when not announced

protected:
    NetTransport* transport_ = nullptr;
    Vex::CriticalSection lock_;
    char pendingLineEnd_ = 0;  // the CR or LF that ended the last line read
};

// Copies text up to the delimiter or its end into buffer, keeping at most capacity - 1
// characters (the rest is skipped) and terminating it. Returns the position after the
// delimiter, or the end of the text.
const char* CopyToken(char delimiter, const char* text, char* buffer, size_t capacity);
