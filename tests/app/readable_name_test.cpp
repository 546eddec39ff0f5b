// File names as the window shows them: UTF-8 as it is, any other byte as its character
// in Windows-1252, always valid UTF-8.
#include "player/app/readable_name.h"

#include <gtest/gtest.h>

namespace {

TEST(ReadableName, BytesThatAreNoUtf8ReadAsWindows1252) {
    const struct {
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"/media/CAM01.QVR", "/media/CAM01.QVR"},
        {"caf\xC3\xA9.qvr", "caf\xC3\xA9.qvr"},                             // UTF-8 stays
        {"caf\xE9.qvr", "caf\xC3\xA9.qvr"},                                 // Latin-1 é
        {"\x80 \x93quai\x94", "\xE2\x82\xAC \xE2\x80\x9Cquai\xE2\x80\x9D"}, // € “ ”
        {"\x81", "\xEF\xBF\xBD"},                                           // unassigned in 1252
        {"\xC3\xA9\xE9", "\xC3\xA9\xC3\xA9"},                               // both in one name
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadableName(c.bytes), c.shown) << c.bytes;
    }
}

} // namespace
