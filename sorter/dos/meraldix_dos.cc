// MERALDIX's DOS command line: sorts the lines of a text file into a new
// text file, called as kMeraldixUsage says (sorter/dos/meraldix_usage.h).
//
// Missing names are asked for at the console. All lines are read into line
// storage, sorted by the collation order (/I leaves quote characters out of
// the comparison, /N compares runs of digits by value) and written out.
// The output file takes the sorted text whole at the end, or keeps what it
// had. A name longer than a file name may be is refused as one that cannot
// be opened or created, never cut. An existing output is replaced only when
// it is empty or DOS text: another (a Unix text file, a file with a NUL) is
// refused with the Unix command line that sorts onto the screen. The run ends with status 0 when the
// sorted lines, none of them cut, are in the output file and every name
// given on the command line was taken, or when the user ends it at a
// prompt before any name failed; otherwise, unless it aborts, with
// kJobNotDone.
#include "sorter/dos/meraldix_dos.h"

#include <string_view>

#include "sorter/dos/line_pool.h"
#include "sorter/dos/line_sort.h"
#include "sorter/dos/meraldix_usage.h"
#include "sorter/dos/sort_key.h"
#include "sorter/dos/stored_line.h"
#include "textio/dos/textio.h"
#include "textio/dos/work_memory.h"

