// Records that the host fills in buffers of the plug-in. The host defines their layout; a plug-in
// reserves the whole record and reads only the fields below, at their fixed byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace ztrecords {

/// The 32-bit integer at `offset` of `bytes`, in the machine's byte order. Constant cost.
inline std::int32_t readInt(const unsigned char *bytes, std::size_t offset) {
  std::int32_t value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

/// The text that starts at `offset` and ends at its NUL or at the end of the record, whichever
/// comes first, so that a text without NUL never reads past the record. Linear in its length.
inline std::string readText(const unsigned char *bytes, std::size_t offset, std::size_t recordSize) {
  const char *begin = reinterpret_cast<const char *>(bytes) + offset;
  const void *nul = std::memchr(begin, '\0', recordSize - offset);
  std::size_t length = nul ? static_cast<const char *>(nul) - begin : recordSize - offset;
  return std::string(begin, length);
}

} // namespace ztrecords

/// Main header of the current VMR, filled by `ztGetMainHeaderOfCurrentVMR`.
struct VMRHeader {
  static constexpr std::size_t size = 368;
  alignas(4) unsigned char bytes[size];
  char *buffer() { return reinterpret_cast<char *>(bytes); }
  /// Path of the VMR file of the current document.
  std::string path() const { return ztrecords::readText(bytes, 0, size); }
};

/// Header of the VTC linked to the current VMR, filled by `ztGetHeaderOfVTCOfCurrentVMR`.
struct VTCHeader {
  static constexpr std::size_t size = 848;
  alignas(4) unsigned char bytes[size];
  char *buffer() { return reinterpret_cast<char *>(bytes); }
  std::int32_t nrOfVolumes() const { return ztrecords::readInt(bytes, 4); }
  std::int32_t xStart() const { return ztrecords::readInt(bytes, 20); }
  std::int32_t xEnd() const { return ztrecords::readInt(bytes, 24); }
  std::int32_t yStart() const { return ztrecords::readInt(bytes, 28); }
  std::int32_t yEnd() const { return ztrecords::readInt(bytes, 32); }
  std::int32_t zStart() const { return ztrecords::readInt(bytes, 36); }
  /// End z of the VTC box; our host writes it, and the run needs it to stay inside the data block.
  std::int32_t zEnd() const { return ztrecords::readInt(bytes, 40); }
  std::int32_t vtcResolution() const { return ztrecords::readInt(bytes, 44); }
  /// 1: the data block holds 16-bit signed integers; any other value: 32-bit floats.
  std::int32_t dataType() const { return ztrecords::readInt(bytes, 48); }
};

/// Header of the host's loaded VOI set, filled by `ztGetVOIs`.
struct VOISetHeader {
  static constexpr std::size_t size = 312;
  alignas(4) unsigned char bytes[size];
  char *buffer() { return reinterpret_cast<char *>(bytes); }
  std::int32_t nrOfVOIs() const { return ztrecords::readInt(bytes, 0); }
  /// 3 and above: the VOI coordinates need conversion to VMR space.
  std::int32_t coordinateSystem() const { return ztrecords::readInt(bytes, 272); }
};

/// Header of one VOI, filled by `ztGetVOI`.
struct VOIHeader {
  static constexpr std::size_t size = 264;
  alignas(4) unsigned char bytes[size];
  char *buffer() { return reinterpret_cast<char *>(bytes); }
  std::int32_t nrOfVoxels() const { return ztrecords::readInt(bytes, 0); }
  std::string name() const { return ztrecords::readText(bytes, 4, size); }
};
