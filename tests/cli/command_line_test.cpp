#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/command_line.h"

namespace cli {

namespace {

// What the program tests do not show: which arguments are files.

[[nodiscard]] CommandLine Parse(const std::vector<std::string>& arguments)
{
    return ParseCommandLine(arguments);
}

TEST(CommandLineTest, OptionsMayStandAmongFiles)
{
    const CommandLine parsed = Parse({"a.txt", "-p", "1", "-", "-i", "X", "b.txt", "-o", "o"});
    EXPECT_EQ(parsed.command, Command::Transform);
    EXPECT_EQ(parsed.inputFiles, (std::vector<std::string>{"a.txt", "-", "b.txt"}));
    EXPECT_EQ(parsed.outputFile, "o");
}

TEST(CommandLineTest, DoubleDashEndsOptions)
{
    const CommandLine parsed = Parse({"-p", "1", "-i", "X", "--", "-i", "--", "-x"});
    EXPECT_EQ(parsed.insertion, "X");
    EXPECT_EQ(parsed.inputFiles, (std::vector<std::string>{"-i", "--", "-x"}));
    EXPECT_EQ(Parse({"-p", "1", "-i", "X", "--", "/?"}).inputFiles,
              (std::vector<std::string>{"/?"}));
}

TEST(CommandLineTest, ShortOptionsGroup)
{
    const CommandLine parsed = Parse({"-p1", "-e", "cp1251", "-ioX", "file"});
    EXPECT_EQ(parsed.insertion, "oX");
    EXPECT_EQ(parsed.encoding, Encoding::Cp1251);
    EXPECT_EQ(parsed.inputFiles, (std::vector<std::string>{"file"}));
    EXPECT_EQ(Parse({"-p1", "-hi"}).command, Command::ShowHelp);
}

TEST(CommandLineTest, HelpAndVersionStopWhereTheyStand)
{
    EXPECT_EQ(Parse({"--version", "--bogus"}).command, Command::ShowVersion);
    EXPECT_THROW((void)Parse({"--bogus", "--version"}), UsageError);
}

}  // namespace

}  // namespace cli
