/*
 * Keeps a session's parameters and limits and passes them to a shared pool, which is looked up on
 * first use and dropped whenever the parameters change.
 */
#include "data/session_connection.h"

namespace torvan::data {

void SessionConnection::clearParams() {
  params_.clear();
  pool_.reset();
}

void SessionConnection::setParam(std::string_view name, std::string_view value) {
  params_.setValue(name, value);
  pool_.reset();
}

ConnectionPool& SessionConnection::join() {
  if (pool_) return *pool_;
  const ServerAddress to = AddressFromParams(params_);
  pool_ = ConnectionPool::Shared(to.host, to.port);
  return *pool_;
}

void SessionConnection::open() {
  try {
    join().borrow(timeouts_);
  } catch (const RemoteError&) {
    // join() may have succeeded before borrow() failed; connected() would then report true.
    pool_.reset();
    throw;
  }
}

wire::Value SessionConnection::call(std::string_view method, std::span<const wire::Value> params) {
  return join().call(method, params, timeouts_, maxFrame_);
}

}  // namespace torvan::data
