// QUENTAVO's DOS command line: checks the check byte of one .PRO file and,
// when the user agrees, writes the computed value into the file.
//
//   QUENTAVO [name]
//
// All command-line words are joined into one name; whatever stands from the
// last "." of its file name (after the last "/" or "\") on is replaced by
// ".PRO". A missing or unopenable name is asked for; an empty answer ends
// the run. The .PRO file stays locked against other runs until the end.
// A name longer than a file name may be is refused as one that cannot be
// opened, never cut. The exit status is 1 when the run could not do the
// job it was given: a name from the command line could not be opened (even
// when a typed one then was), it ended at the prompt after a name that
// could not be opened, or Y was answered and the file was not rewritten
// (also for a file without a check byte).
#include "checksum/quentavo_dos.h"

#include "checksum/pro_image.h"
#include "textio/dos/textio.h"

namespace {

constexpr int kAnswerCapacity = 255;

// The name being tried, held up to 255 characters so that one too long for
// a file name is refused whole rather than cut to another name.
CountedString Name = EmptyString(kMaxStringLength);
TextHandle InputFile;
TextHandle OutputFile;
unsigned char Answer = 'N';
// Set when a name could not be opened, and when that name came from the
// command line.
bool NameRefused = false;
bool CommandLineNameRefused = false;

// The command-line words, each followed by one blank.
void JoinArguments() {
  SetString(Name, "");
  for (int i = 1; i <= ArgCount(); ++i) {
    AppendString(Name, ArgWord(i));
    AppendChar(Name, ' ');
  }
}

void TrimBlanks(CountedString& s) {
  while (s.length > 0) {
    if (s.chars[0] == ' ') {
      DeleteChars(s, 0, 1);
    } else if (s.chars[s.length - 1] == ' ') {
      CutString(s, s.length - 1);
    } else {
      break;
    }
  }
}

// Cuts the name at the last "." of its file name, after the last "/" or
// "\\", and gives it the extension .PRO. False when the result is longer
// than a file name may be.
bool MakeProName(CountedString& s) {
  int file_name = 0;
  for (int i = 0; i < s.length; ++i) {
    if (s.chars[i] == '/' || s.chars[i] == '\\') file_name = i + 1;
  }
  for (int i = s.length - 1; i >= file_name; --i) {
    if (s.chars[i] == '.') {
      CutString(s, i);
      break;
    }
  }
  AppendString(s, ".PRO");
  return s.length <= kFileNameCapacity;
}

// Opens the .PRO file under Name, locked against other runs, asking for
// names until one opens. False when the user gives an empty name.
bool OpenProFile() {
  bool from_command_line = Name.length > 0;
  for (;;) {
    if (Name.length == 0) {
      Say("Input filename (.PRO): ");
      SetString(Name, View(ReadLine(StandardInput, kMaxStringLength)));
      from_command_line = false;
    } else {
      TrimBlanks(Name);
    }
    if (Name.length == 0) return false;
    if (Name.length <= kFileNameCapacity && MakeProName(Name) &&
        OpenExclusive(InputFile, Name) == 0)
      return true;
    NameRefused = true;
    if (from_command_line) CommandLineNameRefused = true;
    Say("Error to open ");
    Say(Name);
    SayLine();
    SetString(Name, "");
  }
}

void WriteLength() {
  Say("Length: ");
  SayNumber(ByteCounter.kilobytes);
  Say(" K ");
  SayNumber(ByteCounter.bytes);
  SayLine(" Bytes.");
}

// Asks until the typed line starts with Y or N (either case); an empty line,
// or the end of standard input, counts as N.
unsigned char AskToPutChecksum() {
  Say("Put the new checksum in the file (Y/N) ? ");
  for (;;) {
    CountedString line = ReadLine(StandardInput, kAnswerCapacity);
    unsigned char answer = line.length == 0 ? 'N' : UpperAscii(line.chars[0]);
    if (answer == 'Y' || answer == 'N') return answer;
  }
}

}  // namespace

void RunDosCommandLine(int argc, char** argv) {
  StartRun(argc, argv);
  SayLine("QUENTAVO   7-IX-1993");
  ClearImage();
  JoinArguments();
  int status = 0;

  if (OpenProFile()) {
    ReadImage(InputFile);
    SayLine();  // ends the line of progress dots
    if (CloseText(InputFile) != 0) SayLine("Error closing input");
    WriteLength();

    int new_check = CheckValue(ImageSum);
    if (new_check == StoredCheck) {
      SayLine("Same checksum calculated.");
    } else {
      Say("New checksum calculated: 16'");
      WriteHexByte(new_check);
      SayLine(".");
      Answer = AskToPutChecksum();
      // A file without a check byte has no place for the new value.
      bool replaced = Answer == 'Y' && ImageOk && CheckDigitsAt != kNoCheckDigits &&
                      ReplaceFile(Name, new_check, InputFile, OutputFile);
      if (Answer == 'Y' && !replaced) status = kJobNotDone;
    }
    if (CommandLineNameRefused) status = kJobNotDone;
  } else if (NameRefused) {
    status = kJobNotDone;
  }

  SayLine();  // also ends the dots written while rewriting
  EndRun(status);
}
