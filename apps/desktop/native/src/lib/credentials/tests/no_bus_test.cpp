// Runs with a session bus address that leads nowhere (set by ctest).
#include <gtest/gtest.h>

#include "credential_store.hpp"
#include "credential_test_support.hpp"

namespace tolvar::credentials {
namespace {

TEST(UnreachableCredentials, EveryRequestIsRefusedWithoutGivingTheValueAway) {
  CredentialStore store("io.tolvar.notes.Credential");
  testing::Replies r;
  const std::string secret = "hunter2-very-secret";
  store.load("sync-password", r.next());
  store.store("ai-api-key", secret, r.next());
  store.store("ai-api-key", "", r.next());
  ASSERT_TRUE(r.wait_all());
  const std::string why = " : le trousseau du système est injoignable ou a refusé l'opération.";
  struct Expect {
    size_t index;
    std::string text;
  } expected[] = {
      {0, "Impossible de lire l'identifiant « sync-password »" + why},
      {1, "Impossible d'enregistrer l'identifiant « ai-api-key »" + why},
      {2, "Impossible de supprimer l'identifiant « ai-api-key »" + why},
  };
  for (const auto& e : expected) {
    EXPECT_FALSE(r[e.index].ok);
    EXPECT_EQ(std::nullopt, r[e.index].value);
    EXPECT_EQ(e.text, r[e.index].error);
    EXPECT_EQ(std::string::npos, r[e.index].error.find("hunter2"));
    EXPECT_EQ(std::string::npos, r[e.index].error.find(std::to_string(secret.size())));
  }
}

}  // namespace
}  // namespace tolvar::credentials
