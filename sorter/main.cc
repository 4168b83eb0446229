// MERALDIX: sorts the lines of text files. The first argument chooses the
// command line: "-" begins the Unix one, a lone "/?" asks for the help, and
// any other run is the DOS program.
#include "sorter/meraldix_dos.h"

int main(int argc, char** argv) {
  RunDosCommandLine(argc, argv);
}
