// Fuzz target for the reading operations of the text-file layer.
//
// Input: one byte giving the number of operation bytes, those bytes, then
// the content of the file read. Each operation byte picks ReadLine (with
// one of a table of capacities), ReadChar, SkipLine, AtTextEnd or AtLineEnd;
// every result and the reading position are checked against a plain model
// of the line rules kept here. Afterwards the rest of the file is read
// character by character and the physical end is checked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "testing/file_content.h"
#include "textio/dos/textio.h"

namespace {

// The file read, in the scratch folder.
std::string file_name;

// Capacities ReadLine is tried with: the ends of the range, the line
// lengths the programs use and a few between.
constexpr int kCapacities[16] = {0,   1,   2,   3,   7,   79,  80,  81,
                                 126, 127, 128, 129, 200, 254, 255, 100};

enum Operation { kReadLine, kReadChar, kSkipLine, kAtTextEnd, kAtLineEnd };
constexpr int kOperations = 5;

// The line rules, on the whole file held in memory.
struct Model {
  std::string_view text;
  size_t at = 0;
};

bool ModelAtTextEnd(const Model& m) {
  return m.at >= m.text.size() || static_cast<uint8_t>(m.text[m.at]) == kCtrlZ;
}

bool ModelAtLineEnd(const Model& m) {
  return ModelAtTextEnd(m) || static_cast<uint8_t>(m.text[m.at]) == kCR;
}

// A CR ends a line and takes an LF right after it along; a Ctrl-Z is never
// passed.
void ModelSkipLine(Model& m) {
  while (m.at < m.text.size()) {
    uint8_t c = static_cast<uint8_t>(m.text[m.at]);
    if (c == kCtrlZ) return;
    ++m.at;
    if (c == kCR) {
      if (m.at < m.text.size() && static_cast<uint8_t>(m.text[m.at]) == kLF) ++m.at;
      return;
    }
  }
}

std::string ModelReadLine(Model& m, int capacity) {
  std::string line;
  while (!ModelAtLineEnd(m) && static_cast<int>(line.size()) < capacity) {
    line += m.text[m.at++];
  }
  ModelSkipLine(m);
  return line;
}

// Anything is taken, Ctrl-Z and CR included; the physical end gives Ctrl-Z
// and stays where it is.
uint8_t ModelReadChar(Model& m) {
  if (m.at >= m.text.size()) return kCtrlZ;
  return static_cast<uint8_t>(m.text[m.at++]);
}

void CheckReadChar(TextHandle& file, Model& model) {
  uint8_t want = ModelReadChar(model);
  uint8_t got = ReadChar(file);
  Check(got == want, "ReadChar", std::string(1, static_cast<char>(got)));
}

void RunOperation(TextHandle& file, Model& model, uint8_t op) {
  switch ((op & 0x0F) % kOperations) {
    case kReadLine: {
      int capacity = kCapacities[op >> 4];
      std::string want = ModelReadLine(model, capacity);
      CountedString got = ReadLine(file, capacity);
      Check(View(got) == want, "ReadLine", View(got));
      Check(got.length <= capacity, "ReadLine beyond its capacity");
      break;
    }
    case kReadChar:
      CheckReadChar(file, model);
      break;
    case kSkipLine:
      ModelSkipLine(model);
      SkipLine(file);
      break;
    case kAtTextEnd:
      Check(AtTextEnd(file) == ModelAtTextEnd(model), "AtTextEnd");
      break;
    case kAtLineEnd:
      Check(AtLineEnd(file) == ModelAtLineEnd(model), "AtLineEnd");
      break;
  }
}

bool Prepare() {
  MakeScratchFolder();
  file_name = ScratchName("READ.TXT");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Prepare();
  (void)ready;
  FuzzInput in{data, size};
  std::string_view operations = TakeBytes(in, TakeByte(in));
  Model model{TakeRest(in)};
  Check(WriteFileContent(file_name, model.text), "cannot write the file", file_name);

  TextHandle file;
  Check(OpenRead(file, MakeString(kMaxHandleName, file_name)) == 0, "OpenRead");
  for (char op : operations) {
    RunOperation(file, model, static_cast<uint8_t>(op));
    // The position is checked through the next character as ReadChar
    // would see it, without consuming it.
    Check(AtTextEnd(file) == ModelAtTextEnd(model), "position (AtTextEnd)");
    Check(AtLineEnd(file) == ModelAtLineEnd(model), "position (AtLineEnd)");
  }
  // The rest, one character at a time, then the physical end twice over.
  while (model.at < model.text.size()) CheckReadChar(file, model);
  for (int i = 0; i < 2; ++i) {
    Check(AtTextEnd(file) && AtLineEnd(file), "not at the end");
    Check(ReadChar(file) == kCtrlZ, "ReadChar at the physical end");
  }
  Check(ReadLine(file, kMaxStringLength).length == 0, "ReadLine at the end");
  Check(CloseText(file) == 0, "CloseText");
  return 0;
}
