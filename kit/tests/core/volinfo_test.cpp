// Volume information: by reference number, by working directory, by index.
#include <gtest/gtest.h>

#include <string>

#include "kit/file.h"

namespace {

// Turns a Pascal string, whose first byte is its length, into a std::string.
std::string S(const unsigned char *p) { return std::string((const char *)p + 1, p[0]); }

TEST(VolumeInfo, ByRefNumWorkingDirectoryAndIndex) {
    int16_t vol = 0;
    int32_t dir = 0;
    Str255 defName;
    ASSERT_EQ(HGetVol(defName, &vol, &dir), noErr);
    int16_t wd = 0;
    ASSERT_EQ(OpenWD(vol, dir, 0, &wd), noErr);
    // An index of 0 selects by reference number and a positive one by position. Volume references
    // are negative, so -vol is the position: volume -1 is index 1.
    struct {
        int16_t ref, index;
        OSErr err;
    } cases[] = {
        {0, 0, noErr},  // the default volume
        {vol, 0, noErr},
        {wd, 0, noErr},  // a working directory stands for its volume
        {0, int16_t(-vol), noErr},
        {31000, 0, nsvErr},
        {0, 27, nsvErr},
    };
    for (auto &c : cases) {
        // A new block each time keeps one case's answers out of the next.
        ParamBlockRec pb = {};
        Str255 name = {};
        pb.volumeParam.ioNamePtr = name;
        pb.volumeParam.ioVRefNum = c.ref;
        pb.volumeParam.ioVolIndex = c.index;
        EXPECT_EQ(PBGetVInfoSync(&pb), c.err) << c.ref << " " << c.index;
        EXPECT_EQ(pb.volumeParam.ioResult, c.err);
        // After an error the remaining fields carry no answer to check.
        if (c.err) continue;
        EXPECT_EQ(pb.volumeParam.ioVRefNum, vol);
        EXPECT_EQ(S(name), S(defName));
        EXPECT_EQ(pb.volumeParam.ioVAtrb, 0);
    }
    // Releases the working directory opened above.
    CloseWD(wd);
}

}  // namespace
