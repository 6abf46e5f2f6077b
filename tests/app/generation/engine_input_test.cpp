// What the engine holds for a generation: the whole file, the kept crop or a new crop,
// with the real engine and real crop files in a scratch temporary folder.

#include "generation/engine_input.h"

#include "support/other_user.h"
#include "support/scoped_settings.h"
#include "support/sound_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

namespace fs = std::filesystem;
using namespace vantelo;

namespace
{
class EngineInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tmp = soundfiles::folder ("engine-input-tmp");
        tmpdir.emplace ("TMPDIR", tmp);
        input = soundfiles::tone ("input4s", "wav", 44100, 2, 4.0, { "-b", "16" });
        engine = vantelo_engine_create();
        in.setEngine (engine);
        in.setCropFallbackHandler ([this] (const std::string& why) {
            ++fallbacks;
            fallbackWhy = why;
        });
    }
    void TearDown() override { vantelo_engine_destroy (engine); }

    std::vector<fs::path> cropFiles() const
    {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator (tmp, ec))
            if (e.path().filename().string().rfind ("vantelo_crop_", 0) == 0)
                out.push_back (e.path());
        return out;
    }

    std::string tmp, input;
    std::optional<ScopedEnv> tmpdir; // the crop folder goes below tmp; TMPDIR comes back as it was
    VanteloEngine* engine = nullptr;
    std::mutex engineLock;
    int loads = 0;
    int fallbacks = 0;
    std::string fallbackWhy;
    std::atomic<bool> cancel { false };
    EngineInput in { engineLock, [this] (VanteloEngine* e, const char* path, double maxSeconds, double* length) {
                        ++loads;
                        return vantelo_load_audio_limited (e, path, maxSeconds, length);
                    } };
};
} // namespace

TEST_F (EngineInputTest, ARegionReachingBothEndsIsTheWholeFile)
{
    bool failed = true;
    const auto used = in.prepareEngineInput (input, 4.0, SampleRegion { 0.03, 3.98 }, &cancel, failed);
    EXPECT_FALSE (used);
    EXPECT_FALSE (failed);
    EXPECT_EQ (loads, 1);
    EXPECT_TRUE (cropFiles().empty());
    EXPECT_EQ (in.engineInputPath, input);
    // The engine already holds the file: no second load.
    EXPECT_FALSE (in.prepareEngineInput (input, 4.0, std::nullopt, &cancel, failed));
    EXPECT_EQ (loads, 1);
}

TEST_F (EngineInputTest, CropsAreKeptForTheSameRegionAndReplacedForANewOne)
{
    bool failed = true;
    const SampleRegion first { 1.0, 3.0 };
    EXPECT_EQ (in.prepareEngineInput (input, 4.0, first, &cancel, failed), first);
    EXPECT_FALSE (failed);
    ASSERT_EQ (cropFiles().size(), 1u);
    const auto firstCrop = cropFiles()[0];
    EXPECT_NEAR (vantelo_get_duration (engine), 2.0f, 0.01f);
    EXPECT_EQ (loads, 1);

    // The same region again: the crop is found and the engine is not reloaded.
    EXPECT_EQ (in.prepareEngineInput (input, 4.0, first, &cancel, failed), first);
    EXPECT_EQ (loads, 1);
    EXPECT_EQ (cropFiles().size(), 1u);

    // A new region: a new crop, loaded, then the old file goes.
    const SampleRegion second { 0.5, 2.0 };
    EXPECT_EQ (in.prepareEngineInput (input, 4.0, second, &cancel, failed), second);
    EXPECT_EQ (loads, 2);
    ASSERT_EQ (cropFiles().size(), 1u);
    EXPECT_NE (cropFiles()[0], firstCrop);
    EXPECT_NEAR (vantelo_get_duration (engine), 1.5f, 0.01f);

    // No region: the whole input again.
    EXPECT_FALSE (in.prepareEngineInput (input, 4.0, std::nullopt, &cancel, failed));
    EXPECT_EQ (loads, 3);
    EXPECT_NEAR (vantelo_get_duration (engine), 4.0f, 0.01f);

    // A missing kept crop is made again.
    fs::remove (cropFiles()[0]);
    EXPECT_EQ (in.prepareEngineInput (input, 4.0, second, &cancel, failed), second);
    EXPECT_EQ (cropFiles().size(), 1u);
    EXPECT_EQ (fallbacks, 0);

    // A new input forgets the crop; while a generation runs its file stays.
    in.forgetCrop (true);
    EXPECT_EQ (cropFiles().size(), 1u);
    EXPECT_FALSE (in.cropRegion);
    EXPECT_FALSE (in.cropPath.empty());
    in.forgetCrop (false);
    EXPECT_TRUE (cropFiles().empty());
    EXPECT_TRUE (in.cropPath.empty());
}

