#include "instance_server.hpp"

#include <glib-unix.h>
#include <unistd.h>

namespace shell::single_instance {
namespace {

struct TimeoutTag {
  void* server;
  int fd;
};

GSource* attach_fd(GMainContext* context, int fd, GIOCondition cond, GUnixFDSourceFunc fn, gpointer data) {
  GSource* source = g_unix_fd_source_new(fd, cond);
  g_source_set_callback(source, G_SOURCE_FUNC(fn), data, nullptr);
  g_source_attach(source, context);
  return source;
}

void destroy(GSource*& source) {
  if (source == nullptr) return;
  g_source_destroy(source);
  g_source_unref(source);
  source = nullptr;
}

}  // namespace

InstanceServer::InstanceServer(int listen_fd, Handler handler, GMainContext* context, guint peer_timeout_ms)
    : listen_fd_(listen_fd), handler_(std::move(handler)), context_(context), peer_timeout_ms_(peer_timeout_ms) {
  listen_source_ = attach_fd(context_, listen_fd_, G_IO_IN, &InstanceServer::on_listen_ready, this);
}

InstanceServer::~InstanceServer() {
  destroy(listen_source_);
  while (!connections_.empty()) drop(connections_.begin()->first);
  ::close(listen_fd_);
}

gboolean InstanceServer::on_listen_ready(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<InstanceServer*>(data);
  for (int fd; (fd = accept_same_user(self->listen_fd_)) >= 0;) {
    Connection& c = self->connections_[fd];
    c.reader = std::make_unique<PeerReader>(fd);
    c.watch = attach_fd(self->context_, fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                        &InstanceServer::on_peer_ready, self);
    c.timer = g_timeout_source_new(self->peer_timeout_ms_);
    g_source_set_callback(c.timer, &InstanceServer::on_peer_timeout, new TimeoutTag{self, fd},
                          [](gpointer tag) { delete static_cast<TimeoutTag*>(tag); });
    g_source_attach(c.timer, self->context_);
  }
  return G_SOURCE_CONTINUE;
}

gboolean InstanceServer::on_peer_ready(gint fd, GIOCondition, gpointer data) {
  auto* self = static_cast<InstanceServer*>(data);
  auto it = self->connections_.find(fd);
  if (it == self->connections_.end()) return G_SOURCE_REMOVE;
  const PeerReader::Status status = it->second.reader->pump();
  if (status == PeerReader::Status::NeedMore) return G_SOURCE_CONTINUE;
  // Out of the table before the handler runs: it may spin a nested loop in
  // which this connection's timer must not fire.
  std::unique_ptr<PeerReader> reader = std::move(it->second.reader);
  self->drop(fd);
  if (status == PeerReader::Status::Done) {
    // A handler failure must not take the running instance down with it.
    try {
      self->handler_(reader->take());
    } catch (...) {
    }
    // Acknowledged only once handled, so launches made one after the other
    // are handled in that order.
    reader->ack();
  }
  return G_SOURCE_CONTINUE;  // drop() has already destroyed this source
}

gboolean InstanceServer::on_peer_timeout(gpointer data) {
  auto* tag = static_cast<TimeoutTag*>(data);
  static_cast<InstanceServer*>(tag->server)->drop(tag->fd);
  return G_SOURCE_CONTINUE;  // destroyed by drop()
}

void InstanceServer::drop(int fd) {
  auto it = connections_.find(fd);
  if (it == connections_.end()) return;
  Connection c = std::move(it->second);
  connections_.erase(it);
  destroy(c.watch);
  destroy(c.timer);  // frees its tag; safe even from inside its own callback
}

}  // namespace shell::single_instance
