// MERALDIX: sorts the lines of text files. The first argument chooses the
// command line: one that begins with "-" the Unix one, a lone "/?" the
// help, and any other run is the DOS program.
#include <string_view>

#include "sorter/meraldix_dos.h"
#include "sorter/meraldix_help.h"
#include "sorter/meraldix_unix.h"
#include "textio/textio.h"

namespace {

bool UnixCommandLine(int argc, char** argv) { return argc >= 2 && argv[1][0] == '-'; }

bool AsksForHelp(int argc, char** argv) {
  return argc == 2 && std::string_view(argv[1]) == "/?";
}

// The help on the DOS console, its lines ended by CR LF.
[[noreturn]] void ShowDosHelp(int argc, char** argv) {
  StartRun(argc, argv);
  Say(MeraldixHelp("\r\n"));
  EndRun(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (UnixCommandLine(argc, argv)) return RunUnixCommandLine(argc, argv);
  if (AsksForHelp(argc, argv)) ShowDosHelp(argc, argv);
  RunDosCommandLine(argc, argv);
}
