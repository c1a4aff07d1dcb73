// save_pdf with the dialog behind a stand-in: the user's answer is given by each test.
#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "save_pdf.hpp"

namespace fs = std::filesystem;
using shell::Json;
using shell::dialog::Receiver;
using shell::dialog::SaveDialogOptions;
using shell::dialog::SavePath;
using namespace tolvar;

namespace {

// What came back through the responder: done tells a missing answer from a refusal, ok whether the
// command resolved, and text holds the result, such as "true", or the error.
struct Answer {
  bool done = false;
  bool ok = false;
  std::string text;
};

// What the user does in the dialog: answer with a path, cancel, or the dialog never runs.
struct FakeDialog {
  enum Kind { Path, Url, Cancel, NeverRuns } kind = Cancel;
  std::string value;
  int asked = 0;
  SaveDialogOptions seen;

  // The returned function captures this, so the FakeDialog has to outlive the command; asked and
  // seen record the call for the test to check afterwards.
  AskSavePath ask() {
    return [this](SaveDialogOptions options) {
      ++asked;
      seen = options;
      // The kinds exclude each other, so at most one value is sent, and it is already in the
      // channel when save_pdf gets the receiving end.
      auto [sender, receiver] = shell::dialog::one_shot<std::optional<SavePath>>();
      if (kind == Path) sender.send(SavePath{value, false});
      if (kind == Url) sender.send(SavePath{value, true});
      if (kind == Cancel) sender.send(std::nullopt);
      // A structured binding is not moved implicitly on return, hence the std::move.
      return std::move(receiver);  // NeverRuns: the sender goes away unsent
    };
  }
};

// Gives each test an empty folder of its own and runs save_pdf inside the test process. There is
// no running main loop, so run() turns the default main context by hand until the answer arrives.
class SavePdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep parallel runs apart; the removal that follows clears
    // what a crashed run with the same id may have left.
    dir_ = fs::temp_directory_path() / ("tolvar-save-pdf-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the command as the dispatcher would and waits for its answer, turning the main loop meanwhile.
  Answer run(Json args, FakeDialog& dialog) {
    Answer answer;
    shell::Invocation call;
    call.key = call.command = "save_pdf";
    call.args = std::move(args);
    call.responder = shell::Responder([&answer](bool ok, std::string text) {
      answer = {true, ok, std::move(text)};
    });
    // A throw and a rejection through the responder end in the same Answer, so the tests need not
    // know which way the command refused.
    try {
      save_pdf(call, dialog.ask());
    } catch (const std::exception& e) {
      call.responder.reject(e.what());  // as the dispatcher's task does
    }
    call = {};  // only the command's own copies of the responder remain
    // The iterations do not block, so the deadline is looked at even when no source is ready; a
    // blocking turn could wait for ever on a command that does not answer.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answer.done && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(answer.done) << "no answer";
    return answer;
  }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted to be comparable with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

Json pdf(const std::string& body = "%PDF-1.3 corps") {
  Json list = Json::array();
  // The unsigned char matters: the byte \xff goes in as 255, while through a signed char it would
  // become -1, which the command refuses.
  for (unsigned char c : body) list.push_back(c);
  return list;
}

TEST_F(SavePdfTest, WritesExactlyTheBytesAndAnswersTrue) {
  FakeDialog dialog{FakeDialog::Path, (dir_ / "Réunion d'été.pdf").string()};
  // The length 7 counts \0, \xff, \x80 and the four characters of " fin". Without it the second
  // part would end at its leading NUL and be empty, and the bytes that are not text would go
  // untested.
  std::string body = std::string("%PDF-1.3\n") + std::string("\0\xff\x80 fin", 7);
  Answer a = run({{"defaultName", "Réunion d'été.pdf"}, {"data", pdf(body)}}, dialog);
  EXPECT_TRUE(a.ok) << a.text;
  EXPECT_EQ(a.text, "true");
  EXPECT_EQ(read(dir_ / "Réunion d'été.pdf"), body);
  // the proposed name arrives unchanged, with the one PDF filter
  EXPECT_EQ(dialog.seen.default_name, "Réunion d'été.pdf");
  // An ASSERT, because the next lines index filters[0] and must not run on an empty list.
  ASSERT_EQ(dialog.seen.filters.size(), 1u);
  EXPECT_EQ(dialog.seen.filters[0].name, "PDF");
  EXPECT_EQ(dialog.seen.filters[0].extensions, std::vector<std::string>{"pdf"});
  EXPECT_EQ(dialog.seen.default_extension, "pdf");  // "rapport" typed in the dialog is saved as rapport.pdf
}

TEST_F(SavePdfTest, CancelAnswersFalseAndCreatesNothing) {
  FakeDialog dialog{FakeDialog::Cancel};
  Answer a = run({{"defaultName", "a.pdf"}, {"data", pdf()}}, dialog);
  // Cancelling is an ordinary answer, not an error: the command resolves, with false.
  EXPECT_TRUE(a.ok);
  EXPECT_EQ(a.text, "false");
  EXPECT_TRUE(entries().empty());
}

TEST_F(SavePdfTest, ReplacingALongerFileLeavesOnlyTheNewBytesAndKeepsItsMode) {
  fs::path target = dir_ / "plan.pdf";
  // 10000 old bytes against 10 new ones: a write in place that forgot to truncate would leave a
  // tail of x and fail the comparison below.
  std::ofstream(target, std::ios::binary) << std::string(10000, 'x');
  ::chmod(target.c_str(), 0640);
  FakeDialog dialog{FakeDialog::Path, target.string()};
  Answer a = run({{"defaultName", "plan.pdf"}, {"data", pdf("%PDF-court")}}, dialog);
  EXPECT_EQ(a.text, "true");
  EXPECT_EQ(read(target), "%PDF-court");
  // 0640 differs from the 0644 a new file gets under the common umask 022, so a replacement that
  // did not carry the old mode over would show here.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::mask, fs::perms(0640));
  EXPECT_EQ(entries(), std::vector<std::string>{"plan.pdf"});  // no temporary file left behind
}

TEST_F(SavePdfTest, ALinkIsSavedThroughToTheFileItNames) {
  fs::path real = dir_ / "vrai.pdf";
  std::ofstream(real) << "ancien";
  fs::create_symlink(real, dir_ / "lien.pdf");
  FakeDialog dialog{FakeDialog::Path, (dir_ / "lien.pdf").string()};
  EXPECT_EQ(run({{"defaultName", "lien.pdf"}, {"data", pdf()}}, dialog).text, "true");
  // Renaming a new file over the chosen path would replace the link itself and fail this check;
  // the next one shows that the bytes reached vrai.pdf.
  EXPECT_TRUE(fs::is_symlink(dir_ / "lien.pdf"));
  EXPECT_EQ(read(real), "%PDF-1.3 corps");
}

TEST_F(SavePdfTest, AFileUrlIsConvertedAndOtherUrlsFailWithTheConversionText) {
  // The %20 has to be decoded: the file read back below is "avec espace.pdf", with a real space.
  FakeDialog local{FakeDialog::Url, "file://" + dir_.string() + "/avec%20espace.pdf"};
  EXPECT_EQ(run({{"defaultName", "x.pdf"}, {"data", pdf()}}, local).text, "true");
  EXPECT_EQ(read(dir_ / "avec espace.pdf"), "%PDF-1.3 corps");

  FakeDialog remote{FakeDialog::Url, "smb://serveur/partage/x.pdf"};
  Answer a = run({{"defaultName", "x.pdf"}, {"data", pdf()}}, remote);
  EXPECT_FALSE(a.ok);
  // Only the URL is looked for, so the wording around it is free to change.
  EXPECT_NE(a.text.find("smb://serveur/partage/x.pdf"), std::string::npos) << a.text;
}

TEST_F(SavePdfTest, ADialogThatNeverRanFailsWithTheClosedChannelText) {
  FakeDialog dialog{FakeDialog::NeverRuns};
  Answer a = run({{"defaultName", "a.pdf"}, {"data", pdf()}}, dialog);
  EXPECT_FALSE(a.ok);
  // Unlike Cancel, which sends an empty value and answers false, a sender destroyed unsent closes
  // the channel, and that must reach the page as an error.
  EXPECT_EQ(a.text, "receiving on a closed channel");
}

TEST_F(SavePdfTest, WriteFailuresNameThePathAndTheSystemsReason) {
  struct Case {
    fs::path target;
    std::string reason;
  };
  fs::create_directories(dir_ / "dossier.pdf");
  // ENOENT comes from the parent folder that does not exist, EISDIR from the folder standing where
  // the file should go. The reasons are asked of strerror because their wording belongs to the
  // system.
  for (const Case& c : {Case{dir_ / "absent" / "a.pdf", std::strerror(ENOENT)}, Case{dir_ / "dossier.pdf", std::strerror(EISDIR)}}) {
    FakeDialog dialog{FakeDialog::Path, c.target.string()};
    Answer a = run({{"defaultName", "a.pdf"}, {"data", pdf()}}, dialog);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text, "Impossible d'enregistrer le PDF « " + c.target.string() + " » : " + c.reason);
  }
  // Neither the absent parent nor a temporary file may have been created by the failed attempts.
  EXPECT_EQ(entries(), std::vector<std::string>{"dossier.pdf"});
}

TEST_F(SavePdfTest, AWriteThatFailsHalfwayLeavesThePreviousFileWhole) {
  fs::path target = dir_ / "rapport.pdf";
  std::ofstream(target) << "%PDF-ancienne version";
  // A file-size limit makes the write fail part of the way through, whoever runs the test.
  signal(SIGXFSZ, SIG_IGN);
  rlimit before;
  getrlimit(RLIMIT_FSIZE, &before);
  // Only the soft limit is lowered, since an ordinary process could not raise a lowered hard limit
  // again.
  rlimit small = before;
  // The document is 5 + 20000 = 20005 bytes, so the write crosses 4096 and fails. SIGXFSZ is
  // ignored above because by default it ends the process; once ignored, the write reports EFBIG
  // instead.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  FakeDialog dialog{FakeDialog::Path, target.string()};
  Answer a = run({{"defaultName", "rapport.pdf"}, {"data", pdf("%PDF-" + std::string(20000, 'n'))}}, dialog);
  // Put back before the checks, as the limit holds for the whole process and would also hit the
  // tests that follow.
  setrlimit(RLIMIT_FSIZE, &before);
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.text.find(std::strerror(EFBIG)), std::string::npos) << a.text;
  EXPECT_EQ(read(target), "%PDF-ancienne version");
  EXPECT_EQ(entries(), std::vector<std::string>{"rapport.pdf"});
}

