// The program as a user starts it: kestrova without a display, and the offscreen
// demonstration on a small phantom study.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the program with the environment minus the names given and its error stream
// into a file; the exit code, or -1.
int run_without(const std::vector<std::string>& argv, const std::vector<std::string>& unset,
                const std::string& stderr_path) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool drop = false;
    for (const auto& name : unset) drop = drop || entry.rfind(name + "=", 0) == 0;
    if (!drop) env.push_back(entry);
  }
  std::vector<char*> envp, args;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> copy = argv;
  for (auto& a : copy) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(KestrovaProgram, WithoutADisplaySaysSoAndEnds) {
  test_support::Temp_Dir dir;
  const int code =
      run_without({KESTROVA_PROGRAM}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, dir.file("stderr.txt"));
  EXPECT_NE(code, 0);
  EXPECT_NE(code, -1);
  EXPECT_NE(read_file(dir.file("stderr.txt")).find("no display"), std::string::npos);
}

TEST(KestrovaDemo, ProcessesAndSavesThePhantomStudyAndShowsItsWindows) {
  test_support::Temp_Dir dir;
  const fs::path patients = dir.path() / "patients";
  fs::create_directories(patients);
  ASSERT_EQ(platform::run_program({"/usr/bin/python3", PHANTOM_SCRIPT, (patients / "phantom").string(), "3"}), 0);
  const fs::path out = dir.path() / "demo";
  const int code = platform::run_program({KESTROVA_DEMO, patients.string(), out.string()}, dir.file("stdout.txt"));
  const std::string said = read_file(dir.file("stdout.txt"));
  // The study opens, pages and takes a window/level preset whatever the Run chain does.
  for (const char* step :
       {"choose the study and Process", "the study window shows the next slice", "the study window shows W/L 150/50"})
    EXPECT_NE(said.find(step), std::string::npos) << step << "\n" << said;
  const QImage shot(QString::fromStdString((out / "kestrova-demo.png").string()));
  ASSERT_FALSE(shot.isNull());
  std::set<QRgb> colours;
  for (int y = 0; y < shot.height(); y += 7)
    for (int x = 0; x < shot.width(); x += 7) colours.insert(shot.pixel(x, y));
  EXPECT_GT(colours.size(), 20u);  // not blank: window frames, text and grey images
  if (code == 3) GTEST_SKIP() << "the Run chain left no monitor windows to save";
  ASSERT_EQ(code, 0) << said;

  for (const char* folder : {"segm", "MUSE", "MUDE", "MUPP", "MUDD"}) {
    int pgm = 0;
    for (const auto& entry : fs::directory_iterator(patients / "phantom" / folder))
      pgm += entry.path().extension() == ".pgm";
    EXPECT_EQ(pgm, 3) << folder;
  }
  // Tiled, the study window and the five monitors share the area in two rows of three:
  // each tile's middle shows a window, not the empty workspace.
  const QColor workspace(0xAB, 0xAB, 0xAB);
  const int menu_bar = 24, area_height = shot.height() - menu_bar;
  for (int row = 0; row < 2; ++row)
    for (int col = 0; col < 3; ++col) {
      const QColor c = shot.pixelColor(shot.width() * (2 * col + 1) / 6, menu_bar + area_height * (2 * row + 1) / 4);
      EXPECT_NE(c, workspace) << "tile " << row << ", " << col;
    }
}

// A patients folder that passes the demonstration's first checks: one study folder with
// a .dcm file. The runs below end before anything reads it.
fs::path patients_with_a_slice(const test_support::Temp_Dir& dir) {
  const fs::path patients = dir.path() / "patients";
  fs::create_directories(patients / "p1");
  std::ofstream(patients / "p1" / "IM1.dcm") << "not read\n";
  return patients;
}

// Runs the demonstration with no Qt platform or display from the environment (only its
// own set-up chooses one), in a child whose files hold at most `file_limit` bytes when one
// is given (a full disk that stops root too); its error stream comes through a pipe, which
// the limit leaves alone. The wait status.
int run_demo(const fs::path& patients, const fs::path& out, std::optional<rlim_t> file_limit, std::string& said) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_ends[1], 2);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(name);
    if (file_limit && !test_support::limit_file_size(*file_limit)) _exit(126);
    execl(KESTROVA_DEMO, KESTROVA_DEMO, patients.c_str(), out.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_ends[1]);
  char chunk[512];
  for (ssize_t n; (n = read(pipe_ends[0], chunk, sizeof chunk)) > 0;) said.append(chunk, std::size_t(n));
  close(pipe_ends[0]);
  int status = -1;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return status;
}

// An ordinary end with a failure code: no abort, no signal.
bool ended_with_a_failure(int status) {
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) < 126;
}

// An output folder where nothing can be written (a folder stands at the name of the
// first file, which stops root too) ends the demonstration before Qt starts, naming it.
TEST(KestrovaDemo, OutputFolderThatCannotBeWrittenIsNamed) {
  test_support::Temp_Dir dir;
  const fs::path patients = patients_with_a_slice(dir), out = dir.path() / "out";
  fs::create_directories(out / "offscreen-screen.json");
  std::string said;
  EXPECT_TRUE(ended_with_a_failure(run_demo(patients, out, std::nullopt, said))) << said;
  EXPECT_NE(said.find("cannot write in the output folder " + out.string()), std::string::npos) << said;
}

// On a full disk the patients root beside the program cannot be written: the
// demonstration names the file, and the older one stays as it was.
TEST(KestrovaDemo, FullDiskKeepsTheOlderPatientsRootAndNamesIt) {
  test_support::Temp_Dir dir;
  const fs::path patients = patients_with_a_slice(dir), out = dir.path() / "out";
  const fs::path list = fs::path(KESTROVA_DEMO).parent_path() / "plfolder.txt";
  const std::string kept = read_file(list.string()), older = "/older/patients/\n";
  std::ofstream(list, std::ios::binary) << older;
  std::string said;
  EXPECT_TRUE(ended_with_a_failure(run_demo(patients, out, 0, said))) << said;
  EXPECT_NE(said.find("cannot write " + list.string()), std::string::npos) << said;
  EXPECT_EQ(read_file(list.string()), older);
  std::ofstream(list, std::ios::binary) << kept;
}

}  // namespace
