#pragma once
// A stdio stream whose bytes the test reads back: memory (open_memstream)
// on Linux; Windows has no stream over memory, so there a temporary file
// (binary, removed when closed) holds them.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace torvix::testing {

class CapturedStream {
 public:
#ifdef _WIN32
  CapturedStream() : out_(std::tmpfile()) {}
#else
  CapturedStream() : out_(open_memstream(&buffer_, &size_)) {}
#endif
  ~CapturedStream() {
    close();
    std::free(buffer_);
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  std::FILE* stream() const { return out_; }
  // Everything written so far (the stream's buffer flushed first).
  std::string text() {
    if (out_ != nullptr) std::fflush(out_);
#ifdef _WIN32
    if (out_ != nullptr) {
      const long end = std::ftell(out_);
      std::string bytes(static_cast<std::size_t>(end < 0 ? 0 : end), '\0');
      std::rewind(out_);
      bytes.resize(std::fread(bytes.data(), 1, bytes.size(), out_));
      std::fseek(out_, 0, SEEK_END);
      kept_ = bytes;
    }
    return kept_;
#else
    return {buffer_, size_};
#endif
  }
  // Ends the stream; text() still gives what it held.
  void close() {
    if (out_ == nullptr) return;
#ifdef _WIN32
    text();
#endif
    std::fclose(out_);
    out_ = nullptr;
  }

 private:
  std::FILE* out_ = nullptr;
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::string kept_;  // Windows: the bytes read back last
};

}  // namespace torvix::testing
