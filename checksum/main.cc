// QUENTAVO: checks the check byte of .PRO files.
#include "checksum/quentavo_dos.h"

int main(int argc, char** argv) {
  RunDosCommandLine(argc, argv);
}
