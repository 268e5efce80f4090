#pragma once
// An input stream buffer over bytes in memory that cannot seek, like a pipe: readers that
// would ask for the stream's size first must do without it.

#include <streambuf>
#include <string>
#include <utility>

class PipeBuf : public std::streambuf {
public:
  explicit PipeBuf(std::string bytes) : bytes_(std::move(bytes)) {
    setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
  }

private:
  std::string bytes_;
};
