// The records the host reads from the module, byte for byte, and the
// library's exported symbols.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/steps.h"
#include "module/module.h"

namespace {

// memcpy reads the field at any byte offset without an unaligned access; the value is taken in
// host byte order.
uint32_t u32(const unsigned char *p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A pointer stored inside the record is read the same way.
const unsigned char *pointer_at(const unsigned char *p)
{
    const unsigned char *v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

TEST(ImageRecord, BytesAndOffsets)
{
    // Called with two nulls, the entry returns the image record, the same address that
    // dmap_image_record gives.
    const auto *r = static_cast<const unsigned char *>(mcn_main(nullptr, nullptr));
    ASSERT_EQ(r, dmap_image_record());
    // The record opens with a NUL-terminated marker of 22 characters, and zeros fill it out to
    // offset 24.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r)), "LUP_Image_Information=");
    for (int k = 22; k < 24; ++k)
        EXPECT_EQ(r[k], 0) << "marker padding at " << k;
    const unsigned char magic[4] = {0xED, 0xEB, 0xBD, 0xB0};
    EXPECT_EQ(std::memcmp(r + 24, magic, 4), 0);
    EXPECT_EQ(u32(r + 28), 8u);
    // The strings at 32 and 38 must fit their slots with their NUL: 5 characters up to 38 and 19
    // up to the date at 58.
    EXPECT_LE(std::strlen(reinterpret_cast<const char *>(r + 32)), 5u);
    EXPECT_LE(std::strlen(reinterpret_cast<const char *>(r + 38)), 19u);

    // Build date: "Mmm dd yyyy", a blank before a one-digit day.
    std::string date(reinterpret_cast<const char *>(r + 58));
    ASSERT_EQ(date.size(), 11u);
    static const char *const months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    EXPECT_NE(std::string(months).find(date.substr(0, 3)), std::string::npos);
    EXPECT_EQ(date[3], ' ');
    // The tens digit of the day is a blank or 1 to 3, and the ones digit is any digit.
    EXPECT_TRUE(date[4] == ' ' || (date[4] >= '1' && date[4] <= '3'));
    EXPECT_TRUE(date[5] >= '0' && date[5] <= '9');
    EXPECT_EQ(date[6], ' ');
    // Zeros follow the 11-character date up to offset 88, where the pointer fields begin.
    for (int k = 58 + 11; k < 88; ++k)
        EXPECT_EQ(r[k], 0) << "date padding at " << k;

    EXPECT_EQ(std::string(reinterpret_cast<const char *>(pointer_at(r + 96))).empty(), false);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r + 104)), "001");

    // The module list follows the record: one table, then null.
    const unsigned char *list = pointer_at(r + 88);
    // The module list is stored right after the record; its entries are pointers 8 bytes apart,
    // and a null second entry ends it.
    EXPECT_EQ(list, r + DMAP_IMAGE_RECORD_SIZE);
    const unsigned char *table = pointer_at(list);
    EXPECT_EQ(pointer_at(list + 8), nullptr);

    uint16_t h0, h1;
    std::memcpy(&h0, table, 2);
    std::memcpy(&h1, table + 2, 2);
    // The table opens with two 16-bit values, then two 32-bit values, then the name "lupdualm"
    // padded with zeros to offset 24.
    EXPECT_EQ(h0, 0);
    EXPECT_EQ(h1, 0xFFFF);
    EXPECT_EQ(u32(table + 4), 1024u);
    EXPECT_EQ(u32(table + 8), 1024u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(table + 12)), "lupdualm");
    for (int k = 12 + 8; k < 24; ++k)
        EXPECT_EQ(table[k], 0);
    // driver_from_image must reach dmap_driver through the record and its table.
    EXPECT_EQ(reinterpret_cast<const void *>(host::driver_from_image(r)),
              reinterpret_cast<const void *>(&dmap_driver));
    EXPECT_EQ(u32(table + 32), 3u);
    EXPECT_EQ(u32(table + 36), 9683u);
    EXPECT_EQ(u32(table + 40), 0x2013BE05u);
    EXPECT_EQ(u32(table + 44), 15u);
}

TEST(ModuleLibrary, ExportsOnlyTheEntry)
{
    // nm -D --defined-only lists the dynamic symbols defined in the built shared library.
    std::string cmd = std::string("nm -D --defined-only ") + DUALMAP_BINARY_DIR +
                      "/libdualmap_module.so";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512];
    std::vector<std::string> exported;
    while (std::fgets(line, sizeof line, p)) {
        std::string l(line);
        // Columns: address, type, name. Only code and data symbols count.
        char type = l.size() > 17 ? l[17] : ' ';
        // These are nm's letters for code, data, read-only data, weak symbols and indirect
        // functions.
        if (std::strchr("TDBRVWi", type)) {
            std::string name = l.substr(19);
            name.erase(name.find_last_not_of("\n") + 1);
            exported.push_back(name);
        }
    }
    // A status of 0 means nm ran and ended normally, so an empty list cannot come from a failed
    // command.
    ASSERT_EQ(pclose(p), 0);
    ASSERT_EQ(exported.size(), 1u) << "exported: " << ::testing::PrintToString(exported);
    // mcn_main must be the one defined symbol the library exports.
    EXPECT_EQ(exported[0], "mcn_main");
}

}  // namespace
