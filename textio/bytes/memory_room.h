// The memory this process may still take, from the limits the host really
// sets on it: its limits on the address space and on data (less what the
// process has mapped), the memory limit of its control group and of every
// group above it (less what the group uses), on Windows its job's limit.
// Physical memory is no limit here (PhysicalMemory in byte_file.h).
#ifndef TEXTIO_MEMORY_ROOM_H_
#define TEXTIO_MEMORY_ROOM_H_

#include <cstdint>
#include <string>
#include <string_view>

// The smallest room any limit leaves, in bytes; UINT64_MAX when none is
// set or none can be read. A limit already reached leaves 0.
uint64_t MemoryRoom();

// The parts MemoryRoom reads, for its tests.

// The number after `key` in text of lines "key: value kB" (as
// /proc/self/status), in bytes; UINT64_MAX when the key is not there.
uint64_t StatusBytes(std::string_view status, std::string_view key);

// The folder of the memory control group of the process under `root`,
// from the lines of /proc/self/cgroup: "0::/path" (version 2) or
// "N:...memory...:/path" (version 1, `version_one` set). Empty when there
// is none.
std::string_view MemoryGroupPath(std::string_view cgroup, bool version_one);

// The least room the memory control groups of the process leave along the
// path from its own group up to the top (each group's limit less its use),
// `cgroup` being the lines of /proc/self/cgroup and `root` the folder the
// groups are mounted in ("/sys/fs/cgroup"; version 1 under its "memory"
// folder). UINT64_MAX when no group there sets a limit.
uint64_t GroupMemoryRoom(const std::string& root, std::string_view cgroup);

#endif  // TEXTIO_MEMORY_ROOM_H_
