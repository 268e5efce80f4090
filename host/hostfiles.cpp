// The host layer's own files: VTC (header record + data block) and VOI sets (JSON).
#include "zthost.h"

#include <simdjson.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <new>
#include <signal.h>
#include <sstream>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zthost {

namespace {

constexpr std::size_t vtcHeaderSize = 848;

// A VTC file cut short while it is mapped (cp truncates the file before it writes) would end the
// process with SIGBUS at the first read of a page past the file's new end. So the mappings of VTC
// files are registered here, and a SIGBUS inside one whose file has changed since it was mapped maps
// zero pages over the rest of that mapping: the read goes on, and the plug-in's own check of the
// file fails the run. Every other SIGBUS (an I/O error under a file that did not change, a fault on
// any other address, one sent by a process) goes to the handler that was there before, or ends the
// process as it would have without us.
struct MappingSlot {
  std::atomic<bool> taken{false};
  std::atomic<std::uintptr_t> start{0};
  std::atomic<std::size_t> length{0}; // published last and withdrawn first: 0 means no mapping
  std::atomic<bool> cutShort{false};
  // Set before the mapping is published and read by the handler only.
  int fd = -1;
  struct stat mapped {};
};

// One slot per VTC linked at once; a file beyond them is read into memory instead of mapped.
MappingSlot mappingSlots[64];
struct sigaction previousBusAction;
std::uintptr_t pageSize = 0;

bool sameTimes(const timespec &a, const timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Async-signal-safe calls only from here to the end of `onBusError`.
void chainBusError(int signal, siginfo_t *info, void *context) {
  const struct sigaction &previous = previousBusAction;
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    if (previous.sa_flags & SA_SIGINFO)
      previous.sa_sigaction(signal, info, context);
    else
      previous.sa_handler(signal);
    return;
  }
  const bool sent = info->si_code <= 0; // by a process, not by a fault
  if (previous.sa_handler == SIG_IGN && sent)
    return;
  // The default action: a fault comes back on return and ends the process there, with its own
  // address in the core; a signal that a process sent is sent again, delivered on return.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(SIGBUS, &fallback, nullptr);
  if (sent)
    raise(signal);
}

// The slot whose mapping the fault of `info` fell into, once its file has changed since it was
// mapped; null for every other SIGBUS.
MappingSlot *cutMapping(const siginfo_t *info) {
  // One sent by a process names whatever address it likes: no page of ours faulted.
  if (info->si_code <= 0)
    return nullptr;
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (MappingSlot &slot : mappingSlots) {
    const std::size_t length = slot.length.load();
    const std::uintptr_t start = slot.start.load();
    if (length == 0 || address < start || address - start >= length)
      continue;
    struct stat now;
    if (fstat(slot.fd, &now) != 0 ||
        (now.st_size == slot.mapped.st_size && sameTimes(now.st_mtim, slot.mapped.st_mtim) &&
         sameTimes(now.st_ctim, slot.mapped.st_ctim)))
      return nullptr; // the file is as it was mapped: no cut, but a fault of the device
    return &slot;
  }
  return nullptr;
}

void onBusError(int signal, siginfo_t *info, void *context) {
  if (MappingSlot *slot = cutMapping(info)) {
    const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(info->si_addr) & ~(pageSize - 1);
    const std::uintptr_t end = slot->start.load() + slot->length.load();
    if (mmap(reinterpret_cast<void *>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
             -1, 0) != MAP_FAILED) {
      slot->cutShort.store(true);
      return;
    }
  }
  chainBusError(signal, info, context);
}

// Installs the handler once, over whatever handler there was (a sanitizer's, say), which it keeps
// for every SIGBUS that is not its own.
void handleBusErrors() {
  static std::once_flag once;
  std::call_once(once, [] {
    pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &previousBusAction);
  });
}

// Claims a slot for the mapping of `length` bytes at `address` of the open file `fd` whose status
// was `info`: its index, -1 when every slot is taken or the descriptor cannot be kept.
int registerMapping(void *address, std::size_t length, int fd, const struct stat &info) {
  handleBusErrors();
  for (int index = 0; index < static_cast<int>(std::size(mappingSlots)); ++index) {
    MappingSlot &slot = mappingSlots[index];
    bool free = false;
    if (!slot.taken.compare_exchange_strong(free, true))
      continue;
    slot.fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (slot.fd < 0) {
      slot.taken.store(false);
      return -1;
    }
    slot.mapped = info;
    slot.cutShort.store(false);
    slot.start.store(reinterpret_cast<std::uintptr_t>(address));
    slot.length.store(length);
    return index;
  }
  return -1;
}

