#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cli/io_error.h"
#include "cli/output/replacement.h"
#include "cli/output/replacement_steps.h"
#include "cli/output/temporary_name.h"
#include "cli/shown_text.h"
#include "tests/cli/temp_dir.h"
#include "tests/table_rows.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace cli {

using tests::RowName;
using tests::TempDir;

// What -o leaves on disk when each call on its way fails as Windows documents that it may: the
// system's own file layer under a decorator that makes a call fail, and for ReplaceFileW's
// errors does to the files what Microsoft documents that the error leaves. Natively the error
// stands in for the Windows one with the effect the row gives it; under Wine it is the Windows
// error itself, and the Windows layer must tell its effect.

namespace {

using Call = ReplacementSteps::Call;
using Effect = ReplacementSteps::Effect;
using Error = ReplacementSteps::Error;

// The Win32 error codes, by the names Microsoft gives them.
constexpr Error kFileNotFound = 2;
constexpr Error kPathNotFound = 3;
constexpr Error kAccessDenied = 5;
constexpr Error kSharingViolation = 32;
constexpr Error kFileExists = 80;
constexpr Error kInvalidParameter = 87;
constexpr Error kDiskFull = 112;
constexpr Error kIoDevice = 1117;
constexpr Error kUnableToRemoveReplaced = 1175;
constexpr Error kUnableToMoveReplacement = 1176;
constexpr Error kUnableToMoveReplacement2 = 1177;
#ifdef _WIN32
static_assert(kUnableToRemoveReplaced == ERROR_UNABLE_TO_REMOVE_REPLACED);
static_assert(kUnableToMoveReplacement == ERROR_UNABLE_TO_MOVE_REPLACEMENT);
static_assert(kUnableToMoveReplacement2 == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
static_assert(kIoDevice == ERROR_IO_DEVICE && kDiskFull == ERROR_DISK_FULL);
#endif

enum class Step { Create, Write, Flush, Replace, Move };

constexpr int kEveryTime = -1;

struct Fault {
    Step step;
    Error windowsError;
    // What the error means for the files, as Microsoft documents it.
    Effect effect;
    // How many calls in a row fail before the real call runs.
    int times = kEveryTime;
};

// The name the replaced file gets after ERROR_UNABLE_TO_MOVE_REPLACEMENT_2.
constexpr std::string_view kRenamedAway = ".replaced";

[[nodiscard]] std::filesystem::path Native(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

[[nodiscard]] Error Injected(const Fault& fault)
{
#ifdef _WIN32
    return fault.windowsError;
#else
    (void)fault;
    return EIO;
#endif
}

class FaultySteps : public ReplacementSteps {
public:
    FaultySteps(std::vector<Fault> faults, bool interrupted)
        : real_(SystemReplacementSteps()), faults_(std::move(faults)), interrupted_(interrupted)
    {
    }

    Error Create(const std::string& path) override
    {
        const Error error = Inject(Step::Create, path);
        return error != 0 ? error : real_->Create(path);
    }
    Error Write(std::string_view bytes) override
    {
        const Error error = Inject(Step::Write, "");
        return error != 0 ? error : real_->Write(bytes);
    }
    Error KeepAttributes(const std::string& target, bool existed, std::string& unkept) override
    {
        return real_->KeepAttributes(target, existed, unkept);
    }
    Error Flush() override
    {
        const Error error = Inject(Step::Flush, "");
        return error != 0 ? error : real_->Flush();
    }
    Error Close() override { return real_->Close(); }
    void Discard() override { real_->Discard(); }
    Error Replace(const std::string& temporary, const std::string& target) override
    {
        const Error error = Inject(Step::Replace, target);
        return error != 0 ? error : real_->Replace(temporary, target);
    }
    Error Move(const std::string& temporary, const std::string& target) override
    {
        const Error error = Inject(Step::Move, target);
        return error != 0 ? error : real_->Move(temporary, target);
    }
    void SyncDirectory(const std::string& directory) override { real_->SyncDirectory(directory); }
    [[nodiscard]] Effect EffectOf(Call call, Error error) const override
    {
#ifndef _WIN32
        if (injected_ && error == Injected(*injected_)) {
            return injected_->effect;
        }
#endif
        return real_->EffectOf(call, error);
    }
    [[nodiscard]] std::string Describe(Error error) const override
    {
        return real_->Describe(error);
    }
    void HoldInterrupts() override { real_->HoldInterrupts(); }
    void ReleaseInterrupts() override { real_->ReleaseInterrupts(); }
    [[nodiscard]] bool Interrupted() const override { return interrupted_ || real_->Interrupted(); }
    void KeepRunningThroughInterrupts() override { real_->KeepRunningThroughInterrupts(); }
    [[nodiscard]] std::string LateInterrupt() const override { return real_->LateInterrupt(); }

private:
    // The error of the first fault of `step` that has calls left, 0 if none has.
    Error Inject(Step step, const std::string& target)
    {
        for (Fault& fault : faults_) {
            if (fault.step != step || fault.times == 0) {
                continue;
            }
            if (fault.times > 0) {
                --fault.times;
            }
            if (fault.effect == Effect::TargetRemoved || fault.effect == Effect::TargetMissing) {
                std::filesystem::remove(Native(target));
            } else if (fault.effect == Effect::TargetRenamed) {
                std::filesystem::rename(Native(target), Native(target + std::string(kRenamedAway)));
            }
            injected_ = fault;
            return Injected(fault);
        }
        return 0;
    }

    std::unique_ptr<ReplacementSteps> real_;
    std::vector<Fault> faults_;
    bool interrupted_;
    std::optional<Fault> injected_;
};

struct OutcomeRow {
    const char* name;
    std::vector<Fault> faults;
    bool targetExists = true;
    bool interrupted = false;
    // What is left: the target's content, if there is a target, and whether the new file is
    // left beside it.
    std::optional<std::string> content;
    bool newFileLeft = false;
    // The message, with {name}, {directory}, {new file} and {error}, the text of the last
    // fault's error, in it; empty for none.
    std::string message;
};

void PrintTo(const OutcomeRow& row, std::ostream* out) { *out << row.name; }

class ReplacementOutcomeTest : public testing::TestWithParam<OutcomeRow> {};

[[nodiscard]] std::string Filled(std::string text, std::string_view field, const std::string& value)
{
    if (const std::size_t at = text.find(field); at != std::string::npos) {
        text.replace(at, field.size(), value);
    }
    return text;
}

#ifdef _WIN32
[[nodiscard]] Call CallOf(Step step)
{
    return step == Step::Create ? Call::Create
                                : (step == Step::Replace ? Call::Replace : Call::Move);
}
#endif

TEST_P(ReplacementOutcomeTest, KeepsOldOrNewContentWhole)
{
    const OutcomeRow& row = GetParam();
#ifdef _WIN32
    for (const Fault& fault : row.faults) {
        if (fault.step != Step::Write && fault.step != Step::Flush) {
            EXPECT_EQ(SystemReplacementSteps()->EffectOf(CallOf(fault.step), fault.windowsError),
                      fault.effect)
                << "error " << fault.windowsError;
        }
    }
#endif
    const TempDir dir;
    const std::string target = dir.Path("out.txt");
    if (row.targetExists) {
        dir.Write("out.txt", "old\n");
    }
    std::string message;
    try {
        ReplacingOutput output(std::make_unique<FaultySteps>(row.faults, row.interrupted), target,
                               target, row.targetExists, std::chrono::milliseconds(0));
        output.Write("new\n");
        output.Commit();
    } catch (const IoError& e) {
        message = e.Message();
    }

    std::set<std::string> left = dir.Names();
    left.erase("out.txt");
    left.erase("out.txt" + std::string(kRenamedAway));
    std::string newFile;
    if (row.newFileLeft) {
        ASSERT_EQ(left.size(), 1u);
        newFile = *left.begin();
        EXPECT_TRUE(newFile.starts_with("out.txt.morvelin-") && newFile.ends_with(".tmp"))
            << newFile;
        EXPECT_EQ(dir.Read(newFile), "new\n");
    } else {
        EXPECT_EQ(left, std::set<std::string>{});
    }
    if (row.content) {
        EXPECT_EQ(dir.Read("out.txt"), *row.content);
    } else {
        EXPECT_FALSE(dir.Names().contains("out.txt"));
    }

    std::string expected = row.message;
    expected = Filled(expected, "{name}", Quoted(target));
    expected = Filled(expected, "{directory}", Quoted(target.substr(0, target.size() - 8)));
    expected = Filled(expected, "{new file}", Quoted(dir.Path(newFile)));
    if (!row.faults.empty()) {
        expected = Filled(expected, "{error}",
                          SystemReplacementSteps()->Describe(Injected(row.faults.back())));
    }
    EXPECT_EQ(message, expected);
}

constexpr const char* kNotReplaced = "cannot replace {name}: {error}";
constexpr const char* kNewFileNamed =
    "cannot replace {name}: {error}; its new content is in "
    "{new file}";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Faults, ReplacementOutcomeTest, testing::Values(
    OutcomeRow{"CreateFileExists", {{Step::Create, kFileExists, Effect::NameTaken, 1}},
               true, false, "new\n", false, ""},
    OutcomeRow{"CreateAccessDenied", {{Step::Create, kAccessDenied, Effect::Unchanged}},
               true, false, "old\n", false,
               "cannot replace {name}: no new file can be made in its directory {directory}: "
               "{error}"},
    OutcomeRow{"CreatePathNotFound", {{Step::Create, kPathNotFound, Effect::Unchanged}},
               false, false, std::nullopt, false, "cannot create {name}: {error}"},
    OutcomeRow{"WriteDiskFull", {{Step::Write, kDiskFull, Effect::Unchanged}},
               true, false, "old\n", false, "cannot write {name}: {error}"},
    OutcomeRow{"FlushDiskFull", {{Step::Flush, kDiskFull, Effect::Unchanged}},
               true, false, "old\n", false, "cannot write {name}: {error}"},
    OutcomeRow{"ReplaceUnableToRemoveReplaced",
               {{Step::Replace, kUnableToRemoveReplaced, Effect::Unchanged}},
               true, false, "old\n", false, kNotReplaced},
    // The replaced file is gone: the new one is moved to its name.
    OutcomeRow{"ReplaceUnableToMoveReplacement",
               {{Step::Replace, kUnableToMoveReplacement, Effect::TargetRemoved, 1}},
               true, false, "new\n", false, ""},
    OutcomeRow{"ReplaceUnableToMoveReplacementMoveFails",
               {{Step::Replace, kUnableToMoveReplacement, Effect::TargetRemoved, 1},
                {Step::Move, kIoDevice, Effect::Unknown}},
               true, false, std::nullopt, true, kNewFileNamed},
    // The replaced file is under another name: the new one is moved to its name.
    OutcomeRow{"ReplaceUnableToMoveReplacement2",
               {{Step::Replace, kUnableToMoveReplacement2, Effect::TargetRenamed, 1}},
               true, false, "new\n", false, ""},
    OutcomeRow{"ReplaceUnableToMoveReplacement2MoveBusy",
               {{Step::Replace, kUnableToMoveReplacement2, Effect::TargetRenamed, 1},
                {Step::Move, kSharingViolation, Effect::Busy}},
               true, false, std::nullopt, true, kNewFileNamed},
    OutcomeRow{"ReplaceFileNotFound",
               {{Step::Replace, kFileNotFound, Effect::TargetMissing, 1}},
               true, false, "new\n", false, ""},
    // A virus scanner that opens the file just written: tried again.
    OutcomeRow{"ReplaceSharingViolationPasses",
               {{Step::Replace, kSharingViolation, Effect::Busy, 2}},
               true, false, "new\n", false, ""},
    // Lasting: not tried again, though the next time would do.
    OutcomeRow{"ReplaceAccessDenied", {{Step::Replace, kAccessDenied, Effect::Unchanged, 1}},
               true, false, "old\n", false, kNotReplaced},
    OutcomeRow{"ReplaceInvalidParameter",
               {{Step::Replace, kInvalidParameter, Effect::Unchanged}},
               true, false, "old\n", false, kNotReplaced},
    OutcomeRow{"ReplaceUnrecognisedError", {{Step::Replace, kIoDevice, Effect::Unknown}},
               true, false, "old\n", true, kNewFileNamed},
    // A target that did not exist: the new file is moved to its name.
    OutcomeRow{"MoveSharingViolationPasses", {{Step::Move, kSharingViolation, Effect::Busy, 1}},
               false, false, "new\n", false, ""},
    OutcomeRow{"MoveAccessDenied", {{Step::Move, kAccessDenied, Effect::Unchanged, 1}},
               false, false, std::nullopt, false, kNotReplaced},
    OutcomeRow{"MoveSharingViolationStays", {{Step::Move, kSharingViolation, Effect::Busy}},
               false, false, std::nullopt, false, kNotReplaced},
    OutcomeRow{"MoveUnrecognisedError", {{Step::Move, kIoDevice, Effect::Unknown}},
               false, false, std::nullopt, true, kNewFileNamed},
    // The console's control handler has run, and waits to end the program.
    OutcomeRow{"Interrupted", {}, true, true, "old\n", false,
               "cannot replace {name}: interrupted"}),
    RowName());
// clang-format on

struct TemporaryNameRow {
    const char* name;
    std::string target;
    std::string temporary;
};

void PrintTo(const TemporaryNameRow& row, std::ostream* out) { *out << row.name; }

class TemporaryNameTest : public testing::TestWithParam<TemporaryNameRow> {};

// Named for the target, and within the 255 bytes of a file name, cut at a character.
TEST_P(TemporaryNameTest, SaysWhatItIs)
{
    const TemporaryNameRow& row = GetParam();
    const std::string made = TemporaryNameFor(row.target, "x1y2z3");
    EXPECT_EQ(made, row.temporary);
    EXPECT_LE(made.size(), 255u);
    EXPECT_TRUE(IsTemporaryName(made));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Targets, TemporaryNameTest, testing::Values(
    TemporaryNameRow{"Plain", "list.txt", "list.txt.morvelin-x1y2z3.tmp"},
    TemporaryNameRow{"Longest", std::string(255, 'a'),
                     std::string(235, 'a') + ".morvelin-x1y2z3.tmp"},
    // 118 letters of two bytes: the 118th would end past byte 235.
    TemporaryNameRow{"CutAtACharacter", [] {
                         std::string name;
                         for (int i = 0; i < 118; ++i) {
                             name += "ж";
                         }
                         return name;
                     }(),
                     [] {
                         std::string name;
                         for (int i = 0; i < 117; ++i) {
                             name += "ж";
                         }
                         return name + ".morvelin-x1y2z3.tmp";
                     }()}),
    RowName());
// clang-format on

TEST(TemporaryNameTest, OthersAreNotTaken)
{
    for (const char* name :
         {"list.txt", "list.txt.tmp", "list.morvelin-x1y2z.tmp", "list.morvelin-X1Y2Z3.tmp",
          "list.morvelin-x1y2z3.txt", "list.morvelin-x1y2z3.tmp.txt", ".morvelin-x1y2z3"}) {
        EXPECT_FALSE(IsTemporaryName(name)) << name;
    }
}

}  // namespace

}  // namespace cli
