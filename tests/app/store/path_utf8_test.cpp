/*
 * Checks that byte strings, valid UTF-8 or not, come back unchanged from a trip through a path,
 * and that setting up and tearing down a native file drop with a null first argument calls neither
 * callback.
 */
#include "store/path_utf8.h"

#include <gtest/gtest.h>

TEST (Utf8Paths, EveryByteStringRoundTrips)
{
    for (const std::string& s : { std::string(),
                                  std::string ("/tmp/caf\xC3\xA9/song.wav"),
                                  std::string ("bad\xFF\xFE.wav"),
                                  std::string ("a//b/./c/"),
                                  std::string ("/trailing/") })
        EXPECT_EQ (vantelo::pathToUtf8 (vantelo::utf8ToPath (s)), s);
}

TEST (NativeDrop, NeverInProgress)
{
    bool called = false;
    setupNativeFileDrop (
        nullptr, [&] (const std::string&) { called = true; }, [&] (bool) { called = true; });
    EXPECT_FALSE (vanteloNativeDropInProgress());
    teardownNativeFileDrop();
    EXPECT_FALSE (called);
}