namespace {

constexpr int kReadCapacity = kMaxStringLength;  // longest line read
constexpr int kProgressStep = 100;  // lines per progress dot
constexpr int kInputBufferSize = 128 * 1024;  // the input is read this much at a time

// ---------------------------------------------------------------------------
// State of the run

bool IgnoreQuotes = false;
bool SortNumbers = false;

// The input's name, uppercased once the file is open, and the output's name:
// the command-line word uppercased, or once the file is created the name it
// was created under.
CountedString InName = EmptyString(kMaxStringLength);
CountedString OutName = EmptyString(kMaxStringLength);

TextHandle InputFile;
TextHandle OutputFile;

// Set when a name could not be opened or created, or when the output name
// from the command line was passed over as the input's: a run that then
// ends at a prompt has not done the job it was given. A name from the
// command line that failed means that even a run completed with typed
// names has not.
bool NameFailed = false;
bool CommandLineNameFailed = false;

// Set when a line was cut to kMaxLineLength: the output does not hold the
// input's text.
bool LineCut = false;

// Slots 1 to kLineSlots (slot 0 is unused), in work memory from the start
// of ReadLines.
StoredLine* LineTable = nullptr;
int NextSlot = 1;
bool Full = false;
int LineCount = 0;

// ---------------------------------------------------------------------------
// Console helpers

// `text` and then `tail` as one line.
void SayLineWith(std::string_view text, const CountedString& tail) {
  Say(text);
  Say(tail);
  SayLine();
}

// `text` and then `n` as one line.
void SayNumberLine(std::string_view text, int32_t n) {
  Say(text);
  SayNumber(n);
  SayLine();
}

// Counts one line read or written and shows a dot for every hundred.
void CountProgress(int& count) {
  if (++count == kProgressStep) {
    count = 0;
    Say(".");
  }
}

// True when `name` is no longer than a file name may be; a longer one is
// refused, never cut to a shorter name that may reach another file.
bool FitsFileName(const CountedString& name) { return name.length <= kFileNameCapacity; }

// A name typed at the console after `prompt`, read far enough to tell one
// too long for a file name.
CountedString AskName(std::string_view prompt) {
  Say(prompt);
  return ReadLine(StandardInput, kMaxStringLength);
}

// ---------------------------------------------------------------------------
// Steps of the run

void WriteBanner() {
  SayLine("MERALDIX   1.0   27-IV-1993");
  SayLine("Sorts *.TXT files (respecting accent and umlaut letters, \xE1 -> SS).");
  SayLine("Option: /I = ignore \" ' ` \xAE \xAF");
  SayLine("        /N = sort numbers (e.g.: 10 is after 2)");
  SayNumberLine("Max. char. per line: ", kReadCapacity);
  SayNumberLine("Max. source lines:   ", kLineSlots);
  SayNumberLine("Max. sort length:    ", kMaxLineLength);
  SayNumberLine("Memory available:    ", FreeMemory());
  SayLine(kMeraldixUsage);
}

// Options come from the third word on: the letter right after each "/",
// through CollationMap, I for IgnoreQuotes or N for SortNumbers.
void ReadOptions() {
  if (ArgCount() < 3) return;
  CountedString words = EmptyString(kMaxStringLength);
  for (int i = 3; i <= ArgCount(); ++i) {
    AppendChar(words, ' ');
    AppendString(words, ArgWord(i));
  }
  for (int p = 0; p + 1 < words.length; ++p) {
    if (words.chars[p] != '/') continue;
    unsigned char letter = CollationMap[words.chars[p + 1]];
    if (letter == 'I') {
      IgnoreQuotes = true;
    } else if (letter == 'N') {
      SortNumbers = true;
    }
  }
}

void TakeNamesFromCommandLine() {
  if (ArgCount() >= 2) SetString(OutName, View(ArgWord(2)));
  if (ArgCount() >= 1) SetString(InName, View(ArgWord(1)));
}

// Opens the input under the command-line name, then under names typed at
// the console until one opens. False when an empty name is typed. InName
// becomes the open file's name, uppercased, and OutName is uppercased too.
bool OpenInputFile() {
  for (;;) {
    const bool typed = InName.length == 0;
    CountedString file_name = typed ? AskName("Input filename:  ") : InName;
    SetString(InName, "");
    if (file_name.length == 0) return false;
    if (FitsFileName(file_name) && OpenRead(InputFile, file_name) == 0) {
      SetString(InName, View(file_name));
      UpperString(InName);
      UpperString(OutName);
      return true;
    }
    SayLineWith("Cannot open ", file_name);
    NameFailed = true;
    if (!typed) CommandLineNameFailed = true;
  }
}

// Creates the output file under `name` unless the name reaches the input:
// equal to InName apart from the case of a to z, or reaching the open input
// file itself (another spelling, a link), or a file that cannot be told
// apart from it. Returns 0, kCreateRefused for such a name, or the error
// number of the create.
int CreateApartFromInput(const CountedString& name) {
  if (!FitsFileName(name)) return kPathNotFound;
  CountedString upper = name;
  UpperString(upper);
  if (EqualStrings(upper, InName)) return kCreateRefused;
  return CreateWrite(OutputFile, name, &InputFile);
}

// `name` as one word of a Unix shell's command line: as it is when it holds
// only letters, digits, bytes above 127 and _ - . / + , : @ % =, else
// between single quotes (a quote in it as '\''); "-" alone, which would be
// standard input, as ./-.
void SayShellWord(const CountedString& name) {
  if (View(name) == "-") {
    Say("./-");
    return;
  }
  bool plain = name.length > 0;
  for (int i = 0; i < name.length; ++i) {
    const unsigned char c = name.chars[i];
    const bool sure = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c >= 0x80 ||
                      std::string_view("_-./+,:@%=").find(static_cast<char>(c)) !=
                          std::string_view::npos;
    if (!sure) plain = false;
  }
  if (plain) {
    Say(name);
    return;
  }
  Say('\'');
  for (int i = 0; i < name.length; ++i) {
    if (name.chars[i] == '\'') {
      Say("'\\''");
    } else {
      Say(static_cast<char>(name.chars[i]));
    }
  }
  Say('\'');
}

// The line of a run that leaves `file_name` as it is, for it holds no DOS
// text (a Unix text file, or no text at all): with the Unix command line
// that sorts the input and that file onto the screen, each by the name the
// host knows it by (`found`).
void SayNotDosText(const CountedString& file_name, const CountedString& found) {
  Say(file_name);
  Say(" is not a DOS text file: left as it is. To sort both onto the screen: meraldix -- ");
  SayShellWord(InputFile.name);
  Say(" ");
  SayShellWord(found);
  SayLine();
}

// Creates the output under the command-line name, then under names typed
// at the console until one is created. A name that reaches the input is
// passed over without a message: from the command line the user is asked,
// typed the name is asked for again. A name that reaches a file that is
// not DOS text is refused as one that cannot be created, and the file
// left as it is. False when an empty name is typed. OutName becomes the
// name created.
bool CreateOutputFile() {
  CountedString file_name = OutName;
  SetString(OutName, "");
  bool typed = false;
  for (;;) {
    if (file_name.length == 0) {
      file_name = AskName("Output filename: ");
      typed = true;
      if (file_name.length == 0) return false;
    }
    int result = CreateApartFromInput(file_name);
    if (result == 0) {
      SetString(OutName, View(file_name));
      return true;
    }
    if (result == kNotDosText) {
      SayNotDosText(file_name, OutputFile.name);
    } else if (result != kCreateRefused) {
      SayLineWith("Error to create ", file_name);
    }
    // A typed name that reaches the input is only asked for again; one from
    // the command line means the job given cannot be done as given.
    if (result != kCreateRefused || !typed) NameFailed = true;
    if (!typed) CommandLineNameFailed = true;
    SetString(file_name, "");
  }
}

// The status of a run that ends at a prompt.
int PromptEndStatus() { return NameFailed ? kJobNotDone : 0; }

void CloseInputOrAbort() {
  int error = CloseText(InputFile);
  if (error != 0) IoAbort(error);
}

// Keeps `line` in line storage.
StoredLine StoreLine(const CountedString& line) {
  return LayOutLine(Allocate(StoredSize(line.length)), View(line));
}

// Reads every line of the input into the line table, a dot every hundred,
// until the text ends or the last slot is filled.
void ReadLines() {
  Say("Reading from ");
  Say(InName);
  Say(" ");
  LineTable = static_cast<StoredLine*>(
      static_cast<void*>(WorkMemory(sizeof(StoredLine) * (kLineSlots + 1))));
  GiveReadBuffer(InputFile, WorkMemory(kInputBufferSize), kInputBufferSize);
  int progress = 0;
  while (!AtTextEnd(InputFile) && !Full) {
    CountedString line = ReadLine(InputFile, kReadCapacity);
    if (line.length > kMaxLineLength) {
      SayLine(" *** Line too long");
      Say(line);
      SayLine();
      CutString(line, kMaxLineLength);
      LineCut = true;
    }
    LineTable[NextSlot] = StoreLine(line);
    if (NextSlot >= kLineSlots) {
      Full = true;
    } else {
      ++NextSlot;
    }
    CountProgress(progress);
  }
  SayLine();
  LineCount = NextSlot - 1;
}

void ReportLinesAndMemory() {
  SayNumberLine("Source lines:     ", LineCount);
  SayNumberLine("Memory available: ", FreeMemory());
}

// Writes slots 1 to LineCount to the output file, a dot every hundred.
void WriteLines() {
  Say("Writing to ");
  Say(OutName);
  Say(" ");
  int progress = 0;
  for (int slot = 1; slot <= LineCount; ++slot) {
    WriteText(OutputFile, LineView(LineTable[slot]));
    WriteLine(OutputFile);
    CountProgress(progress);
  }
  SayLine();
}

// Closes both files, the output's text taking its name only when `sorted`;
// false when the output's close fails, so that it keeps what it had.
bool CloseFiles(bool sorted) {
  if (CloseText(InputFile) != 0) SayLine("Input close error");
  if (!sorted) {
    DiscardText(OutputFile);
    return true;
  }
  if (CloseText(OutputFile) != 0) {
    SayLine("Output close error");
    return false;
  }
  return true;
}

}  // namespace

void RunDosCommandLine(int argc, char** argv) {
  StartRun(argc, argv);
  WriteBanner();
  BuildCollationMap();
  ReadOptions();
  TakeNamesFromCommandLine();
  if (!OpenInputFile()) EndRun(PromptEndStatus());
  if (!CreateOutputFile()) {
    CloseInputOrAbort();
    EndRun(PromptEndStatus());
  }
  ReadLines();
  bool sorted = false;
  if (Full) {
    SayLine("Too many input lines. Not enough memory.");
  } else {
    ReportLinesAndMemory();
    ShakerSort(LineTable, LineCount, IgnoreQuotes, SortNumbers);
    WriteLines();
    sorted = true;
  }
  bool closed = CloseFiles(sorted);
  bool done = sorted && closed && !LineCut && !CommandLineNameFailed;
  EndRun(done ? 0 : kJobNotDone);
}
