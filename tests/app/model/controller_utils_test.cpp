// Module display names and the Custom chain's seed number.

#include "model/controller_utils.h"

#include <gtest/gtest.h>

using namespace vantelo;

TEST (ControllerUtils, PrettyModuleName)
{
    const std::pair<const char*, const char*> cases[] = {
        { "paulstretch", "Dizizezid" }, { "spectral_freeze", "Spectral Freeze" }, { "ring_mod", "Ring Mod" },
        { "eq_parametric", "Eq Parametric" }, { "3d_field", "3D Field" }, { "", "" }, { "a__b", "A  B" },
        { "tEST", "TEST" },
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ (ControllerUtils::prettyModuleName (id), name) << id;
}

TEST (ControllerUtils, ChainHash)
{
    EXPECT_EQ (ControllerUtils::computeChainHash ({}), 0u);
    std::vector<ChainItem> chain { ChainItem { 7, "reverse", {}, false, false, 0.0f } };
    EXPECT_EQ (ControllerUtils::computeChainHash (chain), 1989807071u);

    // Ids, expansion and spread do not count; bypass and values do.
    auto same = chain;
    same[0].id = 99;
    same[0].expanded = true;
    same[0].stereoSpread = 0.5f;
    EXPECT_EQ (ControllerUtils::computeChainHash (same), 1989807071u);
    auto bypassed = chain;
    bypassed[0].bypassed = true;
    EXPECT_NE (ControllerUtils::computeChainHash (bypassed), 1989807071u);

    // Values count to three decimals; NaN and huge values are defined.
    std::vector<ChainItem> a { ChainItem { 0, "reverb", { { "mix", 0.5f }, { "size", 0.25f } }, false, false, 0.0f } };
    auto b = a;
    b[0].params["mix"] = 0.5002f;
    EXPECT_EQ (ControllerUtils::computeChainHash (a), ControllerUtils::computeChainHash (b));
    b[0].params["mix"] = 0.501f;
    EXPECT_NE (ControllerUtils::computeChainHash (a), ControllerUtils::computeChainHash (b));
    b[0].params["mix"] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (ControllerUtils::computeChainHash (b), ControllerUtils::computeChainHash (b));
    b[0].params["mix"] = 1e30f;
    EXPECT_NE (ControllerUtils::computeChainHash (b), 0u);

    // Item order counts.
    std::vector<ChainItem> two { chain[0], a[0] };
    std::vector<ChainItem> swapped { a[0], chain[0] };
    EXPECT_NE (ControllerUtils::computeChainHash (two), ControllerUtils::computeChainHash (swapped));
}
