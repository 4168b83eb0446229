// Runs a fuzz target as a plain program, without libFuzzer: every file
// named, and every file in every folder named (names starting with "." are
// passed over), is fed once to LLVMFuzzerTestOneInput; a folder that does
// not exist holds nothing. A fault shows as a
// failed check or a sanitizer report, so the committed seeds and the kept
// crash reproducers run as regression tests in every build.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "testing/file_content.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The files a command-line argument stands for, in name order, as absolute
// names.
std::vector<std::string> InputsOf(const std::string& given) {
  char* resolved = realpath(given.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string path = resolved;
  free(resolved);
  if (!IsFolder(path)) return {path};
  std::vector<std::string> inputs;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (!name.empty() && name[0] != '.') inputs.push_back(path + "/" + name);
    }
    closedir(d);
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

bool RunOne(const std::string& path) {
  const std::optional<std::string> bytes = FileContent(path);
  if (!bytes) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return false;
  }
  std::fprintf(stderr, "input %s (%zu bytes)\n", path.c_str(), bytes->size());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // All names are settled first: a target may change the current folder.
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    for (const std::string& path : InputsOf(argv[i])) paths.push_back(path);
  }
  bool all_read = true;
  for (const std::string& path : paths) all_read = RunOne(path) && all_read;
  std::fprintf(stderr, "%zu inputs run\n", paths.size());
  return all_read ? 0 : 1;
}
