#include "tests/support/test_support.h"

#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

namespace test_support {

namespace {

// A death test's child ends inside the test, so the destructors of its temporary folders
// never run. Its folders carry the number of the test process that ran the death test,
// which removes every folder with its number when it ends.
constexpr const char* owner_variable = "KESTROVA_TEST_OWNER";

class Temp_Owner final {
 public:
  Temp_Owner() {
    // A death test's child is started by the owner, with the owner's environment.
    const char* inherited = std::getenv(owner_variable);
    const std::string parent = std::to_string(getppid());
    if (inherited && parent == inherited) {
      owner_ = parent;
    } else {
      owner_ = std::to_string(getpid());
      is_owner_ = setenv(owner_variable, owner_.c_str(), 1) == 0;
    }
  }
  ~Temp_Owner() {
    if (!is_owner_ || std::to_string(getpid()) != owner_) return;
    std::error_code ec;
    const std::string prefix = "kestrova-test-" + owner_ + "-";
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(ec), ec))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) std::filesystem::remove_all(entry.path(), ec);
  }
  Temp_Owner(const Temp_Owner&) = delete;
  Temp_Owner& operator=(const Temp_Owner&) = delete;

  const std::string& number() const { return owner_; }

 private:
  std::string owner_;
  bool is_owner_ = false;
};

const Temp_Owner& temp_owner() {
  static const Temp_Owner owner;
  return owner;
}

// Made before main, so that the variable is set before any death test starts a child.
const Temp_Owner& owner_at_start = temp_owner();

}  // namespace

std::filesystem::path data_dir() {
  if (const char* env = std::getenv("KESTROVA_DATA_DIR"); env && *env && std::filesystem::is_directory(env))
    return env;
  std::filesystem::path dir = KESTROVA_DATA_DIR;
  if (std::filesystem::is_directory(dir / "ct-head")) return std::filesystem::weakly_canonical(dir);
  return {};
}

std::filesystem::path fixture_dir() { return KESTROVA_FIXTURE_DIR; }

std::string python() { return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3"; }

Temp_Dir::Temp_Dir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    path_ = base / ("kestrova-test-" + temp_owner().number() + "-" + std::to_string(rd()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

Temp_Dir::~Temp_Dir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

Current_Dir_Guard::Current_Dir_Guard(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

Current_Dir_Guard::~Current_Dir_Guard() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

}  // namespace test_support
