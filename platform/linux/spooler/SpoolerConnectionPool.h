#pragma once
// Connections to the CUPS server kept for reuse (Linux only). Opening a connection costs the
// server an accept and a new client; a print server sending many small jobs spends more on that
// than on the jobs, so every spooler keeps the connections its calls are done with.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "spooler/SpoolerConnection.h"

namespace platform::spooler {

class ConnectionPool;

// One connection taken from a pool for a call or a document; handed back when it goes, unless
// it was discarded.
class PooledConnection {
 public:
  PooledConnection() = default;
  PooledConnection(PooledConnection&&) noexcept = default;
  PooledConnection& operator=(PooledConnection&& other) noexcept;
  ~PooledConnection();

  http_t* get() const { return http_.get(); }
  explicit operator bool() const { return http_ != nullptr; }
  // True when the connection was kept from an earlier call (it may have broken since).
  bool Reused() const { return reused_; }
  // Closes the connection instead of keeping it: a request on it was cut off or failed, so what
  // the server sends next on it cannot be trusted.
  void Discard() { http_.reset(); }

 private:
  friend class ConnectionPool;
  PooledConnection(std::shared_ptr<ConnectionPool> pool, Server server, HttpPtr http, bool reused)
      : pool_(std::move(pool)),
        server_(std::move(server)),
        http_(std::move(http)),
        reused_(reused) {}
  void GiveBack();

  std::shared_ptr<ConnectionPool> pool_;
  Server server_;
  HttpPtr http_;
  bool reused_ = false;
};

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  static std::shared_ptr<ConnectionPool> Make() {
    return std::shared_ptr<ConnectionPool>(new ConnectionPool());
  }

  // A connection to `server`: a kept one that the server has not closed, else a new one;
  // SpoolerUnreachable when the server cannot be reached.
  Result<PooledConnection> Acquire(const Server& server);

  // A fresh connection, never a kept one.
  Result<PooledConnection> AcquireNew(const Server& server);

  // Connections are kept this long unused; an older one is closed rather than reused, so a
  // request never races the server closing a connection it has let sit.
  static constexpr std::chrono::seconds kKeepIdle{20};
  // At most this many unused connections are kept (one per thread that uses the spooler is the
  // usual need).
  static constexpr std::size_t kMaxIdle = 2;

 private:
  ConnectionPool() = default;
  friend class PooledConnection;
  void Keep(const Server& server, HttpPtr http);

  struct Idle {
    Server server;
    HttpPtr http;
    std::chrono::steady_clock::time_point since;
  };
  std::mutex mutex_;
  std::vector<Idle> idle_;
};

// Sends the request `makeRequest` builds on a pooled connection and returns the server's answer;
// cupsLastError() holds its status (the answer is null when none came). When a kept connection
// turns out to be broken the request is sent once more on a new connection, so only requests that
// may be repeated belong here (queries, cancels). The error only when the server could not be
// reached at all.
Result<IppPtr> Query(ConnectionPool& pool, const Server& server,
                     const std::function<ipp_t*()>& makeRequest, const char* resource);

// Query with the status checked: the error of the status (`what` names the action) when the
// server could not be asked or answered with an error.
Result<IppPtr> CheckedQuery(ConnectionPool& pool, const Server& server,
                            const std::function<ipp_t*()>& makeRequest, const char* resource,
                            const std::string& what);

}  // namespace platform::spooler
