/*
 * Works out how many more bytes the process may take before a limit stops it, from its /proc
 * files, its memory control groups and the host's own limits. MemoryRoom reads the texts,
 * StatusBytes and MemoryGroupPath pick out usage and group path, and the smallest room left wins.
 * UINT64_MAX stands for "no limit" or "not known", so it drops out of each minimum.
 */
#include "textio/bytes/memory_room.h"

#include <algorithm>
#include <string>

#include "textio/bytes/byte_file.h"
#include "textio/host/host.h"

namespace {

// What a control group's limit is when it has none.
constexpr std::string_view kNoLimit = "max";

// The first bytes of the file `path` (a small file of the system), empty
// when it cannot be read.
std::string SmallFile(const std::string& path) {
  ByteFile file;
  bool folder = false;
  if (OpenByteInput(file, path, &folder) != kNoError) return {};
  std::string text(4096, '\0');
  size_t got = 0;
  size_t fill = 0;
  // A read may give less than asked, so it goes on until the end, a failure or a full buffer; what
  // came before a failure is kept.
  while (fill < text.size() &&
         ReadBytes(file, reinterpret_cast<unsigned char*>(text.data()) + fill,
                   text.size() - fill, &got) == kNoError &&
         got > 0)
    fill += got;
  CloseByteFile(file);
  text.resize(fill);
  return text;
}

// The number at the start of `text`, UINT64_MAX for none (or "max").
uint64_t LeadingNumber(std::string_view text) {
  uint64_t value = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // Tested before multiplying, as the product would wrap; a number too large for 64 bits counts
    // as no limit.
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  return i == 0 ? UINT64_MAX : value;
}

// `limit` less `used`: 0 when used up, UINT64_MAX when no limit.
uint64_t RoomLeft(uint64_t limit, uint64_t used) {
  if (limit == UINT64_MAX) return UINT64_MAX;
  // With usage unknown the whole limit is taken as room.
  if (used == UINT64_MAX) used = 0;
  // Usage can be above the limit, where the subtraction would wrap: 100 less 130 gives 0.
  return limit > used ? limit - used : 0;
}

// The room the memory control group `path` (under the group folder
// `root`) and the groups above it leave, read from their files `limit`
// and `usage`.
uint64_t GroupRoom(const std::string& root, std::string path, const char* limit,
                   const char* usage) {
  uint64_t room = UINT64_MAX;
  for (;;) {
    const std::string folder = root + path;
    const std::string most = SmallFile(folder + "/" + limit);
    // A level whose limit file is missing or says "max" sets no bound, but the groups above it are
    // still looked at.
    if (!most.empty() && most.substr(0, kNoLimit.size()) != kNoLimit) {
      room = std::min(room, RoomLeft(LeadingNumber(most),
                                     LeadingNumber(SmallFile(folder + "/" + usage))));
    }
    // Goes up one group at a time: "/a/b", then "/a", then "", which is `root` itself and the
    // last.
    const size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos) break;
    path.resize(slash);
  }
  return room;
}

}  // namespace

uint64_t StatusBytes(std::string_view status, std::string_view key) {
  for (size_t at = 0; at < status.size();) {
    const size_t end = std::min(status.find('\n', at), status.size());
    const std::string_view line = status.substr(at, end - at);
    // The colon must follow at once, so a key that merely begins a longer name does not match.
    if (line.substr(0, key.size()) == key && line.size() > key.size() &&
        line[key.size()] == ':') {
      std::string_view rest = line.substr(key.size() + 1);
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
        rest.remove_prefix(1);
      const uint64_t kb = LeadingNumber(rest);
      // The figure is taken as kB: "VmSize: 2048 kB" gives 2097152. One that would lose bits in
      // the shift counts as not known.
      return kb == UINT64_MAX || kb > (UINT64_MAX >> 10) ? UINT64_MAX : kb << 10;
    }
    at = end + 1;
  }
  return UINT64_MAX;
}

// Takes lines of the form number:controllers:path. Version two is the line "0::/path"; version one
// is the line that lists "memory", as in "4:cpu,memory:/b". The root "/" comes back empty, as does
// a path not found, so that GroupRoom looks at the root folder alone. The result points into
// `cgroup`.
std::string_view MemoryGroupPath(std::string_view cgroup, bool version_one) {
  for (size_t at = 0; at < cgroup.size();) {
    const size_t end = std::min(cgroup.find('\n', at), cgroup.size());
    const std::string_view line = cgroup.substr(at, end - at);
    at = end + 1;
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (!version_one) {
      if (line.substr(0, first) == "0" && controllers.empty()) return path == "/" ? "" : path;
      continue;
    }
    // "memory" among the controllers, separated by commas.
    for (size_t from = 0; from <= controllers.size();) {
      const size_t comma = std::min(controllers.find(',', from), controllers.size());
      if (controllers.substr(from, comma - from) == "memory") return path == "/" ? "" : path;
      from = comma + 1;
    }
  }
  return {};
}

// Both layouts are tried, since files that are not there leave their side at UINT64_MAX.
uint64_t GroupMemoryRoom(const std::string& root, std::string_view cgroup) {
  return std::min(GroupRoom(root, std::string(MemoryGroupPath(cgroup, false)), "memory.max",
                            "memory.current"),
                  GroupRoom(root + "/memory", std::string(MemoryGroupPath(cgroup, true)),
                            "memory.limit_in_bytes", "memory.usage_in_bytes"));
}

uint64_t MemoryRoom() {
  const std::string status = SmallFile("/proc/self/status");
  // The first two limits are set against what the process already uses; the job's figure goes in
  // as it is.
  uint64_t room = std::min(
      {RoomLeft(HostMemoryLimitOf(HostMemoryLimit::kAddressSpace), StatusBytes(status, "VmSize")),
       RoomLeft(HostMemoryLimitOf(HostMemoryLimit::kData), StatusBytes(status, "VmData")),
       HostMemoryLimitOf(HostMemoryLimit::kJob)});
  const std::string cgroup = SmallFile("/proc/self/cgroup");
  if (!cgroup.empty()) room = std::min(room, GroupMemoryRoom("/sys/fs/cgroup", cgroup));
  return room;
}
