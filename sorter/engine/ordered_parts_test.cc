#include "sorter/engine/ordered_parts.h"

#include <gtest/gtest.h>

#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

DosError AppendTo(void* to, const unsigned char* bytes, size_t size) {
  static_cast<std::string*>(to)->append(reinterpret_cast<const char*>(bytes), size);
  return kNoError;
}

// Takes `room` bytes, then fails as a full disk does.
struct Filling {
  std::string taken;
  size_t room = 0;
};
DosError FillUp(void* to, const unsigned char* bytes, size_t size) {
  Filling& f = *static_cast<Filling*>(to);
  if (f.taken.size() + size > f.room) return kDiskWriteError;
  f.taken.append(reinterpret_cast<const char*>(bytes), size);
  return kNoError;
}

// Parts of sizes from none to many blocks, each of its own letters.
std::vector<std::string> Parts(size_t count, size_t block) {
  std::mt19937 random(7);
  std::vector<std::string> parts;
  for (size_t i = 0; i < count; ++i) {
    std::string part;
    const size_t size = random() % 4 == 0 ? 0 : random() % (5 * block);
    for (size_t k = 0; k < size; ++k) part += static_cast<char>('a' + (i + k / 7) % 26);
    parts.push_back(part);
  }
  return parts;
}

// The parts come out whole and in order, whatever their sizes, the threads
// and the memory (down to the least, where parts after the one being
// written are made a block ahead at most).
TEST(OrderedPartsTest, PartsComeOutInOrder) {
  constexpr size_t kBlock = 64;
  const std::vector<std::string> parts = Parts(200, kBlock);
  std::string expected;
  for (const std::string& part : parts) expected += part;
  struct Case {
    int threads;
    size_t memory;
  };
  for (const Case c : {Case{1, 0}, Case{2, 0}, Case{4, 0}, Case{4, 100 * kBlock},
                       Case{16, 1000 * kBlock}}) {
    std::string written = "head:";
    ByteWriter out;
    StartWritingTo(out, AppendTo, &written, 100);
    PutBytes(out, "x");
    EXPECT_EQ(0, PutPartsInOrder(parts.size(), c.threads, kBlock, c.memory, out,
                                 [&](size_t part, ByteWriter& writer) {
                                   PutBytes(writer, parts[part]);
                                   return 0;
                                 }));
    EXPECT_EQ(0, FlushBytes(out));
    EXPECT_TRUE("head:x" + expected == written)
        << c.threads << " threads, " << c.memory << " bytes of memory";
  }
}

// A part that fails gives its error, not the output's; an output that
// fails keeps its error to itself and stops the parts.
TEST(OrderedPartsTest, APartsErrorAndTheOutputsAreTold) {
  constexpr size_t kBlock = 64;
  const std::vector<std::string> parts = Parts(100, kBlock);
  for (const int threads : {1, 4}) {
    std::string written;
    ByteWriter out;
    StartWritingTo(out, AppendTo, &written, kBlock);
    EXPECT_EQ(kReadFault, PutPartsInOrder(parts.size(), threads, kBlock, 0, out,
                                          [&](size_t part, ByteWriter& writer) {
                                            PutBytes(writer, parts[part]);
                                            return part == 60 ? kReadFault : 0;
                                          }))
        << threads;
    EXPECT_EQ(kNoError, out.error);
    Filling filling{{}, 10 * kBlock};
    ByteWriter full;
    StartWritingTo(full, FillUp, &filling, kBlock);
    EXPECT_EQ(0, PutPartsInOrder(parts.size(), threads, kBlock, 0, full,
                                 [&](size_t part, ByteWriter& writer) {
                                   PutBytes(writer, parts[part]);
                                   return writer.error;
                                 }))
        << threads;
    EXPECT_EQ(kDiskWriteError, full.error) << threads;
  }
}

// Memory that runs out while a part is made on another thread reaches the
// caller, once every thread has ended.
TEST(OrderedPartsTest, MemoryRunningOutOnAThreadReachesTheCaller) {
  const std::thread::id caller = std::this_thread::get_id();
  std::string written;
  ByteWriter out;
  StartWritingTo(out, AppendTo, &written);
  bool on_another_thread = false;
  EXPECT_THROW(PutPartsInOrder(50, 4, 64, 0, out,
                               [&](size_t part, ByteWriter& writer) {
                                 PutBytes(writer, std::string(100, 'p'));
                                 if (part == 20) {
                                   on_another_thread = std::this_thread::get_id() != caller;
                                   throw std::bad_alloc();
                                 }
                                 return 0;
                               }),
               std::bad_alloc);
  EXPECT_TRUE(on_another_thread);
}

}  // namespace
