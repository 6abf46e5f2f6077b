#pragma once
// The input concern: opening and loading the input file, trimming it, its preview
// playback, and preparing what the engine loads for a generation.

#include "store/region_utils.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace vantelo
{
class AppController;

class InputController
{
public:
    explicit InputController (AppController& app);
    ~InputController();
    InputController (const InputController&) = delete;
    InputController& operator= (const InputController&) = delete;

    /** Installs the handlers of this concern's window callbacks. */
    void connect();

    /** Start-up: removes stale crop files. */
    void cleanupStaleCrops();
    /** Start-up: the loading card's skeleton bar heights. */
    void initSkeletonBars();
    /** Opens the audio file dialog and loads the chosen file (menu and drop zone). */
    void onOpenFile();
    bool isLoadingInput() const;
    const std::string& inputPath() const;
    float inputDuration() const;
    const std::vector<float>& inputPeaks() const;
    /** The applied trim region, if any. */
    std::optional<SampleRegion> trimRegion() const;
    /** Generation thread: makes the engine hold the input (or its cropped region); returns
        the path loaded, empty on failure or cancel (failed tells which). */
    std::string prepareEngineInput (const std::string& inputPath, float duration, const std::optional<SampleRegion>& region, const std::atomic<bool>& cancel, bool& failed);
    /** Use-seed: re-applies a result's trim region when that input is the loaded one. */
    void restoreRegionIfApplicable (const std::string& inputPath, const std::optional<SampleRegion>& region);
    /** The master volume reaches the input preview through here. */
    void applyMasterVolume (float masterVolume);
    /** Shutdown: stops and joins the loader and preview workers, tears down the input player. */
    void joinLoader();

private:
    AppController& app;
    std::string path;
    std::vector<float> peaks;
};
} // namespace vantelo
