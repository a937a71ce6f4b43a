#pragma once
// A bound on the server's answers that holds while the server itself is frozen.
//
// A live server ends a slow statement by itself (the session's statement_timeout). A
// stopped server process, a frozen machine or a line cut somewhere the kernel still answers
// sends nothing at all, and the connection's keepalives and tcp_user_timeout see no fault:
// the far kernel acknowledges every segment. While a call waits on the server, a thread of
// its own looks at the line; when the server has said nothing for longer than the bound, it
// shuts the connection's socket, the waiting call returns with a broken line, and the
// statement fails instead of waiting for as long as the stall lasts.

#include <QSqlDatabase>
#include <memory>

namespace data {

class ServerWatch {
  public:
    enum class Kind {
        // The caller waits in a statement (sending it, or reading its rows): any silence of
        // the server longer than the bound gives the line up.
        Statement,
        // A transaction whose statements may run outside this layer: only a request left
        // without any answer for longer than the bound does. The program never works for
        // that long between the statements of a transaction (slow work comes before it).
        Transaction,
    };
    // Watches db's server line until destroyed. Does nothing for the embedded file, a
    // connection that is not open, or a line whose socket cannot be known. On a local
    // socket, whose traffic the kernel does not report, a statement is given up after
    // durationMs in all (boundMs when not given) instead.
    ServerWatch(const QSqlDatabase& db, Kind kind, int boundMs, int durationMs = 0);
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // Whether the line was given up while watched.
    bool gaveUp() const;

    struct Entry;

  private:
    std::unique_ptr<Entry> entry_;
};

// Whether db is a server connection that the driver knows to be broken (the server closed
// it, or it was given up).
bool ServerLineBroken(const QSqlDatabase& db);
// Whether the server closed db's line while no statement was under way (it restarted, or
// ended the session): nothing sent on it now could reach the server.
bool ServerClosedIdleLine(const QSqlDatabase& db);
// Before a server connection is closed: a watch on its socket must never reach a socket
// that a later connection is given the number of.
void ForgetServerLine(const QSqlDatabase& db);

}  // namespace data
