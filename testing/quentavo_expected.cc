/*
 * Builds expected output text from arguments alone, with no globals, so the header's constants can
 * call these functions during static initialization.
 */
#include "testing/quentavo_expected.h"

std::string CheckLine(const std::string& hex) {
  return "Actual checksum at position 31 in .PRO: 16'" + hex + ".\r\n";
}

std::string NoHex(char c) { return "*** no hex: " + std::string(1, c) + ".\r\n"; }

std::string LengthLine(int kilobytes, int bytes) {
  return "Length: " + std::to_string(kilobytes) + " K " + std::to_string(bytes) +
         " Bytes.\r\n";
}

std::string NewCheckLine(const std::string& hex) {
  return "New checksum calculated: 16'" + hex + ".\r\n";
}

std::string HexLines(int count, int pairs, const std::string& pair) {
  // Neither number may be negative: the cast would make it huge.
  return Repeat(Repeat(pair, static_cast<size_t>(pairs)) + "\r\n", static_cast<size_t>(count));
}

std::string Hex(int value) {
  const char* digits = "0123456789ABCDEF";
  // For 224, the high four bits give 14, "E", and the low four 0, "0"; higher bits are dropped.
  return {digits[(value >> 4) & 15], digits[value & 15]};
}
