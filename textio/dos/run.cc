/*
 * Text from the Say functions collects in StandardOutput's buffer, and EndRun writes out what is
 * left there. StartRun must come before them, since binding replaces the handle together with its
 * buffered text. The words StartRun stores serve ArgCount and ArgWord.
 */
#include "textio/dos/run.h"

#include <string>
#include <vector>

#include "textio/host/beside_file.h"
#include "textio/host/host.h"
#include "textio/dos/text_file.h"

namespace {

// The command-line words, taken once at the start.
std::vector<std::string> command_words;

}  // namespace

void StartRun(int argc, char** argv) {
  HostPrepareStandardFiles();
  HostCommandLine(&argc, &argv);
  BindStandardFiles();
  command_words.clear();
  for (int i = 1; i < argc; ++i) {
    // Skipping shifts the numbering: after arguments "" and "a", word 1 is "a".
    if (argv[i][0] != '\0') command_words.emplace_back(argv[i]);
  }
  // Set before breaks are taken: a break skips steps still null.
  SetEndingSteps(WriteOutConsole, RemoveIncompleteFile);
  TakeBreaks();
}

void EndRun(int status) {
  // The failed write has already emptied the buffer, so IoAbort's own write-out doesn't send that
  // text again.
  if (int err = WriteOutConsole()) IoAbort(err);
  HostExit(status);
}

int ArgCount() { return static_cast<int>(command_words.size()); }

CountedString ArgWord(int index) {
  CountedString word = EmptyString(kMaxStringLength);
  if (index >= 1 && index <= ArgCount()) SetString(word, command_words[index - 1]);
  return word;
}

void Say(std::string_view text) { WriteText(StandardOutput, text); }
void Say(const CountedString& s) { WriteText(StandardOutput, s); }
void Say(char c) { WriteText(StandardOutput, c); }
void SayNumber(int32_t n) { WriteNumber(StandardOutput, n); }

void SayLine(std::string_view text) {
  WriteText(StandardOutput, text);
  WriteLine(StandardOutput);
}
