// The debug word lookup against the host's debug word list.
#include <gtest/gtest.h>

#include "syntax/options.h"
#include "tests/options/options_support.h"

using namespace opttest;

namespace {

struct Case {
    const char *list;
    const char *family;
    int level;
};

int lookup(const char *list, const char *family, std::vector<std::string> *listing = nullptr)
{
    OptionsHost host(list);
    int level = -99;
    host.run([&] { level = dmap_debug_level(family); });
    if (listing)
        *listing = record().listing;
    return level;
}

TEST(DebugWord, Levels)
{
    const Case cases[] = {
        {"", "dualmap", 0},
        {"   ", "dualmap", 0},
        {"dualmap", "dualmap", 1},
        {"DUALMAP", "dualmap", 1},
        {"DuAlMaP=2", "DUALMAP", 2},
        {"dualmap=3", "dualmap", 3},
        {"dualmap=12 ", "dualmap", 12},
        {"   dualmap=2   ", "dualmap", 2},
        {"zma dualmap=4", "dualmap", 4},
        {"dualmap=2 zma=5", "dualmap", 2},
        // Later matches override earlier ones.
        {"dualmap=2 dualmap", "dualmap", 1},
        {"dual*=4 dualmap=2", "dualmap", 2},
        {"dualmap=2 dual*=4", "dualmap", 4},
        // Prefixes.
        {"dual*", "dualmap", 1},
        {"DUAL*=3", "dualmap", 3},
        {"*", "dualmap", 1},
        {"dualmap*=5", "dualmap", 5},
        {"dualz*", "dualmap", 0},
        {"dual*x", "dualmap", 0},
        // A word that goes on with a name character is another word.
        {"dualmapx", "dualmap", 0},
        {"dualmap_", "dualmap", 0},
        {"dualmap2=3", "dualmap", 0},
        {"dual", "dualmap", 0},
        {"xdualmap", "dualmap", 0},
        // Blank-padded family words match their unpadded form.
        {"zma=2", "zma     ", 2},
        {"zma", "zma     ", 1},
        {"zmax", "zma     ", 0},
        {"zm", "zma     ", 0},
        // The padding does not reach into the next word of the list.
        {"zma zmalimit=2", "zma     ", 1},
        {"zmalimit=2 zma=3", "zma     ", 3},
        {"zmalimit=2", "zma     ", 0},
        // A leading "-" and blanks after it belong to no word.
        {"dualmap=2", "-dualmap", 2},
        {"dualmap=2", "-  dualmap", 2},
        {"zma=3", "- zma   ", 3},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lookup(c.list, c.family), c.level) << "'" << c.list << "' for '" << c.family << "'";
}

TEST(DebugWord, NonzeroLevelSwitchesTheListing)
{
    std::vector<std::string> listing;
    EXPECT_EQ(lookup("dualmap=2", "dualmap", &listing), 2);
    EXPECT_EQ(listing, (std::vector<std::string>{"listing -1", "switch 28 1", "listing 0"}));

    EXPECT_EQ(lookup("zma=2", "dualmap", &listing), 0);
    EXPECT_TRUE(listing.empty());

    // An explicit zero is "off" too.
    EXPECT_EQ(lookup("dualmap=0", "dualmap", &listing), 0);
    EXPECT_TRUE(listing.empty());
}

}  // namespace
