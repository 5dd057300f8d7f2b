/*
 * Maps each login name to one peer and routes frames to it, asking the relay, if one is set, about
 * names that are not here. The map holds weak pointers, so it does not keep a connection alive.
 * Methods lock the map, take a shared_ptr and call the peer or relay after unlocking. relay_ is
 * read without the lock, so it has to be set before connections share the hub.
 */
#include "push/hub.h"

#include "push/frames.h"
#include "push/relay.h"

namespace torvan::push {

LoginOutcome Hub::Login(const std::string& name, const std::shared_ptr<Peer>& peer) {
  std::shared_ptr<Peer> previous;
  {
    std::lock_guard lock(mutex_);
    auto it = users_.find(name);
    if (it == users_.end()) {
      // Only a new name counts against the limit; taking over a name already present works on a
      // full hub.
      if (users_.size() >= maxUsers_) return LoginOutcome::Full;
      users_.emplace(name, peer);
    } else {
      previous = it->second.lock();
      it->second = peer;
    }
  }
  // A peer that logs in again under its own name must not be closed by its own login.
  if (previous && previous != peer) previous->CloseByServer(std::string(kCloseConnect));
  if (relay_) relay_->Claim(name);
  return LoginOutcome::Ok;
}

void Hub::Logout(const std::string& name, const Peer* peer) {
  {
    std::lock_guard lock(mutex_);
    auto it = users_.find(name);
    if (it == users_.end()) return;
    auto held = it->second.lock();
    // A displaced link logs out after its successor has taken the name, and must not remove it. An
    // expired entry may be erased by whoever calls.
    if (held && held.get() != peer) return;
    users_.erase(it);
  }
  if (relay_) relay_->Release(name);
}

SendOutcome Hub::DeliverHere(std::string_view receiver, std::string frame) {
  std::shared_ptr<Peer> peer;
  {
    std::lock_guard lock(mutex_);
    auto it = users_.find(receiver);
    if (it != users_.end()) peer = it->second.lock();
  }
  if (!peer) return SendOutcome::NoName;
  return peer->Deliver(std::move(frame)) ? SendOutcome::Ok : SendOutcome::Fail;
}

SendOutcome Hub::Send(std::string_view receiver, std::string frame) {
  if (!relay_) return DeliverHere(receiver, std::move(frame));
  // The frame is needed again when the name is not here.
  const SendOutcome here = DeliverHere(receiver, frame);
  // Fail means the name is here but its peer refused the frame, so it is not forwarded.
  if (here != SendOutcome::NoName) return here;
  return relay_->Forward(receiver, frame) ? SendOutcome::Ok : SendOutcome::NoName;
}

void Hub::CloseHere(std::string_view name) {
  std::shared_ptr<Peer> peer;
  {
    std::lock_guard lock(mutex_);
    auto it = users_.find(name);
    if (it == users_.end()) return;
    peer = it->second.lock();
    // The name is another server's now: leaving does not release it.
    users_.erase(it);
  }
  if (peer) peer->CloseByServer(std::string(kCloseConnect));
}

std::size_t Hub::Users() const {
  std::lock_guard lock(mutex_);
  // Counts entries, including one whose peer is gone but has not been logged out.
  return users_.size();
}

}  // namespace torvan::push
