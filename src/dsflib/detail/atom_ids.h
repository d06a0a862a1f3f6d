#pragma once

#include <cstdint>
#include <string>

namespace veltrana::dsflib::detail {

// Atom IDs: the four characters with the first one in the most significant byte.
constexpr std::uint32_t AtomId(const char (&c)[5]) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c[3]));
}

inline constexpr std::uint32_t kHead = AtomId("HEAD");
inline constexpr std::uint32_t kProp = AtomId("PROP");
inline constexpr std::uint32_t kDefn = AtomId("DEFN");
inline constexpr std::uint32_t kTert = AtomId("TERT");
inline constexpr std::uint32_t kObjt = AtomId("OBJT");
inline constexpr std::uint32_t kPoly = AtomId("POLY");
inline constexpr std::uint32_t kNetw = AtomId("NETW");
inline constexpr std::uint32_t kDemn = AtomId("DEMN");
inline constexpr std::uint32_t kGeod = AtomId("GEOD");
inline constexpr std::uint32_t kPool = AtomId("POOL");
inline constexpr std::uint32_t kScal = AtomId("SCAL");
inline constexpr std::uint32_t kPo32 = AtomId("PO32");
inline constexpr std::uint32_t kSc32 = AtomId("SC32");
inline constexpr std::uint32_t kDems = AtomId("DEMS");
inline constexpr std::uint32_t kDemi = AtomId("DEMI");
inline constexpr std::uint32_t kDemd = AtomId("DEMD");
inline constexpr std::uint32_t kCmds = AtomId("CMDS");

inline std::string AtomName(std::uint32_t id) {
  return {static_cast<char>(id >> 24), static_cast<char>((id >> 16) & 0xFF),
          static_cast<char>((id >> 8) & 0xFF), static_cast<char>(id & 0xFF)};
}

}  // namespace veltrana::dsflib::detail
