// The host layer's own files: VTC (header record + data block) and VOI sets (JSON).
#include "zthost.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace zthost {
namespace {

constexpr std::size_t vtcHeaderSize = 848;
// Field offsets of the header record, in the order of the `Vtc` members.
constexpr std::size_t offsets[] = {4, 20, 24, 28, 32, 36, 40, 44, 48};

std::int32_t getLE(const unsigned char *p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                   std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
}

void putLE(unsigned char *p, std::int32_t value) {
  auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<unsigned char>(u >> (8 * i));
}

int *fields(Vtc &v, std::size_t i) {
  int *all[] = {&v.nrOfVolumes, &v.xStart, &v.xEnd,          &v.yStart,  &v.yEnd,
                &v.zStart,      &v.zEnd,   &v.vtcResolution, &v.dataType};
  return all[i];
}

// Number of values the block of a sane geometry holds, or -1 when the geometry gives no count.
long long expectedValues(const Vtc &v) {
  if (v.vtcResolution <= 0 || v.nrOfVolumes < 0)
    return -1;
  long long nx = (v.xEnd - v.xStart) / v.vtcResolution, ny = (v.yEnd - v.yStart) / v.vtcResolution,
            nz = (v.zEnd - v.zStart) / v.vtcResolution;
  if (nx < 0 || ny < 0 || nz < 0)
    return -1;
  return nx * ny * nz * v.nrOfVolumes;
}

// Element values are stored little-endian; this host runs on little-endian machines only.
static_assert(sizeof(short) == 2 && sizeof(float) == 4, "VTC elements are 16-bit or 32-bit");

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

bool readVTCFile(const std::string &path, Vtc &vtc) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < vtcHeaderSize)
    return false;
  Vtc v;
  for (std::size_t i = 0; i < std::size(offsets); ++i)
    *fields(v, i) = getLE(bytes.data() + offsets[i]);
  std::size_t dataBytes = bytes.size() - vtcHeaderSize;
  std::size_t element = v.dataType == 1 ? 2 : 4;
  if (dataBytes % element != 0)
    return false;
  long long expected = expectedValues(v);
  if (expected >= 0 && static_cast<unsigned long long>(expected) != dataBytes / element)
    return false;
  const unsigned char *data = bytes.data() + vtcHeaderSize;
  if (v.dataType == 1) {
    v.intData.resize(dataBytes / 2);
    std::memcpy(v.intData.data(), data, dataBytes);
  } else {
    v.floatData.resize(dataBytes / 4);
    std::memcpy(v.floatData.data(), data, dataBytes);
  }
  vtc = std::move(v);
  return true;
}

bool writeVTCFile(const std::string &path, const Vtc &vtc) {
  std::vector<unsigned char> header(vtcHeaderSize, 0);
  Vtc copy = vtc;
  for (std::size_t i = 0; i < std::size(offsets); ++i)
    putLE(header.data() + offsets[i], *fields(copy, i));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(header.data()), header.size());
  if (vtc.dataType == 1)
    out.write(reinterpret_cast<const char *>(vtc.intData.data()), vtc.intData.size() * 2);
  else
    out.write(reinterpret_cast<const char *>(vtc.floatData.data()), vtc.floatData.size() * 4);
  out.close();
  return static_cast<bool>(out);
}

bool readVOIFile(const std::string &path, VoiSet &set) {
  namespace pt = boost::property_tree;
  std::ifstream in(path);
  if (!in)
    return false;
  try {
    pt::ptree root;
    pt::read_json(in, root);
    VoiSet result;
    result.coordinateSystem = root.get<int>("coordinateSystem");
    for (const auto &entry : root.get_child("vois")) {
      Voi voi;
      voi.name = entry.second.get<std::string>("name");
      for (const auto &voxel : entry.second.get_child("voxels")) {
        if (voxel.second.size() != 3)
          return false;
        std::array<int, 3> triple{};
        std::size_t k = 0;
        for (const auto &c : voxel.second)
          triple[k++] = c.second.get_value<int>();
        voi.voxels.push_back(triple);
      }
      result.vois.push_back(std::move(voi));
    }
    set = std::move(result);
    return true;
  } catch (const std::exception &) {
    return false;
  }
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
