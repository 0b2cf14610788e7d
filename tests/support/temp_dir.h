#pragma once
// A fresh folder per test, removed afterwards.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

namespace torvix::testing {

class TempDir {
 public:
  // A name no other folder has (create_directory is false for a taken
  // one), made the same way on Linux and Windows.
  TempDir() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path candidate = base / ("torvix-test-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        path_ = candidate.generic_string();
        return;
      }
      // A test without its folder would write wherever it runs: stop it here.
      if (error) throw std::runtime_error("cannot make a test folder " + candidate.string() + ": " + error.message());
    }
    throw std::runtime_error("cannot make a test folder in " + base.string());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // The program's names are UTF-8 (on Linux its bytes): so are the paths
  // here, which on Windows would otherwise go through the ANSI code page.
  static std::filesystem::path fsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
  }
  static std::string nameOf(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return {name.begin(), name.end()};
  }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(fsPath(file(name)), std::ios::binary);
    out << bytes;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(fsPath(file(name)), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(fsPath(file(name))); }
  // Every file of the folder with its bytes, by name.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      const std::string name = nameOf(entry.path());
      all[name] = read(name);
    }
    return all;
  }

 private:
  std::string path_;
};

}  // namespace torvix::testing
