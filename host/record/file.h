// The file a recording goes to: opened when the recording starts, so that
// a folder that cannot take it is known at once; every write and the
// close checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace host {

class RecordFile {
 public:
  // Nullptr with *error set when the file cannot be created.
  static std::unique_ptr<RecordFile> Open(const std::string& path, std::string* error);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // False with *error set ("cannot write PATH: why") when the bytes could
  // not all be written; after a failure every call fails the same way.
  bool Write(const uint8_t* data, size_t size, std::string* error);
  bool WriteAt(const uint8_t* data, size_t size, int64_t offset, std::string* error);
  bool Close(std::string* error);

 private:
  RecordFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  bool Failed(int code, std::string* error);

  std::string path_;
  int fd_ = -1;
  int errno_ = 0;  // the first failure
};

}  // namespace host
