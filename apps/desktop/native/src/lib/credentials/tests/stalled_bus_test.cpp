// A session bus that takes the connection and never says a word: what a display without a session bus
// can lead to, when the bus library waits for an answer that never comes. Every request must still be
// answered, with a French text, and the store must go away without waiting for the stuck call.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "credential_store.hpp"
#include "credential_test_support.hpp"

namespace tolvar::credentials {
namespace {

// Listens without ever accepting: the kernel completes each connection, nothing is ever read or written.
class SilentBus {
 public:
  SilentBus() {
    char dir[] = "/tmp/tolvar-silent-bus-XXXXXX";
    dir_ = mkdtemp(dir);
    path_ = dir_ + "/bus";
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 64) != 0) std::abort();
  }
  ~SilentBus() {
    close(fd_);
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  std::string address() const { return "unix:path=" + path_; }

 private:
  std::string dir_, path_;
  int fd_ = -1;
};

TEST(StalledCredentials, EveryRequestIsAnsweredInTimeAndTheStoreStillGoesAway) {
  SilentBus bus;
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  unsetenv("DISPLAY");
  testing::Replies r;
  const std::string late = " : le trousseau du système n'a pas répondu à temps.";
  {
    CredentialStore store("io.tolvar.notes.Credential", std::chrono::milliseconds(300));
    store.load("sync-password", r.next());            // 0: stuck on the silent bus
    store.store("ai-api-key", "clé-secrète", r.next());  // 1: queued behind it
    ASSERT_TRUE(r.wait_all());
    // While the first call is still stuck, a later request does not queue behind it.
    store.store("ai-api-key", "", r.next());  // 2
    store.load("ai-api-key", r.next());       // 3
    ASSERT_TRUE(r.wait_all());
  }  // leaving the scope must not wait for the stuck call
  const std::string expected[] = {
      "Impossible de lire l'identifiant « sync-password »" + late,
      "Impossible d'enregistrer l'identifiant « ai-api-key »" + late,
      "Impossible de supprimer l'identifiant « ai-api-key »" + late,
      "Impossible de lire l'identifiant « ai-api-key »" + late,
  };
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FALSE(r[i].ok) << i;
    EXPECT_EQ(std::nullopt, r[i].value) << i;
    EXPECT_EQ(expected[i], r[i].error) << i;
    EXPECT_EQ(std::string::npos, r[i].error.find("clé-secrète")) << i;
  }
  // Answered in the order asked.
  EXPECT_EQ((std::vector<size_t>{0, 1, 2, 3}), r.order());
}

}  // namespace
}  // namespace tolvar::credentials
