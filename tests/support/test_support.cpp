#include "tests/support/test_support.h"

#include <cstdlib>
#include <random>

namespace test_support {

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
    path_ = base / ("kestrova-test-" + std::to_string(rd()));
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
