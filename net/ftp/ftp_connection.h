#pragma once
// The FTP control connection of the downloads: logs in once, stays logged in for reuse, and
// retrieves one file at a time over a passive data connection, resuming a partial file when
// asked. Commands are written in lower case except the check command "PWD".
#include <cstdint>

#include "net/http/net_connection.h"

class FTPConnection : public NetConnection {
public:
    FTPConnection();
    // Deletes the control transport (the base) and a data transport that is still open.
    ~FTPConnection() override;

    // Under the lock: sends "quit", closes the control transport and the data transport
    // when there is one. A cancel from another thread calls it.
    void Close() override;

    // Sends "quit\r\n" alone.
    static bool SendQuit(FTPConnection& connection);

    // Deletes the data transport under the lock.
    void DropDataTransport();

    NetTransport* dataTransport = nullptr;  // owned while a retrieval runs
    char replyLine[512];                    // the last reply line read
    char host[512];                         // the host the connection was opened for
    bool dead = false;                      // failed its check: not to be reused
};

// Reads one reply (single or multi-line); true when it carries the expected code.
bool FtpReadReply(int code, FTPConnection& connection);
// The decimal number after the code of the reply line; false when none, or when it does
// not fit 31 bits.
bool FtpParseNumber(FTPConnection& connection, int32_t& out);
// The data port of a "227" reply; false when it is 0.
bool FtpParsePasvPort(FTPConnection& connection, uint16_t& out);
// user, then the 220 greeting and 331, then pass and 230.
bool FtpLogin(FTPConnection& connection, const char* user, const char* password);
// "PWD" must give 257; otherwise the connection is marked dead. True when not dead.
bool FtpProbeConnection(FTPConnection& connection);
// Retrieves the remote file into the local one, from offset on (appending to the local
// file when the offset is not 0). Files of 2 GiB or more are refused.
bool FtpRetrieve(int32_t offset, const char* remotePath, FTPConnection& connection,
                 const char* localPath);