TEST_F (EngineInputTest, ARegionOfTheLeastLengthTheWindowTakesIsCroppedAndLoaded)
{
    // The window takes a region a millisecond short of a second; its ends, rounded down to
    // whole frames at 44.1 kHz, may cost the crop a frame more. The engine takes the crop
    // rather than the whole file, wherever the region starts.
    for (const double start : { 0.2, 0.2 + 1.0 / 3.0, 1.23456789, 3.0 })
    {
        SCOPED_TRACE (start);
        const SampleRegion least { start, start + 0.999 };
        bool failed = true;
        EXPECT_EQ (in.prepareEngineInput (input, 4.0, least, &cancel, failed), least);
        EXPECT_FALSE (failed);
        EXPECT_GE (vantelo_get_num_samples (engine), 44055);
    }
    EXPECT_EQ (fallbacks, 0);
}

TEST_F (EngineInputTest, FallsBackToTheWholeFileWhenNoCropCanBeMade)
{
    // A file where the temporary folder should be: no crop folder can exist.
    const std::string blocked = tmp + "/not-a-folder";
    std::ofstream (blocked) << "x";
    tmpdir->set (blocked.c_str());
    bool failed = true;
    EXPECT_FALSE (in.prepareEngineInput (input, 4.0, SampleRegion { 1.0, 3.0 }, &cancel, failed));
    EXPECT_FALSE (failed);
    EXPECT_EQ (fallbacks, 1);
    // The fallback says why, for the window to say it.
    EXPECT_EQ (fallbackWhy.rfind ("there is no temporary folder (", 0), 0u) << fallbackWhy;
    EXPECT_EQ (in.engineInputPath, input);
    EXPECT_NEAR (vantelo_get_duration (engine), 4.0f, 0.01f);

    // A source that cannot be read fails outright.
    EXPECT_FALSE (in.prepareEngineInput (tmp + "/missing.wav", 4.0, SampleRegion { 1.0, 3.0 }, &cancel, failed));
    EXPECT_TRUE (failed);
    EXPECT_TRUE (in.engineInputPath.empty());
}

TEST_F (EngineInputTest, CancelWhileCroppingEndsWithoutFallback)
{
    cancel = true;
    bool failed = true;
    EXPECT_FALSE (in.prepareEngineInput (input, 4.0, SampleRegion { 1.0, 3.0 }, &cancel, failed));
    EXPECT_FALSE (failed);
    EXPECT_EQ (fallbacks, 0);
    EXPECT_EQ (loads, 0);
    EXPECT_TRUE (cropFiles().empty());
}

TEST_F (EngineInputTest, LoadsWaitForTheEngineUseLock)
{
    std::unique_lock<std::mutex> saving (engineLock);
    auto loaded = std::async (std::launch::async, [this] { return in.loadInputFile (input); });
    EXPECT_EQ (loaded.wait_for (std::chrono::milliseconds (200)), std::future_status::timeout);
    EXPECT_EQ (loads, 0);
    saving.unlock();
    const auto result = loaded.get();
    EXPECT_EQ (result.result, 0);
    EXPECT_NEAR (result.duration, 4.0f, 0.01f);
    ASSERT_EQ (result.peaks.size(), 80u);
    EXPECT_GT (result.peaks[40], 0.0f);
    EXPECT_EQ (in.engineInputPath, input);

    const auto bad = in.loadInputFile (tmp + "/missing.wav");
    EXPECT_LT (bad.result, 0);
    EXPECT_TRUE (bad.peaks.empty());
    EXPECT_TRUE (in.engineInputPath.empty());
    // The engine's reason comes along for the window.
    EXPECT_EQ (bad.failure, "No such file or directory");
    std::ofstream (tmp + "/empty.wav").close();
    EXPECT_EQ (in.loadInputFile (tmp + "/empty.wav").failure, "the file is empty");
    EXPECT_EQ (in.loadInputFile (input).failure, "");
}

TEST_F (EngineInputTest, WhatCannotBeAnInputIsNamedBeforeItIsDecoded)
{
    const std::string fifo = tmp + "/pipe.wav", loop = tmp + "/loop.wav";
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);
    fs::create_symlink ("loop.wav", loop);
    const struct
    {
        std::string path;
        std::string why;
    } cases[] = {
        { tmp + "/missing.wav", "No such file or directory" },
        { tmp, "a folder, not a file" },
        { fifo, "a pipe, not a file" },
        { "/dev/zero", "a device, not a file" },
        { loop, "Too many levels of symbolic links" },
        { input, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        std::uintmax_t size = 0;
        EXPECT_EQ (vantelo::inputFileProblem (c.path, size), c.why);
        EXPECT_EQ (size, c.why.empty() ? fs::file_size (input) : 0u);
    }

    // A file of mode 000, as a user other than the superuser (who reads any file).
    const std::string closed = tmp + "/closed.wav";
    fs::copy_file (input, closed);
    fs::permissions (closed, fs::perms::none);
    EXPECT_EQ (other_user::seenByAnotherUser ([&] {
                   std::uintmax_t size = 0;
                   return vantelo::inputFileProblem (closed, size);
               }),
               "Permission denied");
}
