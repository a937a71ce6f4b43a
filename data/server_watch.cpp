#include "data/server_watch.h"

#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <QSqlDriver>
#include <QVariant>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "data/log.h"
#include "data/sql_dialect.h"

namespace data {

using Clock = std::chrono::steady_clock;

struct ServerWatch::Entry {
    int socket = -1;
    Kind kind = Kind::Statement;
    Clock::time_point start;
    int boundMs = 0;
    int durationMs = 0;
    bool gaveUp = false;
};

namespace {

// The two calls of libpq needed here. Qt's PostgreSQL driver has loaded the library; it is
// only looked up, never loaded, so the program needs libpq only where it uses a server.
struct LibPq {
    int (*socket)(const void* connection) = nullptr;
    int (*status)(const void* connection) = nullptr;  // 0: CONNECTION_OK
};

const LibPq& Pq() {
    static const LibPq pq = [] {
        LibPq found;
        if (void* library = dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD)) {
            found.socket = reinterpret_cast<int (*)(const void*)>(dlsym(library, "PQsocket"));
            found.status = reinterpret_cast<int (*)(const void*)>(dlsym(library, "PQstatus"));
        }
        return found;
    }();
    return pq;
}

// libpq's connection behind a server connection of Qt's driver; null for anything else.
const void* ServerHandle(const QSqlDatabase& db) {
    if (!db.isValid() || db.driverName() != DialectOf(Engine::Server).driver || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // PGconn is a typedef of struct pg_conn; Qt names the type after either.
    const char* type = handle.typeName();
    if (!handle.isValid() || !type ||
        (qstrcmp(type, "PGconn*") != 0 && qstrcmp(type, "pg_conn*") != 0))
        return nullptr;
    return *static_cast<void* const*>(handle.constData());
}

int SocketOf(const QSqlDatabase& db) {
    const void* connection = ServerHandle(db);
    if (!connection || !Pq().socket) return -1;
    return Pq().socket(connection);
}

// Whether the server has been silent on entry's line for longer than its bound.
bool Silent(const ServerWatch::Entry& entry, Clock::time_point now) {
    const qint64 watched =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - entry.start).count();
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(entry.socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_last_ack_recv)) {
        // A local socket: by the time alone, where the caller surely waits.
        return entry.kind == ServerWatch::Kind::Statement && watched > entry.durationMs;
    }
    const qint64 sinceReceived = info.tcpi_last_data_recv;
    const qint64 sinceSent = info.tcpi_last_data_sent;
    if (entry.kind == ServerWatch::Kind::Statement)
        return std::min({watched, sinceReceived, sinceSent}) > entry.boundMs;
    // Sent after the last answer, and still unanswered. The times are counted in the
    // kernel's ticks: a request sent in the tick its predecessor's answer came in is as
    // unanswered as one sent later (inside a transaction the program works between its
    // statements for moments, never for the bound).
    return sinceSent <= sinceReceived && std::min(watched, sinceSent) > entry.boundMs;
}

class Watcher {
  public:
    static Watcher& Instance() {
        static Watcher watcher;
        return watcher;
    }

    void Add(ServerWatch::Entry* entry) {
        bool idle = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
            idle = entries_.empty();
            entries_.push_back(entry);
        }
        // Only an idle thread waits without a time; a busy one looks again soon anyway.
        if (idle) wake_.notify_all();
    }

    void Remove(ServerWatch::Entry* entry) {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.erase(std::remove(entries_.begin(), entries_.end(), entry), entries_.end());
    }

    void Forget(int socket) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (ServerWatch::Entry* entry : entries_)
            if (entry->socket == socket) entry->socket = -1;
    }

    bool GaveUp(const ServerWatch::Entry* entry) {
        std::lock_guard<std::mutex> lock(mutex_);
        return entry->gaveUp;
    }

    ~Watcher() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

  private:
    Watcher() = default;

    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            if (entries_.empty()) {
                wake_.wait(lock);
                continue;
            }
            wake_.wait_for(lock, std::chrono::milliseconds(250));
            const Clock::time_point now = Clock::now();
            for (ServerWatch::Entry* entry : entries_) {
                if (entry->gaveUp || entry->socket < 0 || !Silent(*entry, now)) continue;
                // The waiting call sees the line end and returns; the server, when it wakes,
                // finds the line gone and rolls back whatever was under way.
                ::shutdown(entry->socket, SHUT_RDWR);
                entry->gaveUp = true;
                qCWarning(lcData, "the database server did not answer for %d s; line given up",
                          entry->boundMs / 1000);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<ServerWatch::Entry*> entries_;
    std::thread thread_;
    bool stopping_ = false;
};

}  // namespace

ServerWatch::ServerWatch(const QSqlDatabase& db, Kind kind, int boundMs, int durationMs) {
    if (!db.isOpen()) return;
    const int socket = SocketOf(db);
    if (socket < 0) return;
    entry_ = std::make_unique<Entry>();
    entry_->socket = socket;
    entry_->kind = kind;
    entry_->start = Clock::now();
    entry_->boundMs = boundMs;
    entry_->durationMs = std::max(boundMs, durationMs);
    Watcher::Instance().Add(entry_.get());
}

ServerWatch::~ServerWatch() {
    if (entry_) Watcher::Instance().Remove(entry_.get());
}

bool ServerWatch::gaveUp() const { return entry_ && Watcher::Instance().GaveUp(entry_.get()); }

bool ServerLineBroken(const QSqlDatabase& db) {
    const void* connection = ServerHandle(db);
    return connection && Pq().status && Pq().status(connection) != 0;
}

bool ServerClosedIdleLine(const QSqlDatabase& db) {
    const int socket = SocketOf(db);
    if (socket < 0) return false;
    pollfd watched{socket, POLLIN | POLLRDHUP, 0};
    if (poll(&watched, 1, 0) != 1) return false;
    if (watched.revents & (POLLHUP | POLLRDHUP | POLLERR)) return true;
    // An idle session hears nothing but notices and the like; an error is the server's
    // farewell before it closes the line.
    char first = 0;
    const ssize_t got = recv(socket, &first, 1, MSG_PEEK | MSG_DONTWAIT);
    return got == 0 || (got == 1 && first == 'E');
}

void ForgetServerLine(const QSqlDatabase& db) {
    const int socket = SocketOf(db);
    if (socket >= 0) Watcher::Instance().Forget(socket);
}

}  // namespace data
