/*
 * Checks how pdf2image turns one command string into a conversion request, and how output file
 * names are built from that request. SplitArguments breaks the string on blanks, with quotes
 * grouping words and then disappearing. ParseCommand reads the options, takes defaults from the
 * input path for anything not given, and on refusal returns nothing with a non-empty error.
 * MultipagePath and PagePath combine the output folder and prefix, and PagePath also takes a page
 * number.
 */
#include <gtest/gtest.h>

#include "pdf2image/CommandLine.h"

using pdf2image::ParseCommand;

// Quoted paths with blanks stay whole. The multipage name is folder/prefix.tif, and page 12
// becomes folder/prefix12.tif.
TEST(Pdf2ImageCommandLine, ReadsTheLineThePdfPrinterBuilds) {
  std::string error;
  auto command = ParseCommand(
      "-d 300 -o \"/srv/spool watch/Temp\" --prefix pdftemp --multipage -f tif "
      "\"/srv/spool watch/Temp/printfile.PDF\"",
      &error);
  ASSERT_TRUE(command) << error;
  EXPECT_EQ(300, command->dpi);
  EXPECT_EQ("/srv/spool watch/Temp", command->outputFolder);
  EXPECT_EQ("pdftemp", command->prefix);
  EXPECT_TRUE(command->multipage);
  EXPECT_EQ("/srv/spool watch/Temp/printfile.PDF", command->input);
  EXPECT_EQ("/srv/spool watch/Temp/pdftemp.tif", pdf2image::MultipagePath(*command));
  EXPECT_EQ("/srv/spool watch/Temp/pdftemp12.tif", pdf2image::PagePath(*command, 12));
}

TEST(Pdf2ImageCommandLine, DefaultsComeFromTheInput) {
  // Surrounding blanks and tabs are ignored and a null error pointer is accepted. The folder comes
  // from the input's directory, and only the last extension is dropped, so report.v2.pdf gives the
  // prefix report.v2.
  auto command = ParseCommand("  \t/data/in/report.v2.pdf  ", nullptr);
  ASSERT_TRUE(command);
  EXPECT_EQ(300, command->dpi);
  EXPECT_EQ("/data/in", command->outputFolder);
  EXPECT_EQ("report.v2", command->prefix);
  EXPECT_FALSE(command->multipage);
  EXPECT_EQ("/data/in/report.v2.tif", pdf2image::MultipagePath(*command));

  // The root folder is not doubled into "//a.tif", and "/tmp/x//" collapses to a single separator.
  auto root = ParseCommand("-o / /a.pdf", nullptr);
  ASSERT_TRUE(root);
  EXPECT_EQ("/a.tif", pdf2image::MultipagePath(*root));
  auto trailing = ParseCommand("-o \"/tmp/x//\" /a.pdf", nullptr);
  ASSERT_TRUE(trailing);
  EXPECT_EQ("/tmp/x/a1.tif", pdf2image::PagePath(*trailing, 1));
}

TEST(Pdf2ImageCommandLine, QuotesGroupBlanksAndVanish) {
  // A quoted part joins the text touching it, so "b c"d gives "b cd" and e"f" gives "ef"; a lone
  // "" is kept as an empty argument. An unclosed quote fails the whole split.
  auto args = pdf2image::SplitArguments("a \"b c\"d \"\" e\"f\"");
  ASSERT_TRUE(args);
  EXPECT_EQ((std::vector<std::string>{"a", "b cd", "", "ef"}), *args);
  EXPECT_FALSE(pdf2image::SplitArguments("-o \"/tmp/open"));
}

TEST(Pdf2ImageCommandLine, RefusesWhatItCannotHonour) {
  const char* refused[] = {
      "-d 300 -o \"/tmp/unclosed /a.pdf",  // the quote swallows the rest
      "-d 0 /a.pdf",                       // no resolution
      "-d 2401 /a.pdf",                    // beyond what a page buffer may hold
      "-d 300dpi /a.pdf",                  // not a number
      "-d",                                // value missing
      "-f png /a.pdf",                     // only TIFF is written
      "--prefix ../evil /a.pdf",           // would leave the output folder
      "--prefix .. /a.pdf",
      "-o \"\" /a.pdf",      // no folder
      "-x /a.pdf",           // unknown option
      "/a.pdf /b.pdf",       // two inputs
      "-d 300 --multipage",  // no input
      "",
      "\"\"",  // an empty input path
  };
  // Every line must be refused and must leave a non-empty error message.
  for (const char* line : refused) {
    std::string error;
    EXPECT_FALSE(ParseCommand(line, &error)) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
}
