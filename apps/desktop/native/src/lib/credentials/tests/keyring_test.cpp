// Runs under with-keyring.sh: a private session bus with an unlocked gnome-keyring.
#include <glib.h>
#include <gtest/gtest.h>

#include "credential_store.hpp"
#include "credential_test_support.hpp"

namespace tolvar::credentials {
namespace {

using testing::Replies;

const char* const kSchema = "io.tolvar.notes.Credential";

TEST(KeyringCredentials, StoreLoadReplaceAndClear) {
  CredentialStore store(kSchema);
  Replies r;
  const std::string key = "sk-ant-clé-🔑-0123456789";
  store.load("ai-api-key", r.next());                // 0: nothing yet
  store.store("ai-api-key", key, r.next());          // 1
  store.load("ai-api-key", r.next());                // 2: the same text
  store.store("sync-password", "mot de passe", r.next());  // 3: another account
  store.store("ai-api-key", "replaced", r.next());   // 4
  store.load("ai-api-key", r.next());                // 5
  store.load("sync-password", r.next());             // 6: untouched by the other account
  store.store("ai-api-key", "", r.next());           // 7: empty removes
  store.load("ai-api-key", r.next());                // 8
  store.store("ai-api-key", "", r.next());           // 9: removing an absent entry is no error
  store.store("never-stored", "", r.next());         // 10
  ASSERT_TRUE(r.wait_all());

  for (size_t i = 0; i <= 10; ++i) EXPECT_TRUE(r[i].ok) << i << ": " << r[i].error;
  EXPECT_EQ(std::nullopt, r[0].value);
  EXPECT_EQ(key, r[2].value);
  EXPECT_EQ("replaced", r[5].value);
  EXPECT_EQ("mot de passe", r[6].value);
  EXPECT_EQ(std::nullopt, r[8].value);
  // Replies come off the caller's thread, in request order.
  for (auto id : r.threads()) EXPECT_NE(std::this_thread::get_id(), id);
  std::vector<size_t> in_order(11);
  for (size_t i = 0; i < in_order.size(); ++i) in_order[i] = i;
  EXPECT_EQ(in_order, r.order());
}

TEST(KeyringCredentials, AValueHoldingANulIsStoredWhole) {
  CredentialStore store(kSchema);
  Replies r;
  const std::string cut("avant\0apr\xc3\xa8s", 12);
  ASSERT_EQ(12u, cut.size());
  store.store("sync-password", cut, r.next());
  store.load("sync-password", r.next());
  store.store("sync-password", std::string("\0", 1), r.next());  // a lone NUL is a value, not a removal
  store.load("sync-password", r.next());
  ASSERT_TRUE(r.wait_all());
  EXPECT_TRUE(r[0].ok) << r[0].error;
  EXPECT_EQ(cut, r[1].value);
  EXPECT_TRUE(r[2].ok) << r[2].error;
  EXPECT_EQ(std::string("\0", 1), r[3].value);
}

TEST(KeyringCredentials, ValuesStoredByEarlierVersionsStillRead) {
  // Earlier versions stored the text form; reading now takes the bytes with their length.
  gchar* out = nullptr;
  gint status = 1;
  ASSERT_TRUE(g_spawn_command_line_sync(
      "sh -c 'printf %s \"mot de passe été\" | secret-tool store --label=x xdg:schema io.tolvar.notes.Credential account ai-api-key'",
      &out, nullptr, &status, nullptr));
  g_free(out);
  ASSERT_EQ(0, status);
  CredentialStore store(kSchema);
  Replies r;
  store.load("ai-api-key", r.next());
  store.store("ai-api-key", "", r.next());
  ASSERT_TRUE(r.wait_all());
  EXPECT_EQ("mot de passe été", r[0].value);
}

TEST(KeyringCredentials, WritesOfOneAccountKeepTheirOrder) {
  CredentialStore store(kSchema);
  Replies r;
  const int n = 40;
  for (int i = 0; i < n; ++i) store.store("sync-password", i == 25 ? "" : "v" + std::to_string(i), r.next());
  store.load("sync-password", r.next());
  ASSERT_TRUE(r.wait_all());
  for (int i = 0; i < n; ++i) EXPECT_TRUE(r[i].ok) << r[i].error;
  EXPECT_EQ("v" + std::to_string(n - 1), r[n].value);
}

// libsecret takes names as C strings: "a\0b" would reach the entry of "a" and be reported as stored.
TEST(KeyringCredentials, NamesHoldingANulAreRefusedAndReachNoOtherEntry) {
  const std::string nul_account("a\0b", 3);
  const std::string shown_account = "« a\\0b »";
  const std::string why = " : le nom contient un caractère nul, refusé.";
  CredentialStore store(kSchema);
  Replies r;
  store.store("a", "valeur de a", r.next());          // 0
  store.store(nul_account, "écrasé ?", r.next());     // 1
  store.store(nul_account, "", r.next());             // 2: nor removed through it
  store.load(nul_account, r.next());                  // 3
  store.load("a", r.next());                          // 4
  CredentialStore nul_service(std::string("io.tolvar.notes.Credential\0x", 28));
  nul_service.store("a", "écrasé ?", r.next());       // 5
  nul_service.load("a", r.next());                    // 6
  ASSERT_TRUE(r.wait_all());
  EXPECT_TRUE(r[0].ok) << r[0].error;
  struct Refusal {
    size_t reply;
    std::string error;
  } refusals[] = {
      {1, "Impossible d'enregistrer l'identifiant " + shown_account + why},
      {2, "Impossible de supprimer l'identifiant " + shown_account + why},
      {3, "Impossible de lire l'identifiant " + shown_account + why},
      {5, "Impossible d'enregistrer l'identifiant « a »" + why},
      {6, "Impossible de lire l'identifiant « a »" + why},
  };
  for (const auto& f : refusals) {
    EXPECT_FALSE(r[f.reply].ok) << f.reply;
    EXPECT_EQ(f.error, r[f.reply].error) << f.reply;
    EXPECT_EQ(std::nullopt, r[f.reply].value) << f.reply;
  }
  EXPECT_TRUE(r[4].ok) << r[4].error;
  EXPECT_EQ("valeur de a", r[4].value);
  store.store("a", "", r.next());
  ASSERT_TRUE(r.wait_all());
}

// Bytes another program stored that are no UTF-8 text: unreadable, never repaired into another value.
TEST(KeyringCredentials, AStoredValueThatIsNotTextIsReportedUnreadable) {
  gchar* out = nullptr;
  gint status = 1;
  ASSERT_TRUE(g_spawn_command_line_sync(
      "sh -c 'printf \"cl\\351\\377\" | secret-tool store --label=x xdg:schema io.tolvar.notes.Credential account sync-password'",
      &out, nullptr, &status, nullptr));
  g_free(out);
  ASSERT_EQ(0, status);
  CredentialStore store(kSchema);
  Replies r;
  store.load("sync-password", r.next());
  store.store("sync-password", "", r.next());
  ASSERT_TRUE(r.wait_all());
  EXPECT_FALSE(r[0].ok);
  EXPECT_EQ(std::nullopt, r[0].value);
  EXPECT_EQ("Impossible de lire l'identifiant « sync-password » : la valeur enregistrée n'est pas un texte lisible "
            "(UTF-8 invalide).",
            r[0].error);
  EXPECT_TRUE(r[1].ok) << r[1].error;
}

TEST(KeyringCredentials, EntriesOfOtherProgramsAreNotOurs) {
  // Another program's entry with the same attribute but no schema of ours.
  gchar* out = nullptr;
  gint status = 1;
  ASSERT_TRUE(g_spawn_command_line_sync(
      "sh -c 'printf %s foreign | secret-tool store --label=other account ai-api-key'", &out, nullptr, &status,
      nullptr));
  g_free(out);
  ASSERT_EQ(0, status);
  CredentialStore store(kSchema);
  Replies r;
  store.store("ai-api-key", "", r.next());
  store.load("ai-api-key", r.next());
  ASSERT_TRUE(r.wait_all());
  EXPECT_TRUE(r[1].ok);
  EXPECT_EQ(std::nullopt, r[1].value);
  // Our removal left the other program's entry alone.
  ASSERT_TRUE(g_spawn_command_line_sync("secret-tool lookup account ai-api-key", &out, nullptr, &status, nullptr));
  EXPECT_STREQ("foreign", out);
  g_free(out);
}

TEST(KeyringCredentials, AStoreDestroyedWithWorkQueuedStillServesIt) {
  Replies r;
  {
    CredentialStore store(kSchema);
    store.store("ai-api-key", "last words", r.next());
  }
  CredentialStore again(kSchema);
  again.load("ai-api-key", r.next());
  ASSERT_TRUE(r.wait_all());
  EXPECT_EQ("last words", r[1].value);
  again.store("ai-api-key", "", r.next());
  ASSERT_TRUE(r.wait_all());
}

}  // namespace
}  // namespace tolvar::credentials