TEST_F(SavePdfTest, BadArgumentsAreRefusedBeforeTheDialogOpens) {
  struct Case {
    Json args;
    std::string error;
  };
  const std::string data = "invalid args `data` for command `save_pdf`: ";
  // The elements are checked before the content: the list 37, -1 is no PDF either, yet its error
  // names the -1. Only well-formed bytes get as far as kNotAPdf, which also answers an empty list.
  const Case cases[] = {
      {{{"defaultName", "a.pdf"}, {"data", {37, 80, 68, 70, 45, 256}}}, data + "invalid value: integer `256`, expected an integer from 0 to 255"},
      {{{"defaultName", "a.pdf"}, {"data", {37, -1}}}, data + "invalid value: integer `-1`, expected an integer from 0 to 255"},
      {{{"defaultName", "a.pdf"}, {"data", {37, 1.5}}}, data + "invalid value: floating point `1.5`, expected an integer from 0 to 255"},
      {{{"defaultName", "a.pdf"}, {"data", {"%"}}}, data + "invalid value: string \"%\", expected an integer from 0 to 255"},
      {{{"defaultName", "a.pdf"}, {"data", "%PDF-"}}, data + "invalid type: string \"%PDF-\", expected a sequence of bytes"},
      {{{"defaultName", "a.pdf"}}, data + "command save_pdf missing required key data"},
      {{{"data", pdf()}}, "invalid args `defaultName` for command `save_pdf`: command save_pdf missing required key defaultName"},
      {{{"defaultName", 3}, {"data", pdf()}}, "invalid args `defaultName` for command `save_pdf`: invalid type: integer `3`, expected a string"},
      {{{"defaultName", "a.pdf"}, {"data", pdf("<html>")}}, kNotAPdf},
      {{{"defaultName", "a.pdf"}, {"data", Json::array()}}, kNotAPdf},
  };
  for (const Case& c : cases) {
    // The dialog is ready to give a usable path, so a check made too late would show twice: in
    // asked, and as a file in the folder at the end.
    FakeDialog dialog{FakeDialog::Path, (dir_ / "a.pdf").string()};
    Answer a = run(c.args, dialog);
    EXPECT_FALSE(a.ok) << c.args.dump();
    EXPECT_EQ(a.text, c.error) << c.args.dump();
    EXPECT_EQ(dialog.asked, 0) << c.args.dump();
  }
  EXPECT_TRUE(entries().empty());
}

}  // namespace
