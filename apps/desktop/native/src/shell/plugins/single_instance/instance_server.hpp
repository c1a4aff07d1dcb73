#pragma once
// The running instance's side of the lock: serves later launches from the
// GLib main loop, so the handler always runs on the thread of that loop (the
// main thread for the default context) and never blocks it on a slow peer.
#include <glib.h>

#include <functional>
#include <map>
#include <memory>

#include "instance_socket.hpp"

namespace shell::single_instance {

class InstanceServer {
 public:
  using Handler = std::function<void(LaunchMessage)>;

  // Takes ownership of `listen_fd` (from acquire_or_forward). A connection that
  // has not delivered a whole message within `peer_timeout_ms` is dropped.
  InstanceServer(int listen_fd, Handler handler, GMainContext* context = nullptr,
                 guint peer_timeout_ms = 10000);
  ~InstanceServer();
  InstanceServer(const InstanceServer&) = delete;
  InstanceServer& operator=(const InstanceServer&) = delete;

 private:
  struct Connection {
    std::unique_ptr<PeerReader> reader;
    GSource* watch = nullptr;
    GSource* timer = nullptr;
  };

  static gboolean on_listen_ready(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_peer_ready(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_peer_timeout(gpointer data);
  void drop(int fd);

  int listen_fd_;
  Handler handler_;
  GMainContext* context_;
  guint peer_timeout_ms_;
  GSource* listen_source_ = nullptr;
  std::map<int, Connection> connections_;
};

}  // namespace shell::single_instance
