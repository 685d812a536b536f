// The default programme as stored bytes, pinned by a golden file. Run with
// VYR_REGENERATE_GOLDEN=1 to rewrite the file after a deliberate change.
#include "ParamProgramme.h"
#include "ParameterTable.h"
#include "ProgrammeChunk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {
const char* const kGoldenPath = VYR_PROGRAMME_TEST_DATA "/default.chunk";

std::vector<unsigned char> defaultBytes()
{
    ParamProgramme p;
    std::memset(&p, 0, sizeof(p));
    p.setToDefaultV1();
    std::vector<unsigned char> b(sizeof(p));
    std::memcpy(b.data(), &p, sizeof(p));
    return b;
}

TEST(GoldenChunk, DefaultProgrammeBytes)
{
    const std::vector<unsigned char> bytes = defaultBytes();
    if (std::getenv("VYR_REGENERATE_GOLDEN") != nullptr)
    {
        std::ofstream out(kGoldenPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        GTEST_SKIP() << "golden file rewritten";
    }
    std::ifstream in(kGoldenPath, std::ios::binary);
    ASSERT_TRUE(in) << kGoldenPath;
    const std::vector<unsigned char> golden{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(golden.size(), 5276u);
    for (size_t i = 0; i < golden.size(); i += 4)
        ASSERT_EQ(std::memcmp(&bytes[i], &golden[i], 4), 0) << "bytes at offset " << i;

    // The golden record restores as itself; as a chunk of an earlier build
    // it carries no select mark.
    ParamProgramme scratch{};
    scratch.setToDefaultV1();
    ASSERT_TRUE(vyr::restoreChunk(golden.data(), static_cast<int>(golden.size()), scratch));
    EXPECT_EQ(std::memcmp(&scratch, golden.data(), golden.size()), 0);
    EXPECT_FALSE(vyr::readSelectMark(scratch).present);
}
}  // namespace