void unregisterMapping(MappingSlot &slot) {
  slot.length.store(0);
  slot.start.store(0);
  close(slot.fd);
  slot.fd = -1;
  slot.taken.store(false);
}

} // namespace

// The data block of a VTC file, left in a read-only mapping of the whole file so that linking a
// study costs no copy of it, or, when no slot is free to guard the mapping, read into anonymous
// memory; unmapped with its last owner.
struct MappedBlock {
  void *address = MAP_FAILED;
  std::size_t length = 0;
  int slot = -1; // in `mappingSlots`; -1 for a block read into memory
  MappedBlock() = default;
  MappedBlock(const MappedBlock &) = delete;
  MappedBlock &operator=(const MappedBlock &) = delete;
  ~MappedBlock() {
    // Withdrawn before the pages go, so that a fault at a new mapping there is not taken for a cut.
    if (slot >= 0)
      unregisterMapping(mappingSlots[slot]);
    if (address != MAP_FAILED)
      munmap(address, length);
  }
  const unsigned char *data() const { return static_cast<const unsigned char *>(address) + vtcHeaderSize; }
  std::size_t bytes() const { return length - vtcHeaderSize; }
};

namespace {

// Field offsets of the header record, in the order of the `Vtc` members.
constexpr std::size_t offsets[] = {4, 20, 24, 28, 32, 36, 40, 44, 48};

// The VOI format nests five deep: the set, "vois", one VOI, its "voxels", one triple.
constexpr std::size_t voiFileDepth = 5;

std::int32_t getLE(const unsigned char *p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                   std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

void putLE(unsigned char *p, std::int32_t value) {
  auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<unsigned char>(u >> (8 * i));
}

template <class V> auto fields(V &v, std::size_t i) {
  decltype(&v.nrOfVolumes) all[] = {&v.nrOfVolumes, &v.xStart, &v.xEnd,          &v.yStart,  &v.yEnd,
                                    &v.zStart,      &v.zEnd,   &v.vtcResolution, &v.dataType};
  return all[i];
}

// Element values are stored little-endian; this host runs on little-endian machines only.
static_assert(sizeof(short) == 2 && sizeof(float) == 4, "VTC elements are 16-bit or 32-bit");

// Bytes of the data block that the header of `v` counts, or nothing when it counts none: a
// resolution below 1, fewer than 0 volumes, an end before its start, or a count beyond 64 bits.
// The extents are taken in 64 bits, so that no pair of 32-bit fields can overflow.
std::optional<std::uint64_t> blockBytes(const Vtc &v) {
  if (v.vtcResolution <= 0 || v.nrOfVolumes < 0)
    return std::nullopt;
  std::uint64_t bytes = v.dataType == 1 ? 2 : 4;
  const std::pair<int, int> extents[] = {{v.xStart, v.xEnd}, {v.yStart, v.yEnd}, {v.zStart, v.zEnd}};
  for (const auto &[start, end] : extents) {
    const std::int64_t extent = std::int64_t(end) - start;
    if (extent < 0 || __builtin_mul_overflow(bytes, std::uint64_t(extent / v.vtcResolution), &bytes))
      return std::nullopt;
  }
  if (__builtin_mul_overflow(bytes, std::uint64_t(v.nrOfVolumes), &bytes))
    return std::nullopt;
  return bytes;
}

// The block of `v` wherever it lives: its address (null when empty) and its size in bytes.
std::pair<const void *, std::size_t> block(const Vtc &v) {
  if (v.fileBlock)
    return {v.fileBlock->data(), v.fileBlock->bytes()};
  if (v.dataType == 1)
    return {v.intData.empty() ? nullptr : v.intData.data(), v.intData.size() * sizeof(short)};
  return {v.floatData.empty() ? nullptr : v.floatData.data(), v.floatData.size() * sizeof(float)};
}

// Says on standard error why the host refuses the file `path`, and gives false. Allocates nothing,
// so that it serves when memory has run out.
bool refuse(const std::string &path, std::string_view why) {
  std::fprintf(stderr, "zthost: %s: %.*s\n", path.c_str(), static_cast<int>(why.size()), why.data());
  return false;
}

// The reason given when memory runs out while a file is read, whichever allocation failed: the file
// itself may well be fine, and a later try may read it.
constexpr std::string_view outOfMemory = "not enough memory to read it";

// A file descriptor, closed with its owner.
struct OpenFile {
  int fd = -1;
  OpenFile() = default;
  OpenFile(const OpenFile &) = delete;
  OpenFile &operator=(const OpenFile &) = delete;
  ~OpenFile() {
    if (fd >= 0)
      close(fd);
  }
};

// Opens `path` for reading when it is a regular file and gives its size; otherwise says why not.
bool openRegular(const std::string &path, OpenFile &file, std::size_t &size) {
  // Non-blocking, so that a FIFO given as a study file does not hang the host until a writer comes.
  file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info;
  if (file.fd < 0 || fstat(file.fd, &info) != 0)
    return refuse(path, std::strerror(errno));
  if (!S_ISREG(info.st_mode))
    return refuse(path, "not a regular file");
  size = static_cast<std::size_t>(info.st_size);
  return true;
}

// Reads exactly `size` bytes at `offset`; false with errno set by the failed read, or 0 when the
// file ends before.
bool readAll(int fd, void *to, std::size_t size, off_t offset) {
  auto *p = static_cast<char *>(to);
  while (size > 0) {
    const ssize_t got = pread(fd, p, size, offset);
    if (got < 0 && errno == EINTR)
      continue;
    if (got == 0)
      errno = 0;
    if (got <= 0)
      return false;
    p += got;
    size -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

// Opens the regular file `path` and hands its descriptor and size to `read`, whose result it gives;
// refuses a file it cannot open and whatever `read` throws.
template <class Read> bool readFile(const std::string &path, Read read) {
  try {
    OpenFile file;
    std::size_t size = 0;
    return openRegular(path, file, size) && read(file.fd, size);
  } catch (const std::bad_alloc &) {
    return refuse(path, outOfMemory);
  } catch (const std::exception &error) {
    return refuse(path, error.what());
  }
}

// A whole number in the range of int, or nothing: 7 and 7.0 are whole, 7.5 and 2^31 are not.
std::optional<int> wholeNumber(simdjson::dom::element e) {
  double value = 0;
  if (e.get_double().get(value) != simdjson::SUCCESS || !(value >= INT_MIN && value <= INT_MAX) ||
      value != std::floor(value))
    return std::nullopt;
  return static_cast<int>(value);
}

// The member `key` of `object` as a T; false when it is missing or of another type.
template <class T> bool member(simdjson::dom::object object, const char *key, T &value) {
  return object[key].get(value) == simdjson::SUCCESS;
}

// Where a text stops being JSON, and why: the offset of the first byte that no valid document
// could hold there, or the end of the text when it ends too early.
struct SyntaxError {
  std::size_t offset;
  const char *why;
};

// Bytes of the UTF-8 character that starts at `p` (at most `left` bytes there), 0 when none does:
// overlong forms, surrogates and code points beyond U+10FFFF are not characters.
std::size_t utf8Length(const unsigned char *p, std::size_t left) {
  const unsigned char c = p[0];
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF; // range of the second byte
  if (c >= 0xC2 && c <= 0xDF)
    length = 2;
  else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    low = c == 0xE0 ? 0xA0 : 0x80;
    high = c == 0xED ? 0x9F : 0xBF;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    low = c == 0xF0 ? 0x90 : 0x80;
    high = c == 0xF4 ? 0x8F : 0xBF;
  }
  if (length == 0 || left < length || p[1] < low || p[1] > high)
    return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (p[k] < 0x80 || p[k] > 0xBF)
      return 0;
  return length;
}

// The first syntax fault of `text` by the JSON grammar, nothing when it has none. It only serves
// to say where the reader's refusal lies, so it keeps its own stack of open brackets instead of
// recursing: a file nested arbitrarily deep costs one byte per level. Linear in the text.
std::optional<SyntaxError> firstSyntaxError(std::string_view text) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
  const std::size_t n = text.size();
  enum class Expect { value, valueOrEnd, key, keyOrEnd, colon, commaOrEnd };
  Expect expect = Expect::value;
  std::vector<char> open; // '[' or '{' per level
  std::size_t i = 0;
  if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    return SyntaxError{0, "a byte-order mark, which the reader does not take"};
  // A string from its opening quote at i; on success i is past its closing quote.
  auto string = [&]() -> std::optional<SyntaxError> {
    const std::size_t start = i++;
    while (i < n) {
      const unsigned char c = bytes[i];
      if (c == '"') {
        ++i;
        return std::nullopt;
      }
      if (c == '\\') {
        if (i + 1 >= n)
          break;
        const unsigned char e = bytes[i + 1];
        if (e == 'u') {
          for (std::size_t k = 2; k < 6; ++k)
            if (i + k >= n || !std::isxdigit(bytes[i + k]))
              return SyntaxError{i, "a \\u escape without four hexadecimal digits"};
          i += 6;
        } else if (e != 0 && std::strchr("\"\\/bfnrt", e) != nullptr) {
          i += 2;
        } else {
          return SyntaxError{i, "an unknown escape in a string"};
        }
      } else if (c < 0x20) {
        return SyntaxError{i, "a control character in a string (it must be escaped)"};
      } else if (c < 0x80) {
        ++i;
      } else if (const std::size_t length = utf8Length(bytes + i, n - i)) {
        i += length;
      } else {
        return SyntaxError{i, "a byte that is not UTF-8 in a string"};
      }
    }
    return SyntaxError{start, "a string that is never closed"};
  };
  auto digits = [&] {
    const std::size_t start = i;
    while (i < n && std::isdigit(bytes[i]))
      ++i;
    return i > start;
  };
  // A number from its first byte; a fault is placed at the number's start.
  auto number = [&]() -> std::optional<SyntaxError> {
    const std::size_t start = i;
    if (bytes[i] == '-')
      ++i;
    if (i < n && bytes[i] == '0')
      ++i;
    else if (!digits())
      return SyntaxError{start, "a malformed number"};
    if (i < n && bytes[i] == '.' && (++i, !digits()))
      return SyntaxError{start, "a malformed number"};
    if (i < n && (bytes[i] == 'e' || bytes[i] == 'E')) {
      ++i;
      if (i < n && (bytes[i] == '+' || bytes[i] == '-'))
        ++i;
      if (!digits())
        return SyntaxError{start, "a malformed number"};
    }
    return std::nullopt;
  };
  for (;;) {
    while (i < n && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\n' || bytes[i] == '\r'))
      ++i;
    if (i == n) {
      if (open.empty())
        return expect == Expect::commaOrEnd ? std::nullopt
                                            : std::optional(SyntaxError{i, "no JSON value in the file"});
      return SyntaxError{i, open.back() == '[' ? "the file ends inside an array"
                                               : "the file ends inside an object"};
    }
    const unsigned char c = bytes[i];
    switch (expect) {
    case Expect::valueOrEnd:
      if (c == ']') {
        open.pop_back();
        ++i;
        expect = Expect::commaOrEnd;
        break;
      }
      [[fallthrough]];
    case Expect::value:
      expect = Expect::commaOrEnd;
      if (c == '[' || c == '{') {
        open.push_back(static_cast<char>(c));
        ++i;
        expect = c == '[' ? Expect::valueOrEnd : Expect::keyOrEnd;
      } else if (c == '"') {
        if (auto error = string())
          return error;
      } else if (c == '-' || std::isdigit(c)) {
        if (auto error = number())
          return error;
      } else if (c == 't' || c == 'f' || c == 'n') {
        const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
        if (text.substr(i, word.size()) != word)
          return SyntaxError{i, "a misspelt true, false or null"};
        i += word.size();
      } else {
        return SyntaxError{i, "expected a value"};
      }
      break;
    case Expect::keyOrEnd:
      if (c == '}') {
        open.pop_back();
        ++i;
        expect = Expect::commaOrEnd;
        break;
      }
      [[fallthrough]];
    case Expect::key:
      if (c != '"')
        return SyntaxError{i, "expected a member name in double quotes"};
      if (auto error = string())
        return error;
      expect = Expect::colon;
      break;
    case Expect::colon:
      if (c != ':')
        return SyntaxError{i, "expected ':' after a member name"};
      ++i;
      expect = Expect::value;
      break;
    case Expect::commaOrEnd:
      if (open.empty())
        return SyntaxError{i, "more text after the end of the JSON value"};
      if (c == ',') {
        ++i;
        expect = open.back() == '[' ? Expect::value : Expect::key;
      } else if (c == (open.back() == '[' ? ']' : '}')) {
        open.pop_back();
        ++i;
      } else {
        return SyntaxError{i, open.back() == '[' ? "expected ',' or ']'" : "expected ',' or '}'"};
      }
      break;
    }
  }
}

// "line L, column C" of the byte at `offset`, both from 1; a column counts UTF-8 characters.
std::string lineAndColumn(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t k = 0; k < offset && k < text.size(); ++k) {
    const auto c = static_cast<unsigned char>(text[k]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The VOI set in the JSON text `root`, or the reason and place it is not one.
std::optional<std::string> parseVoiSet(simdjson::dom::element root, VoiSet &result) {
  simdjson::dom::object top;
  if (root.get(top) != simdjson::SUCCESS)
    return "not a JSON object";
  simdjson::dom::element system;
  if (!member(top, "coordinateSystem", system))
    return "\"coordinateSystem\" is missing";
  const std::optional<int> coordinateSystem = wholeNumber(system);
  if (!coordinateSystem)
    return "\"coordinateSystem\" is not a whole number in the range of int";
  result.coordinateSystem = *coordinateSystem;
  simdjson::dom::array vois;
  if (!member(top, "vois", vois))
    return "\"vois\" is missing or not an array";
  std::size_t i = 0;
  for (simdjson::dom::element entry : vois) {
    // The place of a fault is spelled out only when there is one.
    const auto at = [i] { return "\"vois\"[" + std::to_string(i) + "]"; };
    ++i;
    simdjson::dom::object object;
    std::string_view name;
    simdjson::dom::array voxels;
    if (entry.get(object) != simdjson::SUCCESS)
      return at() + " is not an object";
    if (!member(object, "name", name))
      return at() + ".\"name\" is missing or not a string";
    if (!member(object, "voxels", voxels))
      return at() + ".\"voxels\" is missing or not an array";
    Voi voi{std::string(name), {}};
    voi.voxels.reserve(voxels.size());
    for (simdjson::dom::element voxel : voxels) {
      const auto where = [&] { return at() + ".\"voxels\"[" + std::to_string(voi.voxels.size()) + "]"; };
      simdjson::dom::array triple;
      if (voxel.get(triple) != simdjson::SUCCESS || triple.size() != 3)
        return where() + " is not a triple of coordinates";
      std::array<int, 3> coordinates{};
      std::size_t c = 0;
      for (simdjson::dom::element value : triple) {
        const std::optional<int> coordinate = wholeNumber(value);
        if (!coordinate)
          return where() + "[" + std::to_string(c) + "] is not a whole number in the range of int";
        coordinates[c++] = *coordinate;
      }
      voi.voxels.push_back(coordinates);
    }
    result.vois.push_back(std::move(voi));
  }
  return std::nullopt;
}

std::string escape(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (static_cast<unsigned char>(c) < 0x20) {
        char code[8];
        std::snprintf(code, sizeof code, "\\u%04x", c);
        out += code;
      } else {
        out += c;
      }
    }
  }
  return out;
}

} // namespace

const short *intBlock(const Vtc &vtc) {
  if (vtc.fileBlock)
    return vtc.dataType == 1 ? reinterpret_cast<const short *>(vtc.fileBlock->data()) : nullptr;
  return vtc.intData.empty() ? nullptr : vtc.intData.data();
}

const float *floatBlock(const Vtc &vtc) {
  if (vtc.fileBlock)
    return vtc.dataType != 1 ? reinterpret_cast<const float *>(vtc.fileBlock->data()) : nullptr;
  return vtc.floatData.empty() ? nullptr : vtc.floatData.data();
}

bool blockCutShort(const Vtc &vtc) {
  return vtc.fileBlock && vtc.fileBlock->slot >= 0 && mappingSlots[vtc.fileBlock->slot].cutShort.load();
}

Vtc withBlockInVectors(Vtc vtc) {
  if (!vtc.fileBlock)
    return vtc;
  const auto [data, bytes] = block(vtc);
  if (vtc.dataType == 1) {
    const auto *values = static_cast<const short *>(data);
    vtc.intData.assign(values, values + bytes / sizeof(short));
  } else {
    const auto *values = static_cast<const float *>(data);
    vtc.floatData.assign(values, values + bytes / sizeof(float));
  }
  vtc.fileBlock.reset();
  return vtc;
}

bool readVTCFile(const std::string &path, Vtc &vtc) {
  return readFile(path, [&](int fd, std::size_t size) {
    unsigned char header[vtcHeaderSize];
    if (size < vtcHeaderSize || !readAll(fd, header, vtcHeaderSize, 0))
      return refuse(path, "too short for a VTC header");
    Vtc v;
    for (std::size_t i = 0; i < std::size(offsets); ++i)
      *fields(v, i) = getLE(header + offsets[i]);
    const std::optional<std::uint64_t> expected = blockBytes(v);
    if (!expected || *expected != size - vtcHeaderSize)
      return refuse(path, "the file size does not match the geometry of its header");
    // An empty block stays empty: no mapping, and the host hands out no data block for it.
    if (*expected > 0) {
      // Taken before the mapping, so that the file's every change after it counts as one.
      struct stat info;
      if (fstat(fd, &info) != 0)
        return refuse(path, std::strerror(errno));
      auto mapped = std::make_shared<MappedBlock>();
      // Pages are read as the plug-in touches them: a run reads only the time courses of its VOIs.
      mapped->address = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
      if (mapped->address == MAP_FAILED)
        return refuse(path, std::strerror(errno));
      mapped->length = size;
      mapped->slot = registerMapping(mapped->address, size, fd, info);
      if (mapped->slot < 0) {
        // Unguarded, a cut would end the process: the block is read into memory of its own.
        munmap(mapped->address, size);
        mapped->address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped->address == MAP_FAILED)
          return refuse(path, std::strerror(errno));
        if (!readAll(fd, mapped->address, size, 0))
          return refuse(path, "could not be read");
        mprotect(mapped->address, size, PROT_READ);
      }
      v.fileBlock = std::move(mapped);
    }
    vtc = std::move(v);
    return true;
  });
}

bool writeVTCFile(const std::string &path, const Vtc &vtc) {
  unsigned char header[vtcHeaderSize] = {};
  for (std::size_t i = 0; i < std::size(offsets); ++i)
    putLE(header + offsets[i], *fields(vtc, i));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(header), vtcHeaderSize);
  const auto [data, bytes] = block(vtc);
  if (bytes > 0)
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(bytes));
  out.close();
  return static_cast<bool>(out);
}

