#include "spooler/SpoolerConnectionPool.h"

#include <poll.h>

#include <algorithm>

namespace platform::spooler {
namespace {

// A kept connection is sound when it waits for our next request and the server has sent nothing
// on it: a readable idle connection means the server closed it (cupsd stopped, restarted or
// timed the client out).
bool StillSound(http_t* http) {
  if (httpGetState(http) != HTTP_STATE_WAITING) return false;
  int fd = httpGetFd(http);
  if (fd < 0) return false;
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  return poll(&p, 1, 0) == 0;
}

}  // namespace

PooledConnection& PooledConnection::operator=(PooledConnection&& other) noexcept {
  if (this != &other) {
    GiveBack();
    pool_ = std::move(other.pool_);
    server_ = std::move(other.server_);
    http_ = std::move(other.http_);
    reused_ = other.reused_;
  }
  return *this;
}

PooledConnection::~PooledConnection() {
  GiveBack();
}

void PooledConnection::GiveBack() {
  if (pool_ && http_) pool_->Keep(server_, std::move(http_));
  http_.reset();
  pool_.reset();
}

Result<PooledConnection> ConnectionPool::Acquire(const Server& server) {
  const auto now = std::chrono::steady_clock::now();
  std::vector<HttpPtr> closing;  // closed outside the lock
  HttpPtr found;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    while (!idle_.empty() && !found) {
      Idle entry = std::move(idle_.back());
      idle_.pop_back();
      if (entry.server == server && now - entry.since < kKeepIdle && StillSound(entry.http.get()))
        found = std::move(entry.http);
      else
        closing.push_back(std::move(entry.http));
    }
  }
  if (found) return PooledConnection(shared_from_this(), server, std::move(found), true);
  return AcquireNew(server);
}

Result<PooledConnection> ConnectionPool::AcquireNew(const Server& server) {
  Result<HttpPtr> http = Connect(server);
  if (!http) return http.error();
  return PooledConnection(shared_from_this(), server, std::move(*http), false);
}

void ConnectionPool::Keep(const Server& server, HttpPtr http) {
  HttpPtr surplus;
  std::lock_guard<std::mutex> lock(mutex_);
  if (httpGetState(http.get()) != HTTP_STATE_WAITING) return;  // closed as `http` goes
  idle_.push_back(Idle{server, std::move(http), std::chrono::steady_clock::now()});
  if (idle_.size() > kMaxIdle) {
    surplus = std::move(idle_.front().http);
    idle_.erase(idle_.begin());
  }
}

Result<IppPtr> Query(ConnectionPool& pool, const Server& server,
                     const std::function<ipp_t*()>& makeRequest, const char* resource) {
  Result<PooledConnection> connection = pool.Acquire(server);
  for (;;) {
    if (!connection) return connection.error();
    IppPtr response(cupsDoRequest(connection->get(), makeRequest(), resource));
    if (response) return response;
    // No answer at all: the connection is broken. A kept one may have broken while it waited;
    // a new one that fails tells the truth.
    connection->Discard();
    if (!connection->Reused()) return IppPtr();
    connection = pool.AcquireNew(server);
  }
}

Result<IppPtr> CheckedQuery(ConnectionPool& pool, const Server& server,
                            const std::function<ipp_t*()>& makeRequest, const char* resource,
                            const std::string& what) {
  Result<IppPtr> response = Query(pool, server, makeRequest, resource);
  if (!response) return response;
  if (!*response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
    return LastStatusError(server, what);
  return response;
}

}  // namespace platform::spooler
