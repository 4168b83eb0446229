// MERALDIX: sorts the lines of text files. The arguments choose the
// command line: a run in which any argument begins with "-" is the Unix
// one, a lone "/?" asks for the help of both, and any other run is the DOS
// program.
#include <string_view>

#include "sorter/dos/meraldix_dos.h"
#include "sorter/unix/meraldix_unix.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') RunUnixCommandLine(argc, argv);
  }
  if (argc == 2 && std::string_view(argv[1]) == "/?") RunHelp(argc, argv);
  RunDosCommandLine(argc, argv);
}
