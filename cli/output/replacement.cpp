#include "cli/output/replacement.h"

#include <random>
#include <thread>
#include <utility>

#include "cli/directory_names.h"
#include "cli/io_error.h"
#include "cli/output/temporary_name.h"
#include "cli/shown_text.h"

namespace cli {

namespace {

using Call = ReplacementSteps::Call;
using Effect = ReplacementSteps::Effect;

// A busy file is tried this many times in all: pauses of 50 to 800 ms, 1.55 s together.
constexpr int kAttempts = 6;

class InterruptsHeld {
public:
    explicit InterruptsHeld(ReplacementSteps& steps) : steps_(steps) { steps_.HoldInterrupts(); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
    ~InterruptsHeld() { steps_.ReleaseInterrupts(); }

private:
    ReplacementSteps& steps_;
};

}  // namespace

ReplacingOutput::ReplacingOutput(std::unique_ptr<ReplacementSteps> steps, const std::string& name,
                                 std::string target, bool exists,
                                 std::chrono::milliseconds firstPause)
    : steps_(std::move(steps)),
      what_(Quoted(name)),
      target_(std::move(target)),
      exists_(exists),
      firstPause_(firstPause)
{
    const std::string prefix = DirectoryPrefix(target_);
    const std::string targetName = target_.substr(prefix.size());
    std::mt19937_64 random(
        std::random_device{}() ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    ReplacementSteps::Error error = 0;
    for (int attempt = 0; attempt < 100 && !pending_; ++attempt) {
        constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string letters;
        for (std::size_t i = 0; i < kTemporaryLetters; ++i) {
            letters += kLetters[static_cast<std::size_t>(random() % kLetters.size())];
        }
        temporary_ = prefix + TemporaryNameFor(targetName, letters);
        {
            const InterruptsHeld held(*steps_);
            error = steps_->Create(temporary_);
            pending_ = error == 0;
        }
        if (error != 0 && steps_->EffectOf(Call::Create, error) != Effect::NameTaken) {
            break;
        }
    }
    if (!pending_) {
        if (!exists_) {
            throw IoError(Failure("cannot create", error));
        }
        throw IoError("cannot replace " + what_ + ": no new file can be made in its directory " +
                      Quoted(DirectoryNamed(prefix)) + ": " + steps_->Describe(error));
    }
}

ReplacingOutput::~ReplacingOutput()
{
    if (pending_) {
        const InterruptsHeld held(*steps_);
        steps_->Discard();
    }
}

void ReplacingOutput::Write(std::string_view bytes)
{
    if (const ReplacementSteps::Error error = steps_->Write(bytes)) {
        throw IoError(Failure("cannot write", error));
    }
}

void ReplacingOutput::Commit()
{
    std::string unkept;
    if (const ReplacementSteps::Error error = steps_->KeepAttributes(target_, exists_, unkept)) {
        throw IoError("cannot replace " + what_ + ": " + unkept +
                      " cannot be kept: " + steps_->Describe(error));
    }
    // On the disk before it takes the name, so that a crash leaves the old file or the new one.
    if (const ReplacementSteps::Error error = steps_->Flush()) {
        throw IoError(Failure("cannot write", error));
    }
    {
        const InterruptsHeld held(*steps_);
        // An interrupt whose handler waits for this to end the program: what was read may be
        // only part of the input.
        if (steps_->Interrupted()) {
            Abandon("cannot replace " + what_ + ": interrupted");
        }
        if (const ReplacementSteps::Error error = steps_->Close()) {
            Abandon(Failure("cannot write", error));
        }
        PutInPlace();
        steps_->KeepRunningThroughInterrupts();
    }
    // And the directory, which holds the new name.
    steps_->SyncDirectory(DirectoryNamed(DirectoryPrefix(target_)));
}

std::string ReplacingOutput::LateInterruptNote() const
{
    const std::string interrupt = steps_->LateInterrupt();
    return interrupt.empty()
               ? interrupt
               : what_ + " is replaced in full; " + interrupt + " came too late to stop it";
}

ReplacementSteps::Error ReplacingOutput::Attempt(Call call)
{
    std::chrono::milliseconds pause = firstPause_;
    for (int attempt = 1;; ++attempt) {
        const ReplacementSteps::Error error = call == Call::Replace
                                                  ? steps_->Replace(temporary_, target_)
                                                  : steps_->Move(temporary_, target_);
        if (error == 0 || attempt == kAttempts || steps_->EffectOf(call, error) != Effect::Busy) {
            return error;
        }
        std::this_thread::sleep_for(pause);
        pause *= 2;
    }
}

void ReplacingOutput::PutInPlace()
{
    Call call = exists_ ? Call::Replace : Call::Move;
    ReplacementSteps::Error error = Attempt(call);
    Effect effect = error == 0 ? Effect::Unchanged : steps_->EffectOf(call, error);
    if (error != 0 && effect == Effect::TargetMissing) {
        call = Call::Move;
        error = Attempt(call);
        effect = error == 0 ? Effect::Unchanged : steps_->EffectOf(call, error);
    }
    if (error != 0 && (effect == Effect::TargetRemoved || effect == Effect::TargetRenamed)) {
        // The target's name is free and the new file whole: it can only go forward.
        error = Attempt(Call::Move);
        if (error != 0) {
            Keep(error);
        }
    }
    if (error == 0) {
        pending_ = false;
        return;
    }
    if (effect == Effect::Unknown) {
        Keep(error);
    }
    Abandon(Failure("cannot replace", error));
}

std::string ReplacingOutput::Failure(std::string_view action, ReplacementSteps::Error error) const
{
    return std::string(action) + " " + what_ + ": " + steps_->Describe(error);
}

void ReplacingOutput::Abandon(const std::string& message)
{
    steps_->Discard();
    pending_ = false;
    throw IoError(message);
}

void ReplacingOutput::Keep(ReplacementSteps::Error error)
{
    pending_ = false;
    throw IoError(Failure("cannot replace", error) + "; its new content is in " +
                  Quoted(temporary_));
}

}  // namespace cli
