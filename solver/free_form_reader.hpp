// Free-form input: whole reads of numbers separated by blanks, TABs, commas and line ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Input text as a message quotes it: every byte that does not print as itself (a control
// character, or a byte beyond ASCII such as those of a byte-order mark) written as \xHH.
std::string printable_text(std::string_view text);

// A failed read: the diagnostic and the exit status that end the run.
struct InputError {
  int status;
  std::string message;
};

// Reads the numbers of a free-form input file read by read. Every read starts on the line
// after the last line the previous read touched and takes at least one line; whatever follows
// a read's last value on its last line is ignored. Failures throw InputError naming the file,
// the line and the offending text.
class FreeFormReader {
 public:
  explicit FreeFormReader(std::string name = "input3.txt");

  // Where the warnings go: one line of text each, without the program's name. Standard error
  // unless set otherwise.
  using WarningSink = void (*)(const std::string& warning);
  void set_warning_sink(WarningSink sink) { warning_sink_ = sink; }

  // Loads the file; false when it does not exist. Other failures throw InputError.
  bool open();
  // Takes the input from a text (tests).
  void load_text(std::string text);

  // Starts a read of one group (its name appears in diagnostics).
  void begin_read(std::string_view group);
  int32_t next_int();
  double next_real();
  // Ends the read: the rest of its last line is ignored; a read without values passes over
  // one line. Numbers that are ignored this way are warned of, one warning per line; a remark
  // (text that is no number) is not.
  void end_read();

  // Line (1-based) and text of the value read last, for diagnostics of values out of range.
  int line() const { return value_line_; }
  std::string_view text() const { return value_text_; }
  const std::string& name() const { return name_; }
  const std::string& group() const { return group_; }

 private:
  std::string_view next_token(const char* kind);
  [[noreturn]] void bad_value(const char* kind) const;
  [[noreturn]] void end_of_file(const std::string& detail) const;

  std::string name_;
  WarningSink warning_sink_;
  std::string text_;
  std::size_t next_line_ = 0;   // start of the line after the one in hand
  std::size_t line_start_ = 0;  // start of the line in hand
  std::size_t cur_ = 0;         // position in the line in hand
  std::size_t line_end_ = 0;
  bool in_line_ = false;
  bool touched_ = false;  // the read in hand has taken a line
  bool comma_ = false;    // a comma since the last value on this line
  int line_no_ = 0;
  int value_line_ = 0;
  std::string value_text_;
  std::string group_;
  std::string number_;  // the number in hand as the conversion reads it
};
