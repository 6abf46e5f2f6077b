/*
 * Keeps a reference to the AppController, which must outlive this object, and answers queries
 * about the input. The path and peaks come from members that no method here writes, so both stay
 * empty; the other queries return constants.
 */
#include "controller/input_controller.h"

#include "controller/app_controller.h"

namespace vantelo
{
InputController::InputController (AppController& owner) : app (owner) {}

InputController::~InputController() = default;

void InputController::connect() {}

void InputController::cleanupStaleCrops() {}

void InputController::initSkeletonBars() {}

void InputController::onOpenFile() {}

bool InputController::isLoadingInput() const
{
    return false;
}

const std::string& InputController::inputPath() const
{
    // Returned by reference, so a caller that keeps it beyond this controller's life has to copy
    // it.
    return path;
}

float InputController::inputDuration() const
{
    return 0.0f;
}

const std::vector<float>& InputController::inputPeaks() const
{
    return peaks;
}

std::optional<SampleRegion> InputController::trimRegion() const
{
    return std::nullopt;
}

std::string InputController::prepareEngineInput (const std::string& inputPath, float duration, const std::optional<SampleRegion>& region, const std::atomic<bool>& cancel, bool& failed)
{
    (void) inputPath;
    (void) duration;
    (void) region;
    (void) cancel;
    // Written on every call, so a value left over from before cannot survive; with the empty path,
    // false reads as a cancel.
    failed = false;
    return {};
}

void InputController::restoreRegionIfApplicable (const std::string& inputPath, const std::optional<SampleRegion>& region)
{
    (void) inputPath;
    (void) region;
}

void InputController::applyMasterVolume (float masterVolume)
{
    (void) masterVolume;
}

void InputController::joinLoader() {}

} // namespace vantelo
