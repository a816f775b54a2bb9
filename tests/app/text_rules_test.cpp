#include "app/text_rules.h"

#include <gtest/gtest.h>

#include <ios>
#include <new>
#include <string>
#include <typeinfo>

#include "tests/table_rows.h"

namespace app {

using tests::RowName;

namespace {

struct TitleRow {
    const char* name;
    const char* path;
    const char* title;
};

void PrintTo(const TitleRow& row, std::ostream* os) { *os << row.name; }

class ApplicationTitle : public testing::TestWithParam<TitleRow> {};

TEST_P(ApplicationTitle, FromExecutablePath)
{
    EXPECT_EQ(ApplicationTitleFromPath(GetParam().path), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ApplicationTitle,
    testing::Values(TitleRow{"CapitalisedName", "C:\\Tools\\Tool.exe", "Tool"},
                    TitleRow{"UpperCaseName", "C:\\TOOL.EXE", "Tool"},
                    TitleRow{"LowerCaseName", "C:\\Tools\\tool.exe", "tool"},
                    TitleRow{"MixedCaseName", "C:\\Tools\\MyTool.exe", "Mytool"},
                    TitleRow{"CutAtFirstDot", "C:\\Tools\\my.tool.exe", "my"},
                    TitleRow{"NoDirectory", "Tool.exe", "Tool"},
                    TitleRow{"NoExtension", "C:\\Tools\\TOOL", "Tool"},
                    TitleRow{"DotInDirectoryOnly", "C:\\my.dir\\TOOL", "Tool"},
                    TitleRow{"CyrillicName", "C:\\Программы\\МОРВЕЛИН.exe", "Морвелин"},
                    TitleRow{"CyrillicFirstLetterKeepsCase", "C:\\морВЕЛИН.exe", "морвелин"},
                    TitleRow{"GreekAndLatinExtended", "C:\\ΑΘΉΝΑ-ŁÓDŹ.exe", "Αθήνα-łódź"},
                    TitleRow{"CharactersWithoutCaseUnchanged", "C:\\工具123_Ⅻ😀.exe", "工具123_ⅻ😀"},
                    TitleRow{"DottedCapitalI", "C:\\İSTANBUL.exe", "İstanbul"},
                    TitleRow{"InvalidBytesPassThrough", "C:\\A\xFF\xC3Z.exe", "A\xFF\xC3z"},
                    TitleRow{"EmptyPath", "", ""},
                    TitleRow{"TrailingBackslash", "C:\\Tools\\", ""}),
    RowName{});

struct ErrorTextRow {
    const char* name;
    std::string message;
    std::string text;
};

void PrintTo(const ErrorTextRow& row, std::ostream* os) { *os << row.name; }

class ErrorBox : public testing::TestWithParam<ErrorTextRow> {};

TEST_P(ErrorBox, TextFromMessage) { EXPECT_EQ(ErrorBoxText(GetParam().message), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(Messages, ErrorBox,
                         testing::Values(ErrorTextRow{"Empty", "", ""},
                                         ErrorTextRow{"EndsInLetter",
                                                      "'12a' is not a valid integer value",
                                                      "'12a' is not a valid integer value."},
                                         ErrorTextRow{"EndsInFullStop", "Done.", "Done."},
                                         ErrorTextRow{"EndsInQuestionMark", "Why?", "Why?."},
                                         ErrorTextRow{"EndsInDigit", "Code 5", "Code 5."},
                                         ErrorTextRow{"EndsInSpace", "Trailing ", "Trailing "},
                                         ErrorTextRow{"EndsInExclamation", "Stop!", "Stop!"},
                                         ErrorTextRow{"EndsInQuote", "Say \"x\"", "Say \"x\""},
                                         ErrorTextRow{"EndsInApostrophe", "'x'", "'x'"},
                                         ErrorTextRow{"EndsInParenthesis", "(x)", "(x)"},
                                         ErrorTextRow{"EndsInComma", "a,", "a,"},
                                         ErrorTextRow{"EndsInHyphen", "a-", "a-"},
                                         ErrorTextRow{"EndsInSlash", "a/", "a/."},
                                         ErrorTextRow{"EndsInCyrillicLetter", "Ошибка", "Ошибка."},
                                         ErrorTextRow{"EndsInEmoji", "x😀", "x😀."}),
                         RowName{});

struct ClassNameRow {
    const char* name;
    const char* typeName;
    const char* className;
};

void PrintTo(const ClassNameRow& row, std::ostream* os) { *os << row.name; }

class ExceptionClass : public testing::TestWithParam<ClassNameRow> {};

TEST_P(ExceptionClass, UnqualifiedName)
{
    EXPECT_EQ(ExceptionClassName(GetParam().typeName), GetParam().className);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, ExceptionClass, testing::Values(
    ClassNameRow{"GlobalClass", "12ConvertError", "ConvertError"},
    ClassNameRow{"InStd", "St9bad_alloc", "bad_alloc"},
    ClassNameRow{"Nested", "N4core12ConvertErrorE", "ConvertError"},
    ClassNameRow{"NestedInStd", "NSt8ios_base7failureE", "failure"},
    ClassNameRow{"InAnonymousNamespace", "N4core12_GLOBAL__N_15ErrorE", "Error"},
    ClassNameRow{"LongerThanNineLetters", "N1a31AVeryLongExceptionClassNameHereE",
                 "AVeryLongExceptionClassNameHere"},
    ClassNameRow{"TemplateGivesItsName", "N4core5ErrorIiEE", "Error"},
    ClassNameRow{"MsvcSpelling", "class core::ConvertError", "ConvertError"},
    ClassNameRow{"MsvcGlobal", "class ConvertError", "ConvertError"},
    ClassNameRow{"LengthPastTheEndIsKept", "N4core99ErrorE", "N4core99ErrorE"},
    ClassNameRow{"UnreadableIsKept", "Z4mainE5Local", "Z4mainE5Local"}),
    RowName{});
// clang-format on

// What the runtime itself names, read the same way.
TEST(ExceptionClass, ReadsTheRuntimesOwnNames)
{
    EXPECT_EQ(ExceptionClassName(typeid(std::bad_alloc).name()), "bad_alloc");
    EXPECT_EQ(ExceptionClassName(typeid(std::ios_base::failure).name()), "failure");
}

TEST(ApplicationErrorText, NamesClassModuleAddressAndMessage)
{
    const std::string text = ApplicationErrorText("EOSError", "Morvelin.exe", 0x4A2B, "Нет памяти");
    const std::string address = sizeof(std::uintptr_t) == 8 ? "0000000000004A2B" : "00004A2B";
    EXPECT_EQ(text, "Exception EOSError in module Morvelin.exe at " + address + ".\nНет памяти.");
    EXPECT_EQ(ApplicationErrorText("E", "m.exe", 0, "Done."),
              "Exception E in module m.exe at " + std::string(address.size(), '0') + ".\nDone.");
    EXPECT_EQ(ApplicationErrorText("E", "m.exe", 0, ""),
              "Exception E in module m.exe at " + std::string(address.size(), '0') + ".\n");
}

TEST(LowerCase, SimpleMappingsAcrossScripts)
{
    const std::pair<char32_t, char32_t> pairs[] = {
        {U'A', U'a'}, {U'Z', U'z'}, {U'a', U'a'}, {U'Ё', U'ё'}, {U'А', U'а'}, {U'Я', U'я'},
        {U'Ā', U'ā'}, {U'ā', U'ā'}, {U'Σ', U'σ'}, {U'Ω', U'ω'}, {U'Ա', U'ա'}, {U'Ａ', U'ａ'},
        {U'𐐀', U'𐐨'}, {U'İ', U'i'}, {U'1', U'1'}, {U'ß', U'ß'}};
    for (const auto& [upper, lower] : pairs) {
        EXPECT_EQ(static_cast<std::uint32_t>(ToLowerCase(upper)), static_cast<std::uint32_t>(lower))
            << "U+" << std::hex << static_cast<std::uint32_t>(upper);
    }
}

}  // namespace

}  // namespace app
