// Free-form reader: separators, line rules of whole reads, number forms and diagnostics.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exit_paths.hpp"
#include "free_form_reader.hpp"

namespace {

// A read is written as a string of kinds: 'i' an integer, 'r' a real; "" reads no value.
struct ReadCase {
  const char* name;
  const char* text;
  // Each string is one begin_read/end_read pair, so an empty string still makes a read; the cases
  // show that such a read passes over one line.
  std::vector<std::string> reads;
  std::vector<double> values;  // every value of every read, in order
  std::vector<int> lines;      // the line of each value
};

// Warnings of the reads, kept instead of written.
std::vector<std::string> g_warnings;
// Given to set_warning_sink. The warnings pile up across tests until something clears them, and
// only NumbersLeftUnreadAreWarnedOf clears and compares them.
void keep_warning(const std::string& warning) { g_warnings.push_back(warning); }

// Every read is opened under the group name test_group, which the expected warnings quote.
// Integers are widened to double so one vector holds both kinds. An InputError thrown by the
// reader passes straight through to the caller.
std::vector<double> run_reads(FreeFormReader& in, const std::vector<std::string>& reads,
                              std::vector<int>* lines = nullptr) {
  std::vector<double> values;
  for (const auto& read : reads) {
    in.begin_read("test_group");
    for (char kind : read) {
      values.push_back(kind == 'i' ? in.next_int() : in.next_real());
      // in.line() is taken right after each value, so it names the line that value came from; for
      // example, it is 4 for the 3 that follows two empty lines.
      if (lines) lines->push_back(in.line());
    }
    // end_read is where numbers left on the current line are warned of, as the warnings test below
    // checks.
    in.end_read();
  }
  return values;
}

TEST(FreeFormReader, ReadsFollowTheLineRules) {
  const std::vector<ReadCase> cases = {
      {"blanks, TABs and commas separate",
       "1 2\t3,4 , 5\t,6\n",
       {"iiiiii"},
       {1, 2, 3, 4, 5, 6},
       {1, 1, 1, 1, 1, 1}},
      {"values continue over lines, empty lines are passed over",
       "1 2\n\n \t \n3\n",
       {"iii"},
       {1, 2, 3},
       {1, 1, 4}},
      {"every read starts on a new line", "1 2 3\n4\n", {"i", "i"}, {1, 4}, {1, 2}},
      {"a read without values passes over one line", "any text at all\n7\n", {"", "i"}, {7}, {2}},
      {"a short load line takes the next line, whose rest is lost",
       "3 1 2 3\n4 5 6 7 8 9 10\n11\n",
       {"irrrrrr", "i"},
       {3, 1, 2, 3, 4, 5, 6, 11},
       {1, 1, 1, 1, 2, 2, 2, 3}},
      {"E and D exponents in either case, signs, points",
       "1.5E2 2.5d-1 -3 +4. .5 1e0 2D+1\n",
       {"rrrrrrr"},
       {150, 0.25, -3, 4, 0.5, 1, 20},
       {1, 1, 1, 1, 1, 1, 1}},
      {"signed integers", "-12 +7 0\n", {"iii"}, {-12, 7, 0}, {1, 1, 1}},
      {"CR LF line ends", "1\r\n2\r\n", {"i", "i"}, {1, 2}, {1, 2}},
      {"a last line without its line end", "1\n2 3", {"i", "ii"}, {1, 2, 3}, {1, 2, 2}},
      {"a table spread freely over lines",
       "1 2\n3\n4 5 6\n",
       {"rrrrrr"},
       {1, 2, 3, 4, 5, 6},
       {1, 1, 2, 3, 3, 3}},
      {"a value below the smallest double reads as zero",
       "1e-400 -2D-999\n",
       {"rr"},
       {0, -0.0},
       {1, 1}},
  };
  // A fresh reader for each case keeps the line count and position of one case from carrying into
  // the next.
  for (const auto& c : cases) {
    FreeFormReader in;
    in.set_warning_sink(keep_warning);
    in.load_text(c.text);
    std::vector<int> lines;
    EXPECT_EQ(run_reads(in, c.reads, &lines), c.values) << c.name;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST(FreeFormReader, MalformedInputNamesFileLineAndText) {
  struct ErrorCase {
    const char* text;
    std::vector<std::string> reads;
    int status;
    std::vector<std::string> message_parts;
  };
  // Each case gives the exit status and the pieces that must appear somewhere in the message, not
  // the whole message.
  const std::vector<ErrorCase> cases = {
      {"1\n", {"ii"}, exit_end_of_file, {"input3.txt", "end-of-file during read"}},
      {"", {""}, exit_end_of_file, {"input3.txt", "end-of-file during read"}},
      {"1\n", {"i", ""}, exit_end_of_file, {"end-of-file during read"}},
      {"1.5\n", {"i"}, exit_bad_number, {"input3.txt, line 1", "\"1.5\"", "integer"}},
      {"\n\n 5 x\n", {"ii"}, exit_bad_number, {"input3.txt, line 3", "\"x\""}},
      {"3000000000\n", {"i"}, exit_bad_number, {"\"3000000000\""}},
      {"1.2.3\n", {"r"}, exit_bad_number, {"\"1.2.3\"", "real"}},
      {"1e\n", {"r"}, exit_bad_number, {"\"1e\""}},
      {"inf\n", {"r"}, exit_bad_number, {"\"inf\""}},
      {"nan\n", {"r"}, exit_bad_number, {"\"nan\""}},
      {"3*0.0\n", {"r"}, exit_bad_number, {"\"3*0.0\""}},
      {"1e999\n", {"r"}, exit_bad_number, {"\"1e999\""}},
      {"1,,2\n", {"rr"}, exit_bad_number, {"line 1", "empty value"}},
      {"- 1\n", {"i"}, exit_bad_number, {"\"-\""}},
  };
  for (const auto& c : cases) {
    // The name given here is the one the messages must quote, with ", line N" after it when a line
    // is known.
    FreeFormReader in("input3.txt");
    in.load_text(c.text);
    try {
      run_reads(in, c.reads);
      // Getting here means every read finished without throwing, which is itself the failure.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const InputError& e) {
      EXPECT_EQ(e.status, c.status) << c.text;
      for (const auto& part : c.message_parts) {
        EXPECT_NE(e.message.find(part), std::string::npos) << e.message;
      }
    }
  }
}

// Any number of digits is read to the nearest double, as the same digits in a short form.
TEST(FreeFormReader, ANumberOfAnyLengthIsRead) {
  // A thousand threes after the point must round to the same double as 1/3. The E-400 case then
  // scales that value below the smallest subnormal, which gives zero.
  const std::string third = "0." + std::string(1000, '3');
  struct Case {
    std::string text;
    double value;
  };
  const Case cases[] = {
      {std::string(600, '0') + "1.5", 1.5},
      {"+0." + std::string(500, '0') + "1D+501", 1.0},
      {"1" + std::string(450, '0') + "e-450", 1.0},
      {"-" + third, -1.0 / 3.0},
      {third + "E-400", 0.0},
  };
  for (const Case& c : cases) {
    FreeFormReader in;
    // A second value follows each long number, which checks that the reader picks up correctly
    // after it.
    in.load_text(c.text + " 2\n");
    EXPECT_EQ(run_reads(in, {"rr"}), (std::vector<double>{c.value, 2})) << c.text.size();
  }
  FreeFormReader in;
  // Four hundred digits before the point overflow a double. Unlike the E-400 underflow above,
  // which reads as zero, overflow is an error.
  in.load_text("1" + std::string(400, '0') + ".0\n");
  try {
    run_reads(in, {"r"});
    ADD_FAILURE() << "no error for 1e400";
  } catch (const InputError& e) {
    EXPECT_EQ(e.status, exit_bad_number);
    EXPECT_NE(e.message.find("within the range of double precision"), std::string::npos);
  }
}

// Numbers that a read passes over are warned of, one warning per line, with the line as it
// stands; a remark after the values is not. The values read stay those of the line rules.
TEST(FreeFormReader, NumbersLeftUnreadAreWarnedOf) {
  // These suffixes are appended to each expected warning and matched word for word.
  const std::string unread =
      "; it usually means a decimal comma, a number split by a blank, or one value too many";
  const std::string passed_over =
      "; it usually means that the empty line after a count of 0 is missing";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> reads;
    std::vector<std::string> warnings;
  };
  // The quoted line shows TAB and CR as \x09 and \x0D. It is cut after 160 characters and ends in
  // "...", as the long-line case shows.
  const Case cases[] = {
      {"a decimal comma",
       "0,25 0.5 1.0\n",
       {"rrr"},
       {"input3.txt, line 1: warning: 1 number left unread at the end of test_group in "
        "\"0,25 0.5 1.0\"" +
        unread}},
      {"the last line of a read over lines, with a TAB and a CR LF",
       "1 2\n3 4\t5\r\n",
       {"iii"},
       {"input3.txt, line 2: warning: 2 numbers left unread at the end of test_group in "
        "\"3 4\\x095\"" +
        unread}},
      {"one warning per read",
       "1 2\n3 4\n",
       {"i", "i"},
       {"input3.txt, line 1: warning: 1 number left unread at the end of test_group in \"1 2\"" +
            unread,
        "input3.txt, line 2: warning: 1 number left unread at the end of test_group in \"3 4\"" +
            unread}},
      {"a line passed over by a read without values",
       "1 1, 1 2 remark\n7\n",
       {"", "i"},
       {"input3.txt, line 1: warning: test_group with no entries passes over this line and its 4 "
        "numbers: \"1 1, 1 2 remark\"" +
        passed_over}},
      {"CR bytes inside a line",
       "1\r2\r3\r",
       {"i"},
       {"input3.txt, line 1: warning: 2 numbers left unread at the end of test_group in "
        "\"1\\x0D2\\x0D3\"; the line holds CR bytes, which do not end a line: convert line ends "
        "of CR alone to LF"}},
      {"a long line, cut short",
       "1" + std::string(200, ' ') + "2\n",
       {"i"},
       {"input3.txt, line 1: warning: 1 number left unread at the end of test_group in \"1" +
        std::string(159, ' ') + "...\"" + unread}},
      {"remarks, empty and blank lines, commas and line ends are silent",
       "1 2 3 ! three values\n4 nodes 5\n\n6,\r\n  \t\n8 ,\n",
       {"iii", "i", "", "i", "", "i"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreeFormReader in;
    in.set_warning_sink(keep_warning);
    in.load_text(c.text);
    // The warnings are cleared after load_text and before the reads, so only warnings from these
    // reads are compared.
    g_warnings.clear();
    run_reads(in, c.reads);
    EXPECT_EQ(g_warnings, c.warnings);
  }
}

// A file whose lines end in CR alone reads as one line, and its second read finds the end of
// the file: the message says so, and how to convert the line ends.
TEST(FreeFormReader, LineEndsOfCrAloneAreNamedAtTheEndOfTheFile) {
  struct Case {
    const char* text;
    std::vector<std::string> reads;
    bool named;
  };
  // Only text with CR line ends and no LF at all gets the second message line. CR LF text, mixed
  // text and text without any line end fail with the bare end-of-file message.
  const Case cases[] = {
      {"1\r2\r", {"i", "i"}, true}, {"0\r", {"i", ""}, true},  // a read without values
      {"1\r\n", {"i", "i"}, false}, {"1\n2\r3\r", {"i", "i", "i"}, false},
      {"1", {"i", "i"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FreeFormReader in;
    in.set_warning_sink(keep_warning);
    in.load_text(c.text);
    try {
      run_reads(in, c.reads);
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_EQ(e.status, exit_end_of_file);
      // The conversion hint sits on a second line of the message, so whether it is there is judged
      // by the first newline.
      const std::size_t second_line = e.message.find('\n');
      EXPECT_EQ(second_line != std::string::npos, c.named) << e.message;
      if (c.named) {
        EXPECT_EQ(e.message.substr(second_line + 1),
                  "input3.txt ends its lines with CR alone (no LF), so it reads as a single line: "
                  "convert the line ends to LF, e.g. with: tr '\\r' '\\n' < input3.txt > "
                  "converted.txt && mv converted.txt input3.txt (or choose the line ends \"LF\" "
                  "or \"Unix\" in the editor)");
      }
    }
  }
}

TEST(FreeFormReader, AMissingFileIsReportedAsAbsent) {
  // open reports an absent file by returning false; this test expects no exception.
  FreeFormReader in("/nonexistent-dir/input3.txt");
  EXPECT_FALSE(in.open());
}

}  // namespace
