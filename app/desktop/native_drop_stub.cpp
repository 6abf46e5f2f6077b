/*
 * Native file drop does nothing here, and none is ever in progress.
 */
#include "store/path_utf8.h"

void setupNativeFileDrop (void*, std::function<void (const std::string&)>, std::function<void (bool)>)
{}

void teardownNativeFileDrop()
{}

bool vanteloNativeDropInProgress()
{
    return false;
}
