// QUENTAVO's Unix command line: checks the check byte of every .PRO file
// named, one line on standard output for each, for scripts and batches.
//
//   quentavo [OPTION]... FILE...
//
// Names are taken as given. Nothing is asked and standard input is never
// read; messages go to standard error as "quentavo: FILE: reason". The exit
// status is the worst of the files': 0 right, 1 wrong, invalid or without a
// check byte, 2 not read or not rewritten (or a wrong command line).
#include "checksum/quentavo_unix.h"

#include <getopt.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "checksum/pro_check.h"
#include "checksum/pro_image.h"
#include "checksum/quentavo_help.h"
#include "textio/bytes/error_reason.h"
#include "textio/bytes/unix_program.h"
#include "textio/bytes/replacing_file.h"
#include "textio/bytes/shown_name.h"
#include "textio/bytes/whole_file.h"

namespace {

constexpr std::string_view kProgram = "quentavo";

// Exit statuses, from best to worst.
// What a file's check ends with, and at last the run's exit status (the
// worst of the files'): a type of its own, kept apart from error numbers.
enum Status : int { kAllRight = 0, kNotRight = 1, kTrouble = kProgramTrouble };

constexpr std::string_view kVersion = "quentavo (dostext) " DOSTEXT_VERSION "\n";

enum class Mode { kCheck, kFix };

struct Options {
  Mode mode = Mode::kCheck;
  bool quiet = false;
};

// getopt_long's arrays, from the one table of the options.
const std::string kShortOptions = ShortOptions(kQuentavoOptions);
const std::vector<option> kLongOptions = LongOptions(kQuentavoOptions);

// What getopt_long refused, told from the option it was working on: the
// word `word` just passed over (null when the refused letter was not the
// last of its word), and the option character `option_char` (0 for an
// unknown long option). The option is named as it was typed.
std::string Refusal(const char* word, int option_char) {
  const bool long_option = word != nullptr && std::string_view(word).starts_with("--");
  if (long_option) {
    const std::string_view typed = std::string_view(word).substr(0, std::string_view(word).find('='));
    if (option_char == 0 || LongNameOf(kQuentavoOptions, option_char).empty())
      return "unknown option '" + ShownName(typed) + "'";
    return "option '" + ShownName(typed) + "' takes no argument";
  }
  return "unknown option '" + ShownName("-" + std::string(1, static_cast<char>(option_char))) +
         "'";
}

// Reads the options; `argv` from `optind` on are then the files.
Options ReadOptions(int argc, char** argv) {
  Options options;
  opterr = 0;  // the refusals are said here, the same on every host
  for (;;) {
    // A refused letter that is not the last of its word leaves optind where
    // it was; every other refusal moves it past the word.
    const int word_index = optind;
    const int found = getopt_long(argc, argv, kShortOptions.c_str(), kLongOptions.data(), nullptr);
    switch (found) {
      case -1: return options;
      case 'c': options.mode = Mode::kCheck; break;
      case 'f': options.mode = Mode::kFix; break;
      case 'q': options.quiet = true; break;
      case kHelpOption: ShowAndEnd(QuentavoHelp());
      case kVersionOption: ShowAndEnd(kVersion);
      default:
        RefuseCommandLine(kProgram,
                          Refusal(optind != word_index ? argv[optind - 1] : nullptr, optopt));
    }
  }
}

std::string Hex(int value) {
  return {HexDigits[(value >> 4) & 0x0F], HexDigits[value & 0x0F]};
}

std::string_view FaultText(ProFault fault) {
  switch (fault) {
    case ProFault::kLowerCaseDigit: return "lower-case digit";
    case ProFault::kOddDigit: return "odd digit";
    case ProFault::kOtherCharacter: return "other character";
    case ProFault::kTooLong: return "too long";
    case ProFault::kNone: break;
  }
  return "";
}

// The start of the line that tells of the file `name`: the name as
// ShownName writes it, after a backslash when it needed escapes.
std::string LineStart(std::string_view name) {
  return std::string(ResultLineStart(name)) + ShownName(name);
}

// The line that tells what the check of the file `name` found.
std::string ReportLine(std::string_view name, const ProCheck& check) {
  std::string line = LineStart(name);
  switch (check.verdict) {
    case ProVerdict::kOk:
      line += ": ok " + Hex(check.stored);
      break;
    case ProVerdict::kWrong:
      line += ": wrong: stored " + Hex(check.stored) + ", computed " + Hex(check.computed);
      break;
    case ProVerdict::kInvalid:
      line += ": invalid: line " + std::to_string(check.line) + ", column " +
              std::to_string(check.column) + ": " + std::string(FaultText(check.fault));
      break;
    case ProVerdict::kNoCheckByte:
      line += ": no check byte";
      break;
  }
  return line + "\n";
}

// Set once a line could not be written: the files left are not done.
bool output_lost = false;

void Print(const std::string& line) {
  if (!WriteOutput(line)) output_lost = true;
}

// Says on standard error why the file `name` was not done.
void Complain(std::string_view name, std::string_view reason) {
  WriteError(std::string(kProgram) + ": " + ShownName(name) + ": " + std::string(reason) +
             "\n");
}

// Why a fix was not made, for a message.
std::string FixFailure(DosError err) {
  return err == kFileChanged ? "changed while it was checked" : ErrorReason(err);
}

// Writes the computed check byte into the file `name`, found wrong by
// `check` from its first bytes `bytes` (at most kDecidingBytes of them),
// with every care of the DOS rewrite: the file is held against other runs,
// read again and compared, and replaced whole in one step with what it has
// beside its content. The verdict, the check byte's place and the bytes
// written all come from one read: a file longer than was read is read
// whole and checked again, and must be found as wrong in the same way.
// Returns "" when the file now holds it, else why not; `in_place` is set
// when it holds it but a step after failed.
std::string FixCheckByte(std::string_view name, std::string_view bytes,
                         const ProCheck& check, bool* in_place) {
  // What stands after a Ctrl-Z may make the file longer than was read.
  std::string whole;
  if (bytes.size() >= kDecidingBytes) {
    std::string reason;
    if (!ReadWholeFile(name, std::string::npos, &whole, &reason)) return reason;
    if (CheckProBytes(whole) != check) return FixFailure(kFileChanged);
    bytes = whole;
  }
  DosError err = ReplaceHeldFile(name, bytes, FixedProBytes(bytes, check), in_place);
  return err == kNoError ? std::string() : FixFailure(err);
}

// Checks (and with kFix corrects) the file `name`; its exit status.
Status DoFile(std::string_view name, const Options& options, std::string* bytes) {
  std::string reason;
  if (!ReadWholeFile(name, kDecidingBytes, bytes, &reason)) {
    Complain(name, reason);
    return kTrouble;
  }
  const ProCheck check = CheckProBytes(*bytes);
  if (options.mode == Mode::kFix && check.verdict == ProVerdict::kWrong) {
    bool in_place = false;
    reason = FixCheckByte(name, *bytes, check, &in_place);
    const std::string fixed = LineStart(name) + ": fixed: " + Hex(check.stored) + " -> " +
                              Hex(check.computed) + "\n";
    if (reason.empty()) {
      Print(fixed);
      return kAllRight;
    }
    if (in_place) {
      Print(fixed);
      Complain(name, "fixed, but the rename may not survive a crash: " + reason);
      return kTrouble;
    }
    Print(ReportLine(name, check));
    Complain(name, reason);
    return kTrouble;
  }
  if (check.verdict != ProVerdict::kOk || !options.quiet) Print(ReportLine(name, check));
  return check.verdict == ProVerdict::kOk ? kAllRight : kNotRight;
}

}  // namespace

void RunUnixCommandLine(int argc, char** argv) {
  StartUnixProgram(&argc, &argv);
  const Options options = ReadOptions(argc, argv);
  if (optind == argc) RefuseCommandLine(kProgram, "no FILE given");
  // A standard output closed at the start would take the result lines
  // unseen: nothing is done.
  if (int err = FlushOutput()) {
    Complain("standard output", ErrorReason(err));
    EndUnixProgram(kTrouble);
  }

  Status status = kAllRight;
  std::string bytes;  // one buffer for every file
  for (int i = optind; i < argc && !output_lost; ++i)
    status = std::max(status, DoFile(argv[i], options, &bytes));
  if (int err = FlushOutput()) {
    Complain("standard output", ErrorReason(err));
    status = kTrouble;
  }
  EndUnixProgram(status);
}

void RunHelp(int argc, char** argv) {
  StartUnixProgram(&argc, &argv);
  ShowAndEnd(QuentavoHelp());
}
