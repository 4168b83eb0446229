// What QUENTAVO prints, for the expected output of its run tables.
// The constants are inline, so that they are set up before any constant of
// a test that is built from them.
#ifndef TESTING_QUENTAVO_EXPECTED_H_
#define TESTING_QUENTAVO_EXPECTED_H_

#include <string>

#include "testing/program_run.h"

inline const std::string kBanner = "QUENTAVO   7-IX-1993\r\n";
inline const std::string kPrompt = "Input filename (.PRO): ";
inline const std::string kQuestion = "Put the new checksum in the file (Y/N) ? ";
inline const std::string kTakeZero = "Take zero for check value.\r\n";
inline const std::string kSame = "Same checksum calculated.\r\n";
inline const std::string kTooLong = "*** .PRO too long.\r\n";

// The check byte found in the .PRO file, as two hex digits.
std::string CheckLine(const std::string& hex);

// The report of character `c`, read where a hex digit belongs.
std::string NoHex(char c);

// The length read.
std::string LengthLine(int kilobytes, int bytes);

// The check byte the file should have, as two hex digits.
std::string NewCheckLine(const std::string& hex);

// `value` (0 to 255) as two uppercase hex digits.
std::string Hex(int value);

// `count` lines of `pairs` copies of the hex pair `pair`, each ended by CR
// LF.
std::string HexLines(int count, int pairs, const std::string& pair);

// 32 bytes, all 00 but a wrong check byte 5A: the check value is E0.
inline const std::string kWrong = Repeat("00", 31) + "5A\r\n";
inline const std::string kFixed = Repeat("00", 31) + "E0\r\n";
// Everything written for kWrong up to the question.
inline const std::string kWrongReport = kBanner + CheckLine("5A") + kTakeZero +
                                        "\r\n" + LengthLine(0, 32) +
                                        NewCheckLine("E0") + kQuestion;

#endif  // TESTING_QUENTAVO_EXPECTED_H_