bool readVOIFile(const std::string &path, VoiSet &set) {
  return readFile(path, [&](int fd, std::size_t size) {
    simdjson::padded_string text(size);
    if (text.data() == nullptr)
      return refuse(path, outOfMemory);
    if (!readAll(fd, text.data(), size, 0))
      return refuse(path, errno == ENOMEM ? outOfMemory : "could not be read");
    // The parser keeps its own stack of the nesting, bounded by the depth of the format (plus the
    // level it counts for the document itself), so a file nested deeper is refused without recursion.
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    simdjson::error_code error = parser.allocate(size, voiFileDepth + 1);
    if (!error)
      error = parser.parse(text).get(root);
    if (error == simdjson::MEMALLOC)
      return refuse(path, outOfMemory);
    if (error == simdjson::DEPTH_ERROR)
      return refuse(path, "nested deeper than a VOI file");
    if (error) {
      // The reader says what is wrong but not where; the grammar's first fault says both. Should
      // the reader refuse what the grammar takes (a number out of range), its own word stands.
      const std::string_view json(text.data(), size);
      if (const std::optional<SyntaxError> fault = firstSyntaxError(json))
        return refuse(path, "not valid JSON at " + lineAndColumn(json, fault->offset) + ": " + fault->why);
      return refuse(path, std::string("not valid JSON: ") + simdjson::error_message(error));
    }
    VoiSet result;
    if (const std::optional<std::string> why = parseVoiSet(root, result))
      return refuse(path, *why);
    set = std::move(result);
    return true;
  });
}

bool writeVOIFile(const std::string &path, const VoiSet &set) {
  std::ostringstream json;
  json << "{\"coordinateSystem\": " << set.coordinateSystem << ", \"vois\": [";
  for (std::size_t i = 0; i < set.vois.size(); ++i) {
    const Voi &voi = set.vois[i];
    json << (i ? ", " : "") << "{\"name\": \"" << escape(voi.name) << "\", \"voxels\": [";
    for (std::size_t k = 0; k < voi.voxels.size(); ++k)
      json << (k ? ", " : "") << "[" << voi.voxels[k][0] << ", " << voi.voxels[k][1] << ", "
           << voi.voxels[k][2] << "]";
    json << "]}";
  }
  json << "]}\n";
  std::ofstream out(path, std::ios::trunc);
  out << json.str();
  out.close();
  return static_cast<bool>(out);
}

} // namespace zthost
